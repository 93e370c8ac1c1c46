#pragma once
// The main window: the program's launcher at the top right of the screen, with its title-bar menu,
// its toolbar `工具条_菜单`, the tray icon and the tray menu `托盘菜单`. The handlers carry the names
// of the window definition; the menus and the toolbar call them, and tests may call them directly.
#include <QMainWindow>
#include <QString>
#include <memory>

namespace Ui {
class MainWindow;
}
class QMenu;
class QSystemTrayIcon;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Tray icon of the end of start-up (托盘图标); removed when the window is destroyed.
    void add_tray_icon();
    void remove_tray_icon();

    // Always on top without losing the window's place.
    void set_always_on_top(bool on);
    // Always on top or not, with the check mark of "总在最前" to match.
    void keep_on_top(bool on);

    // The tray action that calls up the tray menu; the others do nothing.
    static constexpr int kTrayMenuAction = 3;

    // The buttons of the toolbar, left to right: their index is what a click hands to
    // on_main_toolbar_click.
    enum class ToolbarButton { Reagents = 0, Instruments = 1, Consult = 2, More = 3 };

    // ---- handlers ------------------------------------------------------------------------------
    // `index` is a ToolbarButton's; any other does nothing.
    void on_main_toolbar_click(int index);
    void on_main_tray_icon(int action);
    bool on_main_can_close();
    // About to be destroyed: removes the tray icon.
    void on_main_destroy();

    void on_main_menu_general_reagent_select();
    void on_main_menu_imported_reagent_select();
    void on_main_menu_msds_select();
    void on_main_menu_instrument_select();
    void on_main_menu_online_consult_select();
    void on_main_menu_instant_chat_select();
    void on_main_menu_feedback_select();
    void on_main_menu_about_select();
    void on_main_menu_online_update_select();
    void on_main_menu_always_on_top_select();
    void on_main_menu_service_mode_select();
    void on_main_menu_exit_select();

    void on_main_tray_general_reagent_select();
    void on_main_tray_imported_instrument_select();
    void on_main_tray_instrument_select();
    void on_main_tray_online_consult_select();
    void on_main_tray_exit_select();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connect_handlers();

    std::unique_ptr<Ui::MainWindow> ui;
    QSystemTrayIcon* tray_ = nullptr;
    // The tray's pop-up menu `托盘菜单`; its items are the form's 托盘_ actions.
    QMenu* tray_menu_ = nullptr;
};

// The number a tray activation carries to on_main_tray_icon: 1 a click, 2 a double click, 3 the
// request for the tray's menu (on Linux the context request), 4 a middle click, 0 anything else.
int tray_action_number(int qt_activation_reason);

// "砚衡小助手-仪器及试剂查询专家": the caption outside the customer-service mode.
QString main_window_caption();

// Whether `typed` is the service passphrase: the first row's 客服口令 of table `password`, read anew
// at each call and compared byte for byte in GBK; an empty text or one GBK cannot hold never is.
bool service_passphrase_matches(const QString& typed);

// Overwrites a secret before it is let go.
void forget(QByteArray& secret);
void forget(QString& secret);
