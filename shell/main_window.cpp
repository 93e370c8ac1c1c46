#include "main_window.h"

#include "ui_main_window.h"

#include "about_window.h"
#include "catalogue_names.h"
#include "db.h"
#include "dialogs.h"
#include "gbk.h"
#include "online.h"
#include "program.h"
#include "service_mode.h"
#include "skin.h"
#include "window_registry.h"

#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <utility>

namespace {
// A check mark that the handler decides: Qt flips a checkable item before it reports the choice,
// so the flip is undone first and the handler sees the mark as it was when the item was chosen.
template <typename Handler> void connect_decided_check(QAction* action, MainWindow* window, Handler handler)
{
    QObject::connect(action, &QAction::triggered, window, [action, window, handler](bool checked_now) {
        // With the mark off, Qt has already set it and passes true, so this puts back false before
        // the handler reads it. setChecked emits toggled, not triggered, so the lambda does not
        // call itself.
        action->setChecked(!checked_now);
        (window->*handler)();
    });
}

template <typename Handler> void connect_item(QAction* action, MainWindow* window, Handler handler)
{
    // The window is the connection's context object, so Qt drops the connection when the window is
    // destroyed and the captured pointer is not used afterwards.
    QObject::connect(action, &QAction::triggered, window, [window, handler] { (window->*handler)(); });
}
} // namespace

QString main_window_caption()
{
    return QStringLiteral("砚衡小助手-仪器及试剂查询专家");
}

bool service_passphrase_matches(const QString& typed)
{
    const PasswordTable& t = catalogue_names().password;
    ResultSet rs = db_fetch_result(db_execute(QByteArrayLiteral("SELECT * FROM ") + t.table));
    QByteArray stored;
    const bool have_row = db_row_count(rs) > 0;
    if (have_row)
        stored = db_read_text(rs, t.passphrase);
    db_free_result(rs);
    // A text that GBK cannot hold is no passphrase: a lossy conversion could make it match.
    std::optional<QByteArray> typed_gbk = unicode_to_gbk_strict(typed);
    const bool right = have_row && typed_gbk && !typed_gbk->isEmpty() && stored == *typed_gbk;
    forget(stored);
    if (typed_gbk)
        forget(*typed_gbk);
    return right;
}

void forget(QByteArray& secret)
{
    secret.fill('\0');
    secret.clear();
}

void forget(QString& secret)
{
    secret.fill(QChar(0));
    secret.clear();
}

// Maps Qt's activation reason to the number on_main_tray_icon takes. Context gives
// kTrayMenuAction, the one value that pops up the menu; Unknown gives 0.
int tray_action_number(int qt_activation_reason)
{
    switch (QSystemTrayIcon::ActivationReason(qt_activation_reason)) {
    case QSystemTrayIcon::Trigger:
        return 1;
    case QSystemTrayIcon::DoubleClick:
        return 2;
    case QSystemTrayIcon::Context:
        return MainWindow::kTrayMenuAction;
    case QSystemTrayIcon::MiddleClick:
        return 4;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return 0;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);

    set_song_font(ui->工具条_菜单, 12);
    // Compact buttons: icon and caption fit in the window's 67 pixels below the menu bar.
    ui->工具条_菜单->layout()->setContentsMargins(0, 0, 0, 0);
    ui->工具条_菜单->setStyleSheet(QStringLiteral("QToolButton { padding: 0px 2px; }"));
    ui->工具条_菜单->setContextMenuPolicy(Qt::PreventContextMenu);
    if (auto* button =
            qobject_cast<QToolButton*>(ui->工具条_菜单->widgetForAction(ui->工具条按钮_试剂查询))) {
        // Drop-down button: its arrow opens the same submenu that a click pops up at the mouse.
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setMenu(ui->试剂查询);
    }

    tray_menu_ = new QMenu(this);
    tray_menu_->setObjectName(QStringLiteral("托盘菜单"));
    QMenu* reagents = tray_menu_->addMenu(QStringLiteral("&试剂查询"));
    reagents->setObjectName(QStringLiteral("托盘_试剂查询"));
    reagents->addAction(ui->托盘_通用试剂查询);
    reagents->addAction(ui->托盘_进口仪器查询);
    reagents->addAction(ui->托盘_MSDS文档查询);
    tray_menu_->addAction(ui->托盘_仪器查询);
    tray_menu_->addAction(ui->托盘_在线咨询);
    tray_menu_->addSeparator();
    tray_menu_->addAction(ui->托盘_退出程序);

    connect_handlers();
}

