#include "chat_window.h"

#include "ui_chat_window.h"

#include "chat_browser.h"
#include "dialogs.h"
#include "gbk.h"
#include "program.h"
#include "service_settings.h"
#include "window_thread.h"
#include "worker_thread.h"

#include <QCloseEvent>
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
    if (url.isEmpty())
        return;
    post_to_window(window, [window, url] { window->load_page(QUrl(gbk_to_unicode(url))); });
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

void ChatWindow::load_page(const QUrl& url)
{
    chat_browser_load(browser_, url);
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
