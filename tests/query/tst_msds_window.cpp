// The MSDS window and the query frame it is built on, against the test server: the search-start
// rule, the final count, the name order and the keyword escaping, a busy window, the Enter key, the
// placeholder, the row menu, the document link, the buttons and the banner, and the news ticker.
#include "db.h"
#include "dialogs.h"
#include "gbk.h"
#include "list_view.h"
#include "msds_window.h"
#include "query_test_util.h"
#include "query_windows.h"
#include "url_recorder.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTabWidget>
#include <QUrl>

using namespace querytest;

namespace {
// Every document of the fixture in ascending name order (the server's collation), as names.
const QStringList all_names = {
    QStringLiteral("100% 乙酸 MSDS"),    QStringLiteral("Acetone safety data sheet"),
    QStringLiteral("O'Brien 试剂 MSDS"), QStringLiteral("Zinc chloride MSDS"),
    QStringLiteral("苯酚 MSDS"),         QStringLiteral("丙酮 MSDS"),
    QStringLiteral("錦綸纤维 MSDS"),     QStringLiteral("盐酸 MSDS"),
    QStringLiteral("乙醇 MSDS"),
};
} // namespace

// The cases share one window through w_: ensure_open() is called before each use of it, and cases
// that need a fresh window destroy the old one first. Qt Test runs the slots in the order they are
// declared. Search results are read back from the list control, document and news links from
// browser_, and the banner's address from urls_.
class TestMsdsWindow : public QObject
{
    Q_OBJECT
    testsupport::TestDb db_;
    // Holds the service settings the program reads. banner_opens_only_web_addresses() rewrites
    // them while the window is open and puts them back.
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    // Its path is given to the program as the browser setting, so a document or news link that
    // gets opened ends up as one line in its log.
    testsupport::RecordingBrowser browser_;
    testsupport::UrlRecorder urls_;
    // Filled by the window factories registered in initTestCase(), in the order the program asks
    // for the windows. Cases clear it before the clicks they check.
    QStringList opened_windows_;
    // A QPointer turns null by itself when the window is deleted, which
    // close_while_idle_keeps_the_status() relies on.
    QPointer<MsdsQueryWindow> w_;

    // The controls are looked up by name on each call instead of being kept, so these helpers
    // follow w_ to a new window after a reopening. They need an open window.
    ListView* list() const { return control<ListView>(w_, "超级列表框_MSDS显示"); }
    QLineEdit* box() const { return control<QLineEdit>(w_, "编辑框_文档名称"); }
    QString status() const { return control<QLabel>(w_, "标签7")->text(); }
    QString news_label() const { return control<QLabel>(w_, "标签6")->text(); }

    QStringList list_names() const
    {
        // Column 1 holds the document name as GBK bytes, so it is decoded before it can be
        // compared with the Unicode names of the test tables.
        QStringList names;
        for (int r = 0; r < list()->row_count(); ++r)
            names << gbk_to_unicode(list()->cell_text(r, 1));
        return names;
    }

    // Types the keyword and presses 查找; waits for the worker to end when one started.
    void search(const QString& keyword)
    {
        search_in(box(), control<QPushButton>(w_, "按钮_名称查找"), keyword, msds_state);
    }

    // The qualification is required: inside the class the plain name finds this member, which
    // hides the function of the same name in querytest.
    void ensure_open() { querytest::ensure_open(w_, WindowId::Msds); }

    // Replaces the whole news table; an empty list leaves it empty. Each link is built from its
    // title, so a test can work out the expected link from the headline. Titles go into the SQL as
    // they are and must not contain a single quote.
    void set_news(const QStringList& titles)
    {
        QString sql = QStringLiteral("DELETE FROM news;");
        for (const QString& t : titles)
            sql +=
                QStringLiteral("INSERT INTO news (标题, 链接) VALUES ('%1', 'http://news.test/%1');").arg(t);
        QVERIFY(testsupport::admin_sql(sql, db_.database));
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = testsupport::make_database("query_msds");
        QVERIFY(start_query_program(folder_, db_,
                                    QStringLiteral("maker_site_url=http://maker.test/home\nbrowser=") +
                                        browser_.path()));
        // These three factories only log their name and return null, so a button's effect can be
        // checked without building the real chat and consult windows.
        register_window(WindowId::WebChat, [this](QWidget*) {
            opened_windows_ << QStringLiteral("在线客服");
            return nullptr;
        });
        register_window(WindowId::ConsultWait, [this](QWidget*) {
            opened_windows_ << QStringLiteral("更新客服列表");
            return nullptr;
        });
        register_window(WindowId::Consult, [this](QWidget*) {
            opened_windows_ << QStringLiteral("在线质询");
            return nullptr;
        });
        urls_.listen({QStringLiteral("http"), QStringLiteral("https")});
        // Message boxes are answered at once with a default answer, so no case blocks on one; the
        // calls are read back through dialogs_calls().
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
    }