MainWindow::~MainWindow()
{
    on_main_destroy();
}

void MainWindow::on_main_destroy()
{
    remove_tray_icon();
}

void MainWindow::connect_handlers()
{
    const std::pair<const QAction*, ToolbarButton> buttons[] = {
        {ui->工具条按钮_试剂查询, ToolbarButton::Reagents},
        {ui->工具条按钮_仪器查询, ToolbarButton::Instruments},
        {ui->工具条按钮_在线咨询, ToolbarButton::Consult},
        {ui->工具条按钮_更多功能, ToolbarButton::More}};
    for (const auto& [action, button] : buttons)
        connect(action, &QAction::triggered, this, [this, button] { on_main_toolbar_click(int(button)); });

    connect_item(ui->通用试剂查询, this, &MainWindow::on_main_menu_general_reagent_select);
    connect_item(ui->进口试剂查询, this, &MainWindow::on_main_menu_imported_reagent_select);
    connect_item(ui->MSDS文档查询, this, &MainWindow::on_main_menu_msds_select);
    connect_item(ui->仪器查询, this, &MainWindow::on_main_menu_instrument_select);
    connect_item(ui->在线咨询, this, &MainWindow::on_main_menu_online_consult_select);
    connect_item(ui->即时沟通, this, &MainWindow::on_main_menu_instant_chat_select);
    connect_item(ui->提交意见, this, &MainWindow::on_main_menu_feedback_select);
    connect_item(ui->关于本程序, this, &MainWindow::on_main_menu_about_select);
    connect_item(ui->在线更新, this, &MainWindow::on_main_menu_online_update_select);
    connect_decided_check(ui->总在最前, this, &MainWindow::on_main_menu_always_on_top_select);
    connect_decided_check(ui->客服模式, this, &MainWindow::on_main_menu_service_mode_select);
    connect_item(ui->退出程序, this, &MainWindow::on_main_menu_exit_select);

    connect_item(ui->托盘_通用试剂查询, this, &MainWindow::on_main_tray_general_reagent_select);
    connect_item(ui->托盘_进口仪器查询, this, &MainWindow::on_main_tray_imported_instrument_select);
    connect_item(ui->托盘_仪器查询, this, &MainWindow::on_main_tray_instrument_select);
    connect_item(ui->托盘_在线咨询, this, &MainWindow::on_main_tray_online_consult_select);
    connect_item(ui->托盘_退出程序, this, &MainWindow::on_main_tray_exit_select);
}

void MainWindow::add_tray_icon()
{
    if (tray_)
        return;
    tray_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/images/tray.ico")), this);
    tray_->setObjectName(QStringLiteral("托盘图标"));
    // The tray menu is popped up by the handler only; as the icon's context menu as well it would
    // show twice.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        on_main_tray_icon(tray_action_number(reason));
    });
    tray_->show();
}

void MainWindow::remove_tray_icon()
{
    delete tray_;
    // The null lets add_tray_icon create a new icon later and makes a repeated removal harmless,
    // as deleting null does nothing.
    tray_ = nullptr;
}

void MainWindow::set_always_on_top(bool on)
{
    // Both are read first because changing a window flag hides the window. A visible window is put
    // back at its old position and shown again; a hidden one stays hidden with the new flag.
    const bool visible = isVisible();
    const QPoint where = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) {
        move(where);
        show();
    }
}

void MainWindow::keep_on_top(bool on)
{
    set_always_on_top(on);
    ui->总在最前->setChecked(on);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // An allowed close has already handed the window to the end of the program, which destroys it;
    // closing it here as well would only hide the last window.
    on_main_can_close();
    // Reached after Cancel too, where ignoring the event keeps the window open.
    event->ignore();
}

// ---- toolbar, tray and close --------------------------------------------------------------------

void MainWindow::on_main_toolbar_click(int index)
{
    switch (ToolbarButton(index)) {
    case ToolbarButton::Reagents:
        ui->试剂查询->popup(QCursor::pos());
        break;
    case ToolbarButton::Instruments:
        open_window(WindowId::Instrument, nullptr);
        break;
    case ToolbarButton::Consult:
        if (!is_online()) {
            message_box(
                QStringLiteral("抱歉！检测到您没有与互联网连接！不能使用该功能！\r\n请检查你的网络设置！"),
                QStringLiteral("与互联网通讯失败！"), DialogIcon::Warning);
            break;
        }
        open_window(WindowId::ConsultWait, nullptr);
        open_window(WindowId::Consult, nullptr);
        break;
    case ToolbarButton::More:
        message_box(QStringLiteral("更多功能正在完善中！敬请期待！"), QStringLiteral("温馨提示！"));
        break;
    }
}

