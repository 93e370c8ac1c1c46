// The main window: its two menu trees, what each item, toolbar button and tray action does, the
// exit question, "总在最前" and the about window.
#include "about_window.h"
#include "dialogs.h"
#include "main_window.h"
#include "online.h"
#include "program.h"
#include "test_support.h"
#include "url_recorder.h"
#include "window_controls.h"
#include "window_registry.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

using testsupport::control;

namespace {
// Shared log of what the window did. The window factories and the end hook append to it while an
// action runs; effects() adds the dialog boxes, hands over the whole list and empties it.
QStringList g_effects;

// These names become part of the logged lines, as in "open Reagent -", so changing one means
// changing the expected rows too. The "?" is reached only by a value outside the listed ones.
const char* id_name(WindowId id)
{
    switch (id) {
    case WindowId::Instrument:
        return "Instrument";
    case WindowId::Reagent:
        return "Reagent";
    case WindowId::Imported:
        return "Imported";
    case WindowId::Msds:
        return "Msds";
    case WindowId::WebChat:
        return "WebChat";
    case WindowId::ConsultWait:
        return "ConsultWait";
    case WindowId::Consult:
        return "Consult";
    case WindowId::Feedback:
        return "Feedback";
    case WindowId::About:
        return "About";
    }
    return "?";
}

// The third field of a logged box line, for example "question" in the exit question's row.
const char* icon_name(DialogIcon icon)
{
    switch (icon) {
    case DialogIcon::None:
        return "none";
    case DialogIcon::Error:
        return "error";
    case DialogIcon::Question:
        return "question";
    case DialogIcon::Warning:
        return "warning";
    case DialogIcon::Information:
        return "information";
    }
    return "?";
}

// The menu as indented caption lines: one ". " per level, "-" for a separator.
void walk(const QMenu* menu, int depth, QStringList& out)
{
    // Depth first, each item followed directly by its submenu, so the flat list shows order and
    // nesting together. An item at depth 2 gets ". . " before its caption.
    for (const QAction* a : menu->actions()) {
        const QString indent = QStringLiteral(". ").repeated(depth);
        out << indent + (a->isSeparator() ? QStringLiteral("-") : a->text());
        // A failed check here leaves only this call of walk: the test is marked as failed, but the
        // caller goes on with a shortened list.
        QVERIFY2(a->isVisible(), qPrintable(a->text()));
        if (a->menu())
            walk(a->menu(), depth + 1, out);
    }
}

// Follows one caption per level, so the path 菜单, 帮助, 使用说明 goes through two submenus to the item.
// Captions must match exactly, including any "&". The path must not be empty. The first item with
// a matching caption decides: if it has no submenu for the rest of the path, the result is null
// and later siblings are not tried.
QAction* find_item(const QList<QAction*>& actions, const QStringList& path)
{
    for (QAction* a : actions) {
        if (a->text() != path.first())
            continue;
        if (path.size() == 1)
            return a;
        return a->menu() ? find_item(a->menu()->actions(), path.mid(1)) : nullptr;
    }
    return nullptr;
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
    QPointer<MainWindow> main_;
    // The answer given to boxes with a cancel button. The dialog script reads it at the moment a
    // box is shown, so a test sets it before triggering the action.
    bool answer_ok_ = true;
    // The result of the replaced online test, read anew at each call.
    bool online_ = true;
    std::unique_ptr<testsupport::ProgramFolder> folder_;

    // What happened since the last call: windows opened, boxes shown, the end of the program.
    QStringList effects()
    {
        // Lets queued work finish first, so that its results are counted with the action that
        // caused them.
        QCoreApplication::processEvents();
        for (const DialogCall& c : dialogs_calls())
            g_effects << QStringLiteral("box %1|%2|%3|%4")
                             .arg(c.text, c.title, QString::fromLatin1(icon_name(c.icon)),
                                  c.buttons == DialogButtons::Ok ? QStringLiteral("ok")
                                                                 : QStringLiteral("ok-cancel"));
        // Both logs are emptied, so a second call straight after reports only what is new.
        dialogs_clear_calls();
        QStringList e = g_effects;
        // Boxes are added after the windows and the end whatever the real order was, so only the
        // set of effects is compared. Confirming the exit collects "end" and then the box line;
        // sorted, the box line comes first. Expected lists must be in sorted order as well.
        e.sort();
        g_effects.clear();
        return e;
    }

    // Finds an item of the title-bar menu by its captions joined with "/", as in "菜单/帮助/使用说明". It
    // needs a living main window.
    QAction* title_item(const QString& path)
    {
        return find_item(main_->menuBar()->actions(), path.split(u'/'));
    }

    QToolBar* main_toolbar() const { return control<QToolBar>(main_, QStringLiteral("工具条_菜单")); }
    QMenu* tray_menu() const { return control<QMenu>(main_, QStringLiteral("托盘菜单")); }
    QSystemTrayIcon* tray_icon() const
    {
        return main_->findChild<QSystemTrayIcon*>(QStringLiteral("托盘图标"));
    }
    QAction* action_named(const QString& name) const { return control<QAction>(main_, name); }

    // An about window has no parent, so deleting the main window does not remove it.
    // topLevelWidgets() returns its own list, which the deletions do not change during the loop.
    void close_about_windows()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<AboutWindow*>(w))
                delete w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        folder_ = std::make_unique<testsupport::ProgramFolder>();
        folder_->install();
        // About is left out of this list because about_window() examines the real window.
        for (WindowId id : {WindowId::Instrument, WindowId::Reagent, WindowId::Imported, WindowId::Msds,
                            WindowId::WebChat, WindowId::ConsultWait, WindowId::Consult, WindowId::Feedback})
            register_window(id, [this, id](QWidget* owner) -> QWidget* {
                // The owner is logged as "-" for none, "main" for the current main window and
                // "other" for anything else. main_ is read when the factory runs, so the
                // comparison follows the new window that init() makes for each test.
                g_effects << QStringLiteral("open %1 %2")
                                 .arg(QString::fromLatin1(id_name(id)), !owner ? QStringLiteral("-")
                                                                        : owner == main_
                                                                            ? QStringLiteral("main")
                                                                            : QStringLiteral("other"));
                // No window is created; the log line is all that a test needs.
                return nullptr;
            });
        set_end_program_hook([] { g_effects << QStringLiteral("end"); });
        set_online_test([this] { return online_; });
        // A box with only an OK button is always confirmed. Only boxes that offer a choice follow
        // answer_ok_.
        dialogs_script([this](const DialogCall& c) {
            return DialogAnswer{c.buttons == DialogButtons::Ok || answer_ok_, {}};
        });
    }

    void init()
    {
        // An earlier test may have ended the program, and that state would otherwise carry over
        // into this one.
        reset_program_ending();
        answer_ok_ = true;
        online_ = true;
        main_ = new MainWindow;
        set_main_window(main_);
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_));
        // Drops whatever creating and showing the window has logged, so that a test sees only its
        // own effects.
        effects();
    }

    void cleanup()
    {
        // A menu still open is a popup and would catch the mouse clicks of the next test. This
        // matters when a check failed before the test could hide its menu.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w))
                m->hide();
        close_about_windows();
        reset_program_ending(); // deleting the window must not ask
        // After a test that ended the program main_ is already null, and deleting null does
        // nothing.
        delete main_.data();
        // Fails when deleting the windows logs something, and also when the test left effects
        // behind that it never compared.
        QCOMPARE(effects(), QStringList());
        reset_program_ending();
    }

    void window_definition()
    {
        QCOMPARE(main_->windowTitle(), QStringLiteral("砚衡小助手-仪器及试剂查询专家"));
        QCOMPARE(main_->width(), 361);
        QToolBar* bar = main_toolbar();
        QCOMPARE(bar->geometry(), QRect(4, 2, 348, 51));
        QCOMPARE(bar->font().pixelSize(), 12);
        QCOMPARE(bar->iconSize(), QSize(24, 24));
        const QStringList captions{QStringLiteral("试剂查询"), QStringLiteral("仪器查询"),
                                   QStringLiteral("在线咨询"), QStringLiteral("更多功能")};
        QCOMPARE(bar->actions().size(), 4);
        for (int i = 0; i < 4; ++i) {
            QAction* a = bar->actions()[i];
            QCOMPARE(a->text(), captions[i]);
            QCOMPARE(a->toolTip(), captions[i]);
            QVERIFY(!a->icon().isNull());
            QCOMPARE(a->icon().pixmap(24, 24).size(), QSize(24, 24));
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            QVERIFY(button);
            QCOMPARE(button->popupMode(), i == 0 ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
        }
        // Buttons 0 and 1 share the folder picture.
        QCOMPARE(bar->actions()[0]->icon().pixmap(24, 24).toImage(),
                 bar->actions()[1]->icon().pixmap(24, 24).toImage());
    }

    void menu_trees()
    {
        QStringList title;
        for (const QAction* a : main_->menuBar()->actions()) {
            title << a->text();
            walk(a->menu(), 1, title);
        }
        const QStringList want_title{QStringLiteral("菜单"),
                                     QStringLiteral(". 通用查询"),
                                     QStringLiteral(". . 试剂查询"),
                                     QStringLiteral(". . . 通用试剂查询"),
                                     QStringLiteral(". . . 进口试剂查询"),
                                     QStringLiteral(". . . MSDS文档查询"),
                                     QStringLiteral(". . 仪器查询"),
                                     QStringLiteral(". 客户体验"),
                                     QStringLiteral(". . &在线咨询"),
                                     QStringLiteral(". . 即时沟通"),
                                     QStringLiteral(". . 提交意见"),
                                     QStringLiteral(". 帮助"),
                                     QStringLiteral(". . 关于本程序"),
                                     QStringLiteral(". . 在线更新"),
                                     QStringLiteral(". . 使用说明"),
                                     QStringLiteral(". 总在最前"),
                                     QStringLiteral(". 客服模式"),
                                     QStringLiteral(". 退出程序")};
        QCOMPARE(title, want_title);

        QMenu* tray = tray_menu();
        QCOMPARE(tray->objectName(), QStringLiteral("托盘菜单"));
        QStringList tray_lines;
        walk(tray, 0, tray_lines);
        const QStringList want_tray{QStringLiteral("&试剂查询"),
                                    QStringLiteral(". &通用试剂查询"),
                                    QStringLiteral(". &进口仪器查询"),
                                    QStringLiteral(". &MSDS文档查询"),
                                    QStringLiteral("&仪器查询"),
                                    QStringLiteral("&在线咨询"),
                                    QStringLiteral("-"),
                                    QStringLiteral("&退出程序")};
        QCOMPARE(tray_lines, want_tray);
        QVERIFY(action_named(QStringLiteral("总在最前"))->isCheckable());
    }

    // Each row names a menu, the path to an item, the answer to a possible question and the
    // expected effects. The ok column matters only where a box with a cancel button appears.
    void menu_items_data()
    {
        QTest::addColumn<QString>("menu"); // "title" or "tray"
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("want");
        const QString ask = QStringLiteral("box 确定要退出本软件吗？|温馨提示|question|ok-cancel");
        auto row = [](const char* name, const char* menu, const QString& path, bool ok,
                      const QStringList& want) {
            QTest::newRow(name) << QString::fromLatin1(menu) << path << ok << want;
        };
        row("general reagent", "title", QStringLiteral("菜单/通用查询/试剂查询/通用试剂查询"), true,
            {QStringLiteral("open Reagent -")});
        row("imported reagent", "title", QStringLiteral("菜单/通用查询/试剂查询/进口试剂查询"), true,
            {QStringLiteral("open Imported -")});
        row("msds", "title", QStringLiteral("菜单/通用查询/试剂查询/MSDS文档查询"), true,
            {QStringLiteral("open Msds -")});
        // The same window is opened with the main window as owner here, but without an owner from
        // the tray and the toolbar.
        row("instrument owned by main", "title", QStringLiteral("菜单/通用查询/仪器查询"), true,
            {QStringLiteral("open Instrument main")});
        row("online consult is web chat", "title", QStringLiteral("菜单/客户体验/&在线咨询"), true,
            {QStringLiteral("open WebChat -")});
        row("instant chat", "title", QStringLiteral("菜单/客户体验/即时沟通"), true,
            {QStringLiteral("open WebChat -")});
        row("feedback", "title", QStringLiteral("菜单/客户体验/提交意见"), true,
            {QStringLiteral("open Feedback -")});
        row("manual", "title", QStringLiteral("菜单/帮助/使用说明"), true, {});
        // Items that only carry a submenu can be triggered too, and must do nothing.
        row("header menu", "title", QStringLiteral("菜单"), true, {});
        row("header general", "title", QStringLiteral("菜单/通用查询"), true, {});
        row("header reagent", "title", QStringLiteral("菜单/通用查询/试剂查询"), true, {});
        row("header experience", "title", QStringLiteral("菜单/客户体验"), true, {});
        row("header help", "title", QStringLiteral("菜单/帮助"), true, {});
        row("exit ok", "title", QStringLiteral("菜单/退出程序"), true, {ask, QStringLiteral("end")});
        row("exit cancel", "title", QStringLiteral("菜单/退出程序"), false, {ask});
        row("tray general reagent", "tray", QStringLiteral("&试剂查询/&通用试剂查询"), true,
            {QStringLiteral("open Reagent -")});
        row("tray imported instrument", "tray", QStringLiteral("&试剂查询/&进口仪器查询"), true,
            {QStringLiteral("box 模块开发中..|温馨提示！|none|ok")});
        // Unlike the title menu's item of the same name, this one has no effect.
        row("tray msds", "tray", QStringLiteral("&试剂查询/&MSDS文档查询"), true, {});
        row("tray header", "tray", QStringLiteral("&试剂查询"), true, {});
        row("tray instrument without owner", "tray", QStringLiteral("&仪器查询"), true,
            {QStringLiteral("open Instrument -")});
        row("tray consult without online test", "tray", QStringLiteral("&在线咨询"), true,
            {QStringLiteral("open Consult -"), QStringLiteral("open ConsultWait -")});
        // The answer is set to cancel on purpose: if the tray's exit did ask, the box would be
        // logged and the expected "end" would not be the only line.
        row("tray exit asks nothing", "tray", QStringLiteral("&退出程序"), false, {QStringLiteral("end")});
    }

    void menu_items()
    {
        QFETCH(QString, menu);
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QFETCH(QStringList, want);
        answer_ok_ = ok;
        online_ = false; // the tray's consult item makes no online test
        QAction* item =
            menu == u"title" ? title_item(path) : find_item(tray_menu()->actions(), path.split(u'/'));
        QVERIFY2(item, qPrintable(path));
        item->trigger();
        want.sort();
        QCOMPARE(effects(), want);
        if (want.contains(QStringLiteral("end")))
            QVERIFY(!main_); // ending destroys the main window
        else
            QVERIFY(main_ && main_->isVisible());
    }

    // "在线更新" asks, then starts the updater beside the program and keeps running: the updater
    // ends this program itself.
    void online_update_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK starts the updater") << true;
        QTest::newRow("Cancel does nothing") << false;
    }
    void online_update()
    {
        QFETCH(bool, ok);
        answer_ok_ = ok;
        const QString marker = folder_->file(QStringLiteral("updater-started"));
        QFile::remove(marker);
        // Notes how it was started: the number of its arguments and its working folder.
        folder_->write(QStringLiteral("update.exe"), "#!/bin/sh\necho \"$# $(pwd)\" > updater-started\n");
        QFile::setPermissions(folder_->file(QStringLiteral("update.exe")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QAction* item = title_item(QStringLiteral("菜单/帮助/在线更新"));
        QVERIFY(item);
        item->trigger();
        QCOMPARE(effects(),
                 QStringList{QStringLiteral(
                     "box 更新过程中本程序会自动关闭！确定要进行软件更新吗？|温馨提示|none|ok-cancel")});
        if (ok) {
            QTRY_VERIFY(QFile::exists(marker));
            QFile f(marker);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), "0 " + QFile::encodeName(folder_->path()) + "\n");
        } else {
            QTest::qWait(200);
            QVERIFY(!QFile::exists(marker));
        }
        QVERIFY(main_ && main_->isVisible());
        QVERIFY(!program_ending());
    }

    void close_button_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok ends") << true;
        QTest::newRow("cancel keeps") << false;
    }

    // Closing the window asks the same question as the exit item. Cancel must leave the window
    // visible, and asking on_main_can_close() directly must then put the question again and return
    // false.
    void close_button()
    {
        QFETCH(bool, ok);
        answer_ok_ = ok;
        main_->close();
        const QString ask = QStringLiteral("box 确定要退出本软件吗？|温馨提示|question|ok-cancel");
        QCOMPARE(effects(), (ok ? QStringList{ask, QStringLiteral("end")} : QStringList{ask}));
        if (ok) {
            QVERIFY(!main_);
        } else {
            QVERIFY(main_->isVisible());
            QVERIFY(!main_->on_main_can_close());
            QCOMPARE(effects(), QStringList{ask});
        }
    }

    // Button 0 is missing here because it pops up a menu; it has its own test below. toolbar()
    // does not sort the expected lists, so they must be written sorted: "open Consult -" stands
    // before "open ConsultWait -" because a blank sorts before "W".
    void toolbar_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QStringList>("want");
        QTest::newRow("instrument without owner")
            << 1 << true << QStringList{QStringLiteral("open Instrument -")};
        QTest::newRow("consult online")
            << 2 << true
            << QStringList{QStringLiteral("open Consult -"), QStringLiteral("open ConsultWait -")};
        QTest::newRow("consult offline")
            << 2 << false
            << QStringList{QStringLiteral(
                   "box 抱歉！检测到您没有与互联网连接！不能使用该功能！\r\n请检查你的网络设置！|"
                   "与互联网通讯失败！|warning|ok")};
        QTest::newRow("more") << 3 << true
                              << QStringList{
                                     QStringLiteral("box 更多功能正在完善中！敬请期待！|温馨提示！|none|ok")};
    }

    void toolbar()
    {
        QFETCH(int, index);
        QFETCH(bool, online);
        QFETCH(QStringList, want);
        online_ = online;
        QToolBar* bar = main_toolbar();
        QTest::mouseClick(bar->widgetForAction(bar->actions()[index]), Qt::LeftButton);
        QCOMPARE(effects(), want);
        main_->on_main_toolbar_click(index);
        QCOMPARE(effects(), want);
    }

    void toolbar_reagent_pops_up_the_title_submenu()
    {
        QToolBar* bar = main_toolbar();
        QMenu* submenu = title_item(QStringLiteral("菜单/通用查询/试剂查询"))->menu();
        QVERIFY(submenu);
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions()[0]));
        QCOMPARE(button->menu(), submenu);

        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
        QTRY_VERIFY(submenu->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), submenu);
        QCOMPARE(submenu->actions().size(), 3);
        // Its items are the title-bar items with their handlers.
        submenu->actions()[0]->trigger();
        submenu->hide();
        QCOMPARE(effects(), QStringList{QStringLiteral("open Reagent -")});

        main_->on_main_toolbar_click(4);
        main_->on_main_toolbar_click(-1);
        QCOMPARE(effects(), QStringList());
    }

    void tray()
    {
        main_->add_tray_icon();
        QVERIFY(tray_icon());
        QVERIFY(!tray_icon()->contextMenu()); // the handler alone shows the menu
        QCOMPARE(tray_action_number(QSystemTrayIcon::Context), MainWindow::kTrayMenuAction);
        QCOMPARE(tray_action_number(QSystemTrayIcon::Trigger), 1);
        QCOMPARE(tray_action_number(QSystemTrayIcon::DoubleClick), 2);
        QCOMPARE(tray_action_number(QSystemTrayIcon::MiddleClick), 4);
        QCOMPARE(tray_action_number(QSystemTrayIcon::Unknown), 0);
        QMenu* menu = tray_menu();
        for (int action = 0; action <= 5; ++action) {
            main_->on_main_tray_icon(action);
            QCOMPARE(menu->isVisible(), action == MainWindow::kTrayMenuAction);
            menu->hide();
        }
        // The tray's own activation reaches the handler.
        Q_EMIT tray_icon()->activated(QSystemTrayIcon::Context);
        QVERIFY(menu->isVisible());
        menu->hide();
        Q_EMIT tray_icon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!menu->isVisible());
        main_->remove_tray_icon();
        QVERIFY(!tray_icon());
    }

    void always_on_top_twice()
    {
        QAction* item = action_named(QStringLiteral("总在最前"));
        main_->set_always_on_top(true); // as start-up leaves it
        item->setChecked(true);
        item->trigger();
        QVERIFY(!item->isChecked());
        QVERIFY(!(main_->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(main_->isVisible());
        item->trigger();
        QVERIFY(item->isChecked());
        QVERIFY(main_->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(main_->isVisible());

        // The check mark decides, not the window's state.
        item->setChecked(false);
        main_->on_main_menu_always_on_top_select();
        QVERIFY(item->isChecked());
        QVERIFY(main_->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(effects(), QStringList());
    }

    void about_window_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("opened");
        QTest::newRow("site") << QStringLiteral("http://www.yanheng.example/")
                              << QStringLiteral("http://www.yanheng.example/")
                              << QStringLiteral("http://www.yanheng.example/");
        QTest::newRow("without scheme")
            << QStringLiteral("www.yanheng.example") << QStringLiteral("www.yanheng.example")
            << QStringLiteral("http://www.yanheng.example");
        QTest::newRow("missing") << QString() << QString() << QString();
        // Only http and https addresses are offered; one without a scheme is a web address.
        QTest::newRow("a path") << QStringLiteral("/some/path") << QString() << QString();
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString() << QString();
        QTest::newRow("ftp.x") << QStringLiteral("ftp.x") << QStringLiteral("ftp.x")
                               << QStringLiteral("http://ftp.x");
    }

    void about_window()
    {
        QFETCH(QString, setting);
        QFETCH(QString, caption);
        QFETCH(QString, opened);
        folder_->write_service(setting.isEmpty() ? QString() : QStringLiteral("maker_site_url=") + setting);
        testsupport::UrlRecorder recorder(
            {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("ftp")});

        action_named(QStringLiteral("关于本程序"))->trigger();
        action_named(QStringLiteral("关于本程序"))->trigger(); // at most one about window
        QList<AboutWindow*> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* a = qobject_cast<AboutWindow*>(w); a && a->isVisible())
                windows << a;
        QCOMPARE(windows.size(), 1);
        AboutWindow* about = windows.first();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QCOMPARE(about->windowTitle(), QStringLiteral("关于程序"));
        QCOMPARE(about->size(), QSize(358, 150));
        QVERIFY(!about->parentWidget());
        QLabel* const label_1 = control<QLabel>(about, QStringLiteral("标签1"));
        QLabel* const label_2 = control<QLabel>(about, QStringLiteral("标签2"));
        QLabel* const link_1 = control<QLabel>(about, QStringLiteral("超级链接框1"));
        QLabel* const link_2 = control<QLabel>(about, QStringLiteral("超级链接框2"));
        QCOMPARE(label_2->text(), QStringLiteral("当前版本：V1.0"));
        QCOMPARE(link_1->geometry(), QRect(88, 57, 168, 24));
        QCOMPARE(link_2->geometry(), QRect(89, 94, 80, 24));
        QVERIFY(label_1->text().contains(QStringLiteral("砚衡")));

        QTextDocument doc;
        doc.setHtml(link_1->text());
        QCOMPARE(doc.toPlainText(), caption);
        doc.setHtml(link_2->text());
        QCOMPARE(doc.toPlainText(), QStringLiteral("软件更新"));

        QTest::mouseClick(link_1, Qt::LeftButton, {}, QPoint(20, 12));
        QTest::mouseClick(link_2, Qt::LeftButton, {}, QPoint(20, 12));
        QCoreApplication::processEvents();
        QCOMPARE(recorder.opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});

        recorder.stop();
        QCOMPARE(effects(), QStringList());
    }
};

// Windows, menus and the tray icon need a QApplication, which this macro creates before running
// the tests.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
