#include "inquiry_window.h"

#include "ui_inquiry_window.h"

#include "agent_list_wait_window.h"
#include "catalogue_names.h"
#include "db.h"
#include "dialogs.h"
#include "gbk.h"
#include "list_view.h"
#include "open_url.h"
#include "qq_presence.h"
#include "window_registry.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

#include <utility>

namespace {
const QString kNotice = QStringLiteral("温馨提示");

const QByteArray& online_suffix()
{
    static const QByteArray s = unicode_to_gbk(QStringLiteral("(在线)"));
    return s;
}

const QByteArray& offline_suffix()
{
    static const QByteArray s = unicode_to_gbk(QStringLiteral("(离线)"));
    return s;
}

enum AgentImage { kImageOnline = 0, kImageOffline = 1 };
} // namespace

InquiryWindow::InquiryWindow(AgentListWaitWindow* wait, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::InquiryWindow>()), wait_(wait)
{
    ui->setupUi(this);
    setFixedSize(size());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    setPalette(pal);
    setAutoFillBackground(true);

    ListView* list = ui->超级列表框1;
    list->setHeaderHidden(true);
    list->add_column(QByteArrayLiteral("qq"), 148);
    list->add_column(QByteArrayLiteral("0"), 0);
    list->set_images({QPixmap(QStringLiteral(":/images/agent_online.png")),
                      QPixmap(QStringLiteral(":/images/agent_offline.png"))});
    list->setIconSize(QSize(42, 42));

    // The partner sites: entries without a caption or an address are not set and not offered.
    for (PartnerSite& site : partner_sites()) {
        if (site.caption.trimmed().isEmpty() || site.url.trimmed().isEmpty())
            continue;
        ui->组合框1->addItem(gbk_to_unicode(site.caption));
        sites_.push_back(std::move(site));
    }

    // The pop-up menu 在线咨询: never in a menu bar.
    menu_ = new QMenu(QStringLiteral("在线咨询"), this);
    menu_->setObjectName(QStringLiteral("在线咨询"));
    ask_ = menu_->addAction(QStringLiteral("我要咨询"));
    agent_info_ = menu_->addAction(QStringLiteral("客服信息"));
    complain_ = menu_->addAction(QStringLiteral("举报投诉"));
    for (QAction* item : {ask_, agent_info_, complain_})
        item->setObjectName(item->text());

    connect(list, &ListView::row_right_clicked, this, [this] { on_inquiry_agent_list_rclick(); });
    connect(ask_, &QAction::triggered, this, [this] { on_inquiry_menu_ask_select(); });
    connect(agent_info_, &QAction::triggered, this, [this] { on_inquiry_menu_agent_info_select(); });
    connect(complain_, &QAction::triggered, this, [this] { on_inquiry_menu_complain_select(); });
    connect(ui->按钮1, &QPushButton::clicked, this, [this] { on_inquiry_btn_visit_click(); });
    connect(ui->按钮2, &QPushButton::clicked, this, [this] { on_inquiry_btn_web_chat_click(); });
}

InquiryWindow::~InquiryWindow() = default;

void InquiryWindow::on_inquiry_created()
{
    if (build_ != Build::NotStarted)
        return;
    build_ = Build::Running;
    const QPointer<InquiryWindow> self(this);
    if (!stop_)
        load_agent_list();
    if (!self)
        return;
    build_ = Build::Done;
    if (wait_)
        delete wait_.data();
    // From now on a close destroys the window; one closed during the build goes now.
    if (closed_early_)
        deleteLater();
    else
        setAttribute(Qt::WA_DeleteOnClose);
}

void InquiryWindow::load_agent_list()
{
    ListView* list = ui->超级列表框1;
    list->delete_all_rows();

    // Every agent is read and the result freed before the first probe: no result is open, and the
    // connection is free for others, while a probe waits.
    const AgentTable& kefu = catalogue_names().kefu;
    std::vector<std::pair<QByteArray, QByteArray>> agents; // (客服QQ, 客服名称)
    {
        ResultSet rs =
            db_fetch_result(db_execute("SELECT " + kefu.qq + "," + kefu.name + " FROM " + kefu.table));
        const qint64 n = db_row_count(rs);
        agents.reserve(size_t(n));
        for (qint64 i = 0; i < n; ++i) {
            QByteArray qq = db_read_text(rs, kefu.qq);
            QByteArray name = db_read_text(rs, kefu.name);
            agents.emplace_back(std::move(qq), std::move(name));
            db_next_row(rs);
        }
        db_free_result(rs);
    }

    const QPointer<InquiryWindow> self(this);
    for (const auto& [qq, name] : agents) {
        if (stop_)
            return;
        // The window's events, its close included, are processed while the probe waits.
        const QString state = probe_qq_presence(qq, &probes_cancel_);
        if (!self || closed_early_)
            return;
        const bool online = state == QStringLiteral("在线");
        const int row =
            list->insert_row(list->row_count(), name + (online ? online_suffix() : offline_suffix()),
                             online ? kImageOnline : kImageOffline);
        list->set_cell_text(row, 1, std::string_view(qq.constData(), size_t(qq.size())));
        list->show_pending_rows();
    }
}

void InquiryWindow::stop_build()
{
    stop_ = true;
    probes_cancel_.cancel();
    // At once, not later: a wait window that only waits for its deletion could be shown again by
    // the next opening.
    if (wait_)
        delete wait_.data();
}

void InquiryWindow::closeEvent(QCloseEvent* event)
{
    if (build_ != Build::Done) {
        // Hidden now; destroyed when the build that is under way has unwound.
        closed_early_ = true;
        stop_build();
        event->accept();
        return;
    }
    QWidget::closeEvent(event);
}

void InquiryWindow::on_inquiry_agent_list_rclick()
{
    menu_->popup(QCursor::pos());
}

void InquiryWindow::on_inquiry_menu_ask_select()
{
    const ListView* list = ui->超级列表框1;
    const int row = list->current_row();
    if (row < 0)
        return;
    if (list->cell_text(row, 0).endsWith(offline_suffix())) {
        message_box(QStringLiteral("很抱歉，由于该客服已经下线不能为您提供服务，请选择其他客服进行咨询！"),
                    kNotice);
        return;
    }
    // The messenger that handles the scheme starts the chat; whether one does is not reported.
    QDesktopServices::openUrl(QUrl::fromEncoded(qq_chat_link(list->cell_text(row, 1))));
}

void InquiryWindow::on_inquiry_menu_agent_info_select()
{
    message_box(QStringLiteral("非常抱歉！此版本还不支持该功能！"), kNotice);
}

void InquiryWindow::on_inquiry_menu_complain_select()
{
    message_box(QStringLiteral("非常抱歉！此版本还不支持该功能！"), kNotice);
}

void InquiryWindow::on_inquiry_btn_visit_click()
{
    const QString text = ui->组合框1->currentText();
    if (text.isEmpty())
        return;
    for (const PartnerSite& site : sites_) {
        if (gbk_to_unicode(site.caption) == text) {
            open_url_in_ie(site.url);
            return;
        }
    }
}

void InquiryWindow::on_inquiry_btn_web_chat_click()
{
    open_window(WindowId::WebChat, nullptr);
}