void MainWindow::on_main_tray_icon(int action)
{
    if (action == kTrayMenuAction)
        tray_menu_->popup(QCursor::pos());
}

bool MainWindow::on_main_can_close()
{
    // Once the end has begun, a further close request is allowed without asking again or calling
    // end_program a second time.
    if (program_ending())
        return true;
    if (!message_box(QStringLiteral("确定要退出本软件吗？"), QStringLiteral("温馨提示"), DialogIcon::Question,
                     DialogButtons::OkCancel))
        return false;
    end_program();
    return true;
}

// ---- title-bar menu -----------------------------------------------------------------------------

void MainWindow::on_main_menu_general_reagent_select()
{
    open_window(WindowId::Reagent, nullptr);
}

void MainWindow::on_main_menu_imported_reagent_select()
{
    open_window(WindowId::Imported, nullptr);
}

void MainWindow::on_main_menu_msds_select()
{
    open_window(WindowId::Msds, nullptr);
}

void MainWindow::on_main_menu_instrument_select()
{
    // Unlike the toolbar and tray, this passes the main window as owner, so a window created here
    // stays on top of it. An instance that already exists is unaffected, as open_query_window uses
    // the owner only in its creating callback.
    open_window(WindowId::Instrument, this);
}

void MainWindow::on_main_menu_online_consult_select()
{
    open_window(WindowId::WebChat, nullptr);
}

void MainWindow::on_main_menu_instant_chat_select()
{
    open_window(WindowId::WebChat, nullptr);
}

void MainWindow::on_main_menu_feedback_select()
{
    open_window(WindowId::Feedback, nullptr);
}

void MainWindow::on_main_menu_about_select()
{
    open_about_window(nullptr);
}

void MainWindow::on_main_menu_online_update_select()
{
    if (!message_box(QStringLiteral("更新过程中本程序会自动关闭！确定要进行软件更新吗？"),
                     QStringLiteral("温馨提示"), DialogIcon::None, DialogButtons::OkCancel))
        return;
    // The updater ends this program itself, by its file name, and decides whether anything is newer.
    start_program(updater_program_path());
}

void MainWindow::on_main_menu_always_on_top_select()
{
    keep_on_top(!ui->总在最前->isChecked());
}

void MainWindow::on_main_menu_service_mode_select()
{
    if (service_mode.load() == 1) {
        if (!message_box(QStringLiteral("客户模式已开启！是否注销！"), QString(), DialogIcon::None,
                         DialogButtons::OkCancel))
            return;
        set_service_mode(0);
        ui->客服模式->setChecked(false);
        setWindowTitle(main_window_caption());
        return;
    }

    std::optional<QString> typed =
        input_box(QStringLiteral("请输入客服口令！"), QStringLiteral("温馨提示！"), QString(), true);
    if (!typed)
        return;
    if (!service_passphrase_matches(*typed)) {
        forget(*typed);
        message_box(QStringLiteral("对不起！您输入的客服口令有误！"), QStringLiteral("温馨提示！"));
        return;
    }
    forget(*typed);
    set_service_mode(1);
    message_box(QStringLiteral("已切换到客服模式！"), QStringLiteral("温馨提示"));
    ui->客服模式->setChecked(true);
    setWindowTitle(main_window_caption() + QStringLiteral("(客服模式)"));
}

void MainWindow::on_main_menu_exit_select()
{
    if (message_box(QStringLiteral("确定要退出本软件吗？"), QStringLiteral("温馨提示"), DialogIcon::Question,
                    DialogButtons::OkCancel))
        end_program();
}

// ---- tray menu ----------------------------------------------------------------------------------

void MainWindow::on_main_tray_general_reagent_select()
{
    open_window(WindowId::Reagent, nullptr);
}

void MainWindow::on_main_tray_imported_instrument_select()
{
    message_box(QStringLiteral("模块开发中.."), QStringLiteral("温馨提示！"));
}

void MainWindow::on_main_tray_instrument_select()
{
    open_window(WindowId::Instrument, nullptr);
}

void MainWindow::on_main_tray_online_consult_select()
{
    open_window(WindowId::ConsultWait, nullptr);
    open_window(WindowId::Consult, nullptr);
}

void MainWindow::on_main_tray_exit_select()
{
    // Ends the program at once, without the question the title-bar menu's exit item asks.
    end_program();
}
