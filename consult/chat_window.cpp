#include "chat_window.h"

#include "ui_chat_window.h"

#include "chat_browser.h"
#include "dialogs.h"
#include "gbk.h"
#include "open_url.h"
#include "program.h"
#include "service_settings.h"
#include "window_thread.h"
#include "worker_thread.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QUrl>

QByteArray chat_page_url()
{
    const QByteArray base = service_setting(service_key::chat_service_base_url).trimmed();
    if (base.isEmpty())
        return {};
    return base + "/live800/chatClient/chatbox.jsp" +
           "?companyID=" + service_setting(service_key::chat_company_id).trimmed() +
           "&jid=" + service_setting(service_key::chat_jid).trimmed();
}

void chat_navigate_worker(QPointer<ChatWindow> window)
{
    const QByteArray url = chat_page_url();
    post_to_window(window, [window, url] { window->load_page(url); });
}

ChatWindow::ChatWindow(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::ChatWindow>())
{
    ui->setupUi(this);
    browser_ = make_chat_browser(this, [this] { on_chat_browser_loaded(); });
    if (browser_) {
        browser_->setObjectName(QStringLiteral("互联网浏览器1"));
        ui->布局_浏览器->addWidget(browser_);
    }
    on_chat_created();
}

ChatWindow::~ChatWindow() = default;

void ChatWindow::load_page(const QByteArray& address)
{
    if (address.trimmed().isEmpty()) {
        show_no_page(QStringLiteral("抱歉！没有设置在线客服的服务地址，不能打开在线客服页面！"));
        return;
    }
    const QUrl url = allowed_web_url(gbk_to_unicode(address));
    if (!url.isValid()) {
        show_no_page(QStringLiteral("抱歉！在线客服的服务地址不是http或https网址，不能打开在线客服页面！"));
        return;
    }
    chat_browser_load(browser_, url);
}

void ChatWindow::show_no_page(const QString& text)
{
    auto* notice = findChild<QLabel*>(QStringLiteral("标签_提示"));
    if (!notice) {
        notice = new QLabel(this);
        notice->setObjectName(QStringLiteral("标签_提示"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        layout()->addWidget(notice);
    }
    notice->setText(text);
    notice->show();
    if (browser_)
        browser_->hide();
    setWindowTitle(QStringLiteral("在线客服页面无法打开！"));
}

void ChatWindow::on_chat_created()
{
    setWindowTitle(QStringLiteral("窗口初始化中...请耐心等候！"));
    const QPointer<ChatWindow> guard(this);
    // No thread: the window stays without its page, as when the service cannot be reached.
    (void)try_start_worker([guard] { chat_navigate_worker(guard); });
}

void ChatWindow::on_chat_browser_loaded()
{
    setWindowTitle(QStringLiteral("在线沟通，无限可能！"));
}

bool ChatWindow::on_chat_can_close()
{
    return message_box(QStringLiteral("确定要关闭本次对话吗？"), QStringLiteral("温馨提示"), DialogIcon::None,
                       DialogButtons::OkCancel);
}

void ChatWindow::closeEvent(QCloseEvent* event)
{
    if (program_ending() || on_chat_can_close())
        event->accept();
    else
        event->ignore();
}