    void cleanupTestCase()
    {
        // The window goes first, while the address recorder and the dialog script are still in
        // place for whatever closing it may trigger.
        close_and_destroy(w_);
        urls_.stop();
        dialogs_unscript();
    }

    void opens_ready_with_placeholder_and_no_focus_in_the_box()
    {
        ensure_open();
        QVERIFY(QTest::qWaitForWindowExposed(w_));
        QCOMPARE(msds_state.ready.load(), 1);
        QCOMPARE(w_->windowTitle(), QStringLiteral("MSDS文档查询"));
        QCOMPARE(w_->size(), QSize(800, 574));
        QCOMPARE(status(), QStringLiteral(" 准备就绪"));
        QCOMPARE(box()->text(), QStringLiteral(" 请输入要查找的关键字！"));
        QVERIFY(!box()->hasFocus());
        // hasFocus() is also false when the window is merely not active. focusWidget() names the
        // child that would get the focus on activation, so this check holds in both situations.
        QVERIFY(w_->focusWidget() != box());
        QCOMPARE(list()->column_count(), 2);
        QCOMPARE(list()->column_title(1), unicode_to_gbk(QStringLiteral("文档名称↑")));
        // Column 0 carries the document number, which later cases read from the list although the
        // user doesn't see it.
        QVERIFY(list()->isColumnHidden(0));
        QCOMPARE(control<QTabWidget>(w_, "高级选择夹_试剂操作")->currentIndex(), 0);
        QVERIFY(!control<QLabel>(w_, "标签5")->isVisible());
    }

    // The two flags give three outcomes: a message and no worker, a worker that leaves the list
    // alone, or a real search. In the first two, names is the full list that was there before.
    void search_start_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("message");   // " 请输入要查找的关键字！" shown, nothing started
        QTest::addColumn<bool>("statement"); // the list was searched anew
        QTest::addColumn<QStringList>("names");

        QTest::newRow("placeholder") << QStringLiteral(" 请输入要查找的关键字！") << true << false
                                     << all_names;
        QTest::newRow("empty box") << QString() << true << false << all_names;
        // Three blanks are neither the placeholder nor an empty text, so no message comes and a
        // worker does start, but it leaves the list as it was.
        QTest::newRow("blanks only") << QStringLiteral("   ") << false << false << all_names;
        QTest::newRow("percent lists every document in name order")
            << QStringLiteral("%") << false << true << all_names;
        QTest::newRow("quote as typed")
            << QStringLiteral("O'Brien") << false << true << QStringList{QStringLiteral("O'Brien 试剂 MSDS")};
        // In GBK the second byte of a character can be 0x5C, the code of a backslash. Escaping
        // that works byte by byte would split such a character and change the keyword.
        QTest::newRow("GBK trail byte 0x5C")
            << QStringLiteral("錦綸") << false << true << QStringList{QStringLiteral("錦綸纤维 MSDS")};
        // The name reads "100% 乙酸 MSDS", with a blank between the percent sign and 乙. Taken
        // literally, 0%乙 does not occur in it; as a wildcard the sign covers the "% " in between,
        // and the row is found.
        QTest::newRow("literal percent sign keeps its LIKE meaning")
            << QStringLiteral("0%乙") << false << true << QStringList{QStringLiteral("100% 乙酸 MSDS")};
        QTest::newRow("untrimmed keyword") << QStringLiteral(" sheet") << false << true
                                           << QStringList{QStringLiteral("Acetone safety data sheet")};
        QTest::newRow("no match counts 0")
            << QStringLiteral("不存在的文档") << false << true << QStringList{};
    }

    void search_start()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, message);
        QFETCH(bool, statement);
        QFETCH(QStringList, names);
        ensure_open();
        search(QStringLiteral("%")); // every case starts from the full list
        QCOMPARE(list_names(), all_names);
        // Taken after the full search, so this is the finished text with a count of 9. The message
        // cases must leave exactly this text standing.
        const QString before = status();
        dialogs_clear_calls();
        // The hook counts workers over the whole run, so only the difference from this value says
        // whether the keyword under test started one.
        const int started = query_test_hooks::workers_started;

        search(keyword);

        const std::vector<DialogCall> calls = dialogs_calls();
        QCOMPARE(calls.size(), size_t(message ? 1 : 0));
        if (message) {
            QCOMPARE(calls[0].text, QStringLiteral(" 请输入要查找的关键字！"));
            QCOMPARE(calls[0].title, QStringLiteral("温馨提示"));
            QCOMPARE(calls[0].icon, DialogIcon::None);
            QCOMPARE(query_test_hooks::workers_started, started);
            QCOMPARE(status(), before);
        } else if (!statement) {
            QCOMPARE(query_test_hooks::workers_started, started + 1);
            // The worker for blanks has ended, as the ready check below confirms, yet the label
            // still shows the text set at the start of the search.
            QCOMPARE(status(), QStringLiteral(" 查找数据中..请耐心等候！"));
        } else {
            QCOMPARE(status(), QStringLiteral(" 查找完毕！ 共找到相关数据%1条").arg(names.size()));
        }
        // Checked for all three outcomes: for a message or blanks it proves that the old rows were
        // not cleared.
        QCOMPARE(list_names(), names);
        QCOMPARE(msds_state.ready.load(), 1);
        QCOMPARE(msds_state.cancel.load(), 0);
        if (statement && !names.isEmpty()) {
            QCOMPARE(msds_state.search_field, unicode_to_gbk(QStringLiteral("文档名称")));
            for (int r = 0; r < list()->row_count(); ++r) {
                QCOMPARE(list()->cell_image(r, 1), 0);
                // toInt() gives 0 for text that is not a number, so this rejects an empty or
                // garbled number as well as a zero.
                QVERIFY(list()->cell_text(r, 0).toInt() > 0);
            }
        }
    }

    // Rows are sorted by name, so the number has to travel with its row and can't be derived from
    // the position: 丙酮 MSDS is the fifth of the eight matches here but carries number 1.
    void rows_keep_their_document_number()
    {
        ensure_open();
        search(QStringLiteral("MSDS"));
        for (int r = 0; r < list()->row_count(); ++r) {
            const QString name = gbk_to_unicode(list()->cell_text(r, 1));
            if (name == QStringLiteral("丙酮 MSDS"))
                QCOMPARE(list()->cell_text(r, 0), QByteArray("1"));
            if (name == QStringLiteral("錦綸纤维 MSDS"))
                QCOMPARE(list()->cell_text(r, 0), QByteArray("6"));
        }
    }

    void busy_window_drops_search_and_enter()
    {
        ensure_open();
        search(QStringLiteral("%"));
        const int started = query_test_hooks::workers_started;
        {
            // Stops the worker at row 2 until release() is called, which keeps the window busy for
            // as long as the checks in this block need.
            RowGate gate(2, false);
            box()->setText(QStringLiteral("MSDS"));
            // Enter held down: the first key-down starts the search, the repeated ones find it busy.
            QKeyEvent first(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            // Sent straight to the box, so the key arrives whether or not the box has the focus.
            QApplication::sendEvent(box(), &first);
            QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 30000);
            for (int i = 0; i < 5; ++i) {
                QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
                QApplication::sendEvent(box(), &again);
            }
            // The keypad's Enter has its own key code, Key_Enter instead of Key_Return, and must
            // be dropped by a busy window too.
            QKeyEvent keypad(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
            QApplication::sendEvent(box(), &keypad);
            // The button while busy: only the switch back to the list happens.
            control<QTabWidget>(w_, "高级选择夹_试剂操作")->setCurrentIndex(1);
            dialogs_clear_calls();
            QTest::mouseClick(control<QPushButton>(w_, "按钮_名称查找"), Qt::LeftButton);
            QCOMPARE(control<QTabWidget>(w_, "高级选择夹_试剂操作")->currentIndex(), 0);
            QCOMPARE(dialogs_calls().size(), size_t(0));
            // One worker for the first key-down, none for the five repeats, the keypad key or the
            // click.
            QCOMPARE(query_test_hooks::workers_started, started + 1);
            QCOMPARE(msds_state.ready.load(), 0);
            // The ticker, the row menu and the buttons stay usable.
            frame_of(w_)->news()->tick();
            opened_windows_.clear();
            QTest::mouseClick(control<QPushButton>(w_, "按钮1"), Qt::LeftButton);
            QCOMPARE(opened_windows_, QStringList{QStringLiteral("在线客服")});
            gate.release();
        }
        // Eight of the nine names contain MSDS; only "Acetone safety data sheet" does not. The
        // dropped requests must not have changed this result.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral(" 查找完毕！ 共找到相关数据8条"), 30000);
        QCOMPARE(query_test_hooks::workers_started, started + 1);
        // Other keys do nothing.
        box()->setText(QStringLiteral("%"));
        QTest::keyClick(box(), Qt::Key_A);
        QCOMPARE(query_test_hooks::workers_started, started + 1);
        QCOMPARE(box()->text(), QStringLiteral("%a"));
    }

    void placeholder_focus_rules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focus_in");
        QTest::addColumn<QString>("after");
        QTest::newRow("focus on the placeholder empties the box")
            << QStringLiteral(" 请输入要查找的关键字！") << true << QString();
        QTest::newRow("leaving an empty box puts it back")
            << QString() << false << QStringLiteral(" 请输入要查找的关键字！");
        QTest::newRow("leaving two blanks keeps them")
            << QStringLiteral("  ") << false << QStringLiteral("  ");
        // The placeholder begins with a blank and is compared with it, so the same words without
        // the blank count as a keyword and survive the focus.
        QTest::newRow("the placeholder without its blank is text")
            << QStringLiteral("请输入要查找的关键字！") << true << QStringLiteral("请输入要查找的关键字！");
        QTest::newRow("a keyword stays on focus") << QStringLiteral("苯酚") << true << QStringLiteral("苯酚");
        QTest::newRow("a keyword stays on leaving")
            << QStringLiteral("苯酚") << false << QStringLiteral("苯酚");
    }

    void placeholder_focus_rules()
    {
        QFETCH(QString, text);
        QFETCH(bool, focus_in);
        QFETCH(QString, after);
        ensure_open();
        box()->setText(text);
        // The focus event is made by hand, so the rule is tested without an active window and
        // without moving the real focus.
        QFocusEvent e(focus_in ? QEvent::FocusIn : QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(box(), &e);
        QCOMPARE(box()->text(), after);
    }

    void context_menu_of_an_empty_box_keeps_it_empty()
    {
        ensure_open();
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_));
        // The focus is parked on the list first, because setFocus() on a box that already has it
        // would send no focus-in event and the placeholder would stay.
        list()->setFocus(Qt::MouseFocusReason);
        box()->setText(QStringLiteral(" 请输入要查找的关键字！"));
        box()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(box()->hasFocus());
        QCOMPARE(box()->text(), QString()); // the placeholder went on focus
        QMenu menu;
        menu.addAction(QStringLiteral("x"));
        // Opening a popup sends the box a focus-out event although the user has not left it. If
        // that counted as leaving, the placeholder would come back into the empty box under the
        // menu.
        menu.popup(box()->mapToGlobal(QPoint(4, 4)));
        QTRY_VERIFY(menu.isVisible());
        QCOMPARE(box()->text(), QString());
        menu.hide();
        QTRY_VERIFY(box()->hasFocus());
        QCOMPARE(box()->text(), QString());
        // Leaving for real puts the placeholder back.
        list()->setFocus(Qt::MouseFocusReason);
        QCOMPARE(box()->text(), QStringLiteral(" 请输入要查找的关键字！"));
    }

    void row_menu_only_on_a_current_row()
    {
        ensure_open();
        search(QStringLiteral("%"));
        QMenu* menu = frame_of(w_)->row_menu().menu;
        QCOMPARE(menu->title(), QStringLiteral("试剂操作"));
        list()->set_current_row(-1);
        QContextMenuEvent none(QContextMenuEvent::Mouse, QPoint(5, 5), QCursor::pos());
        QApplication::sendEvent(list()->viewport(), &none);
        QVERIFY(!menu->isVisible());

        list()->set_current_row(3);
        QCOMPARE(list()->current_row(), 3);
        // Same position as the event before, so the current row alone makes the difference between
        // menu and no menu.
        QContextMenuEvent on_row(QContextMenuEvent::Mouse, QPoint(5, 5), QCursor::pos());
        QApplication::sendEvent(list()->viewport(), &on_row);
        QTRY_VERIFY(menu->isVisible());
        // The menu may hold hidden actions, so only the visible ones are collected; in this window
        // that must be the details entry alone.
        QStringList visible;
        for (QAction* a : menu->actions())
            if (a->isVisible())
                visible << a->text();
        QCOMPARE(visible, QStringList{QStringLiteral("详细信息")});
        menu->hide();
    }

    void document_link()
    {
        ensure_open();
        search(QStringLiteral("%"));
        browser_.clear();
        // Looks the row up by name at each use, so the case does not depend on where the sort
        // order puts a document.
        auto row_of = [this](const QString& name) { return int(list_names().indexOf(name)); };

        list()->set_current_row(-1);
        Q_EMIT list()->double_clicked(); // no current row: nothing opens
        QTest::mouseClick(control<QPushButton>(w_, "按钮_查看信息"), Qt::LeftButton);

        // Each browser start is waited for, so the log keeps the order of the opens.
        list()->set_current_row(row_of(QStringLiteral("丙酮 MSDS")));
        Q_EMIT list()->double_clicked();
        QTRY_COMPARE_WITH_TIMEOUT(browser_.lines().size(), qsizetype(1), 10000);
        list()->set_current_row(row_of(QStringLiteral("錦綸纤维 MSDS")));
        frame_of(w_)->row_menu().details->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(browser_.lines().size(), qsizetype(2), 10000);
        list()->set_current_row(row_of(QStringLiteral("苯酚 MSDS")));
        control<QTabWidget>(w_, "高级选择夹_试剂操作")->setCurrentIndex(1);
        QTest::mouseClick(control<QPushButton>(w_, "按钮_查看信息"), Qt::LeftButton);
        // The links end in the document numbers 1, 6 and 4, one for each way of opening: double
        // click, row menu and button. The exact comparison also proves that the two attempts
        // without a current row started nothing.
        const QStringList expected{QStringLiteral("http://msds.test/doc/1"),
                                   QStringLiteral("http://msds.test/doc/6"),
                                   QStringLiteral("http://msds.test/doc/4")};
        QTRY_COMPARE_WITH_TIMEOUT(browser_.lines(), expected, 10000);

        // 返回搜索列表 goes back to the list; a second press changes nothing.
        QTest::mouseClick(control<QPushButton>(w_, "按钮2"), Qt::LeftButton);
        QCOMPARE(control<QTabWidget>(w_, "高级选择夹_试剂操作")->currentIndex(), 0);
        QTest::mouseClick(control<QPushButton>(w_, "按钮2"), Qt::LeftButton);
        QCOMPARE(control<QTabWidget>(w_, "高级选择夹_试剂操作")->currentIndex(), 0);
    }

    void banner_and_buttons()
    {
        ensure_open();
        urls_.opened.clear();
        // A press without a release is enough: the banner reacts to the button going down.
        QTest::mousePress(control<QLabel>(w_, "图片框1"), Qt::LeftButton);
        QCOMPARE(urls_.opened, QList<QUrl>{QUrl(QStringLiteral("http://maker.test/home"))});
        opened_windows_.clear();
        QTest::mouseClick(control<QPushButton>(w_, "按钮3"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(w_, "按钮1"), Qt::LeftButton);
        // 按钮3 asks for two windows, first the waiting one and then the consult window; 按钮1 adds
        // the chat. The list checks this order as well.
        QCOMPARE(opened_windows_, (QStringList{QStringLiteral("更新客服列表"), QStringLiteral("在线质询"),
                                               QStringLiteral("在线客服")}));
    }

    void banner_opens_only_web_addresses_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QList<QUrl>>("opened");
        QTest::newRow("a path") << QStringLiteral("/some/path") << QList<QUrl>{};
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QList<QUrl>{};
        QTest::newRow("ftp") << QStringLiteral("ftp://maker.test/") << QList<QUrl>{};
        QTest::newRow("ftp.x, a host")
            << QStringLiteral("ftp.x") << QList<QUrl>{QUrl(QStringLiteral("http://ftp.x"))};
    }

    // The banner opens an http or https address only; one without a scheme is a web address.
    void banner_opens_only_web_addresses()
    {
        QFETCH(QString, site);
        QFETCH(QList<QUrl>, opened);
        ensure_open();
        // Catches file and ftp addresses for the length of this case, so one that was opened by
        // mistake would show up in the comparison instead of going unnoticed.
        testsupport::UrlRecorder others({QStringLiteral("file"), QStringLiteral("ftp")});
        folder_->write_service(QStringLiteral("maker_site_url=") + site + QStringLiteral("\nbrowser=") +
                               browser_.path());
        urls_.opened.clear();
        QTest::mousePress(control<QLabel>(w_, "图片框1"), Qt::LeftButton);
        QCoreApplication::processEvents();
        // The usual settings go back before the comparison, because a failing QCOMPARE returns at
        // once and would leave the odd address to the later cases.
        folder_->write_service(QStringLiteral("maker_site_url=http://maker.test/home\nbrowser=") +
                               browser_.path());
        QCOMPARE(urls_.opened + others.opened, opened);
    }

    void close_while_idle_keeps_the_status()
    {
        ensure_open();
        search(QStringLiteral("苯酚"));
        const QString shown = status();
        // A second pointer to the same window: both must turn null, which shows that the window
        // was really deleted and not just hidden.
        QPointer<MsdsQueryWindow> w = w_;
        QVERIFY(w->close());
        // The window still exists here, since it is deleted only when the event loop runs again,
        // so its label can be read after the close.
        QCOMPARE(control<QLabel>(w, "标签7")->text(), shown);
        QTRY_VERIFY(!w);
        QVERIFY(!w_);
        // Opening again gives a new window that is ready at once.
        ensure_open();
        QCOMPARE(msds_state.ready.load(), 1);
        QCOMPARE(list()->row_count(), 0);
    }

    void news_order_data()
    {
        QTest::addColumn<QStringList>("first"); // table at the first opening
        QTest::addColumn<int>("ticks1");
        QTest::addColumn<QStringList>("second"); // table at the reopening; empty list: no reopening
        QTest::addColumn<int>("ticks2");
        QTest::addColumn<QStringList>("shown"); // headlines at creation and after each tick

        const QStringList abc{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
        QTest::newRow("three rows rotate from the last")
            << abc << 5 << QStringList{} << 0
            << QStringList{QStringLiteral("丙"), QStringLiteral("乙"), QStringLiteral("甲"),
                           QStringLiteral("丙"), QStringLiteral("乙"), QStringLiteral("甲")};
        QTest::newRow("one row") << QStringList{QStringLiteral("甲")} << 2 << QStringList{} << 0
                                 << QStringList{QStringLiteral("甲"), QStringLiteral("甲"),
                                                QStringLiteral("甲")};
        // An opening shows the last row whatever the position is, but the ticks go on from the
        // stored one. The first tick moves it to 1 (乙); after the reopening shows 丙, the next
        // ticks reach 2 (甲) and wrap to 0 (丙).
        QTest::newRow("reopening carries the position")
            << abc << 1 << abc << 2
            << QStringList{QStringLiteral("丙"), QStringLiteral("乙"), QStringLiteral("丙"),
                           QStringLiteral("甲"), QStringLiteral("丙")};
        // Three ticks bring the position to 3. With only two rows left, the next tick makes it 4,
        // which is past the end, so it falls back to 0 and shows 乙 again; the tick after that
        // gives 1 and 甲.
        QTest::newRow("table lost rows")
            << QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                           QStringLiteral("丁"), QStringLiteral("戊")}
            << 3 << QStringList{QStringLiteral("甲"), QStringLiteral("乙")} << 2
            << QStringList{QStringLiteral("戊"), QStringLiteral("丁"), QStringLiteral("丙"),
                           QStringLiteral("乙"), QStringLiteral("乙"), QStringLiteral("乙"),
                           QStringLiteral("甲")};
        QTest::newRow("empty title") << QStringList{QString()} << 1 << QStringList{} << 0
                                     << QStringList{QString(), QString()};
        const QString markup = QStringLiteral("<b>新品</b> &lt;上市&gt;");
        QTest::newRow("a headline that looks like markup shows as stored")
            << QStringList{markup, QStringLiteral("乙")} << 1 << QStringList{} << 0
            << QStringList{QStringLiteral("乙"), markup};
    }

    void news_order()
    {
        QFETCH(QStringList, first);
        QFETCH(int, ticks1);
        QFETCH(QStringList, second);
        QFETCH(int, ticks2);
        QFETCH(QStringList, shown);
        close_and_destroy(w_);
        // The position lives in msds_state and outlives the window, so it is reset while no window
        // is open; otherwise the previous case would shift the rotation.
        msds_state.news_pos = 0;
        browser_.clear();
        QStringList seen;
        QStringList expected_clicks;
        auto look = [&] {
            const QString label = news_label();
            QVERIFY(label.startsWith(QStringLiteral("官方新闻：")));
            QCOMPARE(control<QLabel>(w_, "标签6")->textFormat(), Qt::PlainText); // a headline is never markup
            // The prefix 官方新闻： is five characters long, counting its full-width colon; the rest is
            // the headline.
            const QString title = label.mid(5);
            seen << title;
            // Headline and link must move together, or a click would open the link of a different
            // row.
            QCOMPARE(msds_state.news_link, unicode_to_gbk(QStringLiteral("http://news.test/") + title));
        };
        set_news(first);
        ensure_open();
        look();
        // A click before the first tick opens the last row's link.
        QTest::mousePress(control<QLabel>(w_, "标签6"), Qt::LeftButton);
        expected_clicks << QStringLiteral("http://news.test/") + first.last();
        for (int i = 0; i < ticks1; ++i) {
            // Ticks are made by calling the ticker directly, so the case doesn't wait for real
            // time to pass.
            frame_of(w_)->news()->tick();
            look();
        }
        if (!second.isEmpty()) {
            close_and_destroy(w_);
            // The table changes while the window is closed, so the reopened window meets the new
            // rows with the old position.
            set_news(second);
            ensure_open();
            look();
            for (int i = 0; i < ticks2; ++i) {
                frame_of(w_)->news()->tick();
                look();
            }
        }
        QCOMPARE(seen, shown);
        if (!first.last().isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(browser_.lines(), expected_clicks, 10000);
        set_news({});
    }

    void news_empty_table()
    {
        close_and_destroy(w_);
        set_news({});
        // A position other than 0 is set on purpose, so that the tick below has something to
        // reset.
        msds_state.news_pos = 1;
        ensure_open();
        QCOMPARE(news_label(), QStringLiteral("官方新闻："));
        // A tick still moves the position on, and past the end of no rows that is 0.
        frame_of(w_)->news()->tick();
        QCOMPARE(news_label(), QStringLiteral("官方新闻："));
        QCOMPARE(msds_state.news_pos, 0);
        browser_.clear();
        QTest::mousePress(control<QLabel>(w_, "标签6"), Qt::LeftButton);
        // Reopened with rows, the ticker goes on from position 0; a click with a headline proves
        // that the first one started nothing.
        close_and_destroy(w_);
        set_news({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        ensure_open();
        QCOMPARE(news_label(), QStringLiteral("官方新闻：丙"));
        frame_of(w_)->news()->tick();
        QCOMPARE(news_label(), QStringLiteral("官方新闻：乙"));
        QTest::mousePress(control<QLabel>(w_, "标签6"), Qt::LeftButton);
        // Exactly one line is expected, for 乙. A line from the earlier click on the empty ticker
        // would make the comparison fail.
        QTRY_COMPARE_WITH_TIMEOUT(browser_.lines(), QStringList{QStringLiteral("http://news.test/乙")},
                                  10000);
        set_news({});
    }
};

// Supplies main() with the application object that the widgets need, and runs the slots of the
// class.
QTEST_MAIN(TestMsdsWindow)
#include "tst_msds_window.moc"
