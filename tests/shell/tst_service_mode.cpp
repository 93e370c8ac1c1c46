// The customer-service mode: the passphrase asked for and checked against table `password`, the
// messages, the caption and check mark of the main window, and the mode's change notification.
#include "db.h"
#include "dialogs.h"
#include "instrument_window.h"
#include "main_window.h"
#include "msds_window.h"
#include "query_frame.h"
#include "query_windows.h"
#include "reagent_window.h"
#include "service_mode.h"
#include "test_support.h"
#include "window_controls.h"
#include "window_registry.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
// The tests compare both captions with windowTitle() as whole strings, so a change to the window's
// title text has to be repeated here.
const QString kCaption = u"砚衡小助手-仪器及试剂查询专家"_s;
const QString kServiceCaption = u"砚衡小助手-仪器及试剂查询专家(客服模式)"_s;
const QString kRefused = u"对不起！您输入的客服口令有误！"_s;
} // namespace

// Drives the mode through the menu item of a real MainWindow, with scripted answers in place of
// the user's and a database made for this class. The window, the connection, table `password`, the
// global service_mode and followed_ are shared by all tests. cleanup() therefore signs off after
// each one, and a test that compares followed_ clears it first, because earlier switches have
// appended to it.
class TestServiceMode : public QObject
{
    Q_OBJECT

    testsupport::TestDb db_;
    std::unique_ptr<MainWindow> main_;
    std::vector<bool> followed_; // what the change notification reported, in order

    QAction* service_mode_item() const { return testsupport::control<QAction>(main_.get(), u"客服模式"_s); }

    // Chooses "客服模式" as the user does; `typed` answers the input box (nothing: Cancel), `ok`
    // answers a question.
    std::vector<DialogCall> choose(const std::optional<QString>& typed, bool ok = true)
    {
        // The reply depends on the kind of dialog. With the mode off, the input box receives
        // `typed` and the message after it receives `ok`; with the mode on, only the question
        // appears and `typed` goes unused. An empty QString is still an accepted input; only
        // nullopt cancels.
        dialogs_script([typed, ok](const DialogCall& call) {
            if (call.kind == DialogCall::Input)
                return typed ? DialogAnswer{true, *typed} : DialogAnswer{false, {}};
            return DialogAnswer{ok, {}};
        });
        service_mode_item()->trigger();
        // Read as soon as trigger() returns, so the tests rely on the handler having shown all its
        // dialogs by then.
        const std::vector<DialogCall> calls = dialogs_calls();
        dialogs_unscript();
        return calls;
    }

    void set_passphrase(QString value)
    {
        // Backslash and quote are special inside a MySQL string literal, so both are doubled: a
        // value with one backslash is sent with two and stored with one. The DELETE before the
        // INSERT leaves exactly one row.
        value.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"''"_s);
        QVERIFY(testsupport::admin_sql(u"DELETE FROM password; INSERT INTO password (客服口令) VALUES ('"_s +
                                           value + u"');"_s,
                                       db_.database));
    }

    // Expects the mode to be off: with it on, the same menu choice would be answered with OK and
    // sign off. The passphrase is stored anew because an earlier test may have left another one.
    void switch_on()
    {
        set_passphrase(u"Kefu-2026"_s);
        choose(u"Kefu-2026"_s);
        QCOMPARE(service_mode.load(), 1);
    }

    void switch_off()
    {
        // With the mode off, the same item would open the passphrase box, so it is chosen only
        // when there is something to switch off.
        if (service_mode.load() == 1)
            choose(std::nullopt, true);
        QCOMPARE(service_mode.load(), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = testsupport::make_database("service_mode");
        QVERIFY(db_open(db_.host, db_.user, db_.password, db_.database, db_.port));
        main_ = std::make_unique<MainWindow>();
        follow_service_mode(main_.get(), [this](bool on) { followed_.push_back(on); });
        register_query_windows();
    }

    // Runs after every test function and every data row, also after a failure, so a test may end
    // with the mode still on.
    void cleanup() { switch_off(); }

    void right_passphrase_switches_on()
    {
        set_passphrase(u"Kefu-2026"_s);
        followed_.clear();
        const std::vector<DialogCall> calls = choose(u"Kefu-2026"_s);
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls[0].kind, DialogCall::Input);
        QCOMPARE(calls[0].text, u"请输入客服口令！"_s);
        QCOMPARE(calls[0].title, u"温馨提示！"_s);
        QVERIFY(calls[0].masked);
        QCOMPARE(calls[1].text, u"已切换到客服模式！"_s);
        // This title has no exclamation mark, unlike the titles of the input box and the refusal.
        QCOMPARE(calls[1].title, u"温馨提示"_s);
        QCOMPARE(calls[1].icon, DialogIcon::None);
        QCOMPARE(calls[1].buttons, DialogButtons::Ok);
        QCOMPARE(service_mode.load(), 1);
        QVERIFY(service_mode_item()->isChecked());
        QCOMPARE(main_->windowTitle(), kServiceCaption);
        // Exactly one notification is expected; a repeated one or an additional false would fail
        // here.
        QCOMPARE(followed_, std::vector<bool>{true});
    }

    void wrong_passphrases_are_refused_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("other case") << u"Kefu-2026"_s << u"kefu-2026"_s;
        // Many MySQL collations ignore trailing blanks in an = comparison, so a check left to the
        // server's = could accept this row.
        QTest::newRow("trailing blank") << u"Kefu-2026"_s << u"Kefu-2026 "_s;
        QTest::newRow("leading blank") << u"Kefu-2026"_s << u" Kefu-2026"_s;
        QTest::newRow("empty") << u"Kefu-2026"_s << QString();
        // Equality is not enough: an empty input is refused even when the stored passphrase is
        // empty too.
        QTest::newRow("empty against empty") << QString() << QString();
        // The emoji has no GBK code. A conversion that puts ? in its place would produce a?b,
        // which is the stored value.
        QTest::newRow("not GBK against its lossy form") << u"a?b"_s << u"a\U0001F600b"_s;
        // Pasted unescaped into a WHERE clause, this text would make the condition true for any
        // row.
        QTest::newRow("quote") << u"Kefu-2026"_s << u"' OR '1'='1"_s;
    }

    void wrong_passphrases_are_refused()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        set_passphrase(stored);
        followed_.clear();
        const std::vector<DialogCall> calls = choose(typed);
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls[1].text, kRefused);
        QCOMPARE(calls[1].title, u"温馨提示！"_s);
        QCOMPARE(calls[1].icon, DialogIcon::None);
        QCOMPARE(service_mode.load(), 0);
        QVERIFY(!service_mode_item()->isChecked());
        QVERIFY(followed_.empty());
    }

    void gbk_passphrase_matches_byte_for_byte()
    {
        // The second byte of 錦 in GBK is 0x5C, the code of a backslash, and a real backslash
        // follows later. Escaping or comparing that mistakes one for the other would break the
        // match.
        set_passphrase(u"錦淺\\口令"_s);
        choose(u"錦淺\\口令"_s);
        QCOMPARE(service_mode.load(), 1);
    }

    void empty_table_refuses_everything()
    {
        QVERIFY(testsupport::admin_sql(u"DELETE FROM password;"_s, db_.database));
        // The empty input is tried as well, so that a missing row is not taken for an empty
        // passphrase.
        for (const QString& typed : {u"Kefu-2026"_s, QString()}) {
            const std::vector<DialogCall> calls = choose(typed);
            QCOMPARE(calls.back().text, kRefused);
            QCOMPARE(service_mode.load(), 0);
        }
    }

    void cancel_runs_no_statement()
    {
        // A worker holds the connection: a statement of the handler would wait for it.
        std::atomic<bool> holding{false};
        std::promise<void> release;
        std::thread holder([&holding, released = release.get_future()] {
            ResultSet rs = db_fetch_result(db_execute("select 1"_ba));
            holding = true;
            released.wait();
            db_free_result(rs);
        });
        // The handler may run only once the worker has its result; otherwise it could finish
        // before the connection is taken and the test would prove nothing.
        QTRY_VERIFY(holding.load());
        QElapsedTimer t;
        t.start();
        const std::vector<DialogCall> calls = choose(std::nullopt);
        // Measured before the release, so choose() has to return while the worker still holds the
        // connection. The release must in turn precede join(), because the worker waits for it.
        const qint64 took = t.elapsed();
        release.set_value();
        holder.join();
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].kind, DialogCall::Input);
        QVERIFY2(took < 5000, "the handler waited for the connection");
        QCOMPARE(service_mode.load(), 0);
    }

    void switching_off_asks_first()
    {
        switch_on();
        followed_.clear();
        std::vector<DialogCall> calls = choose(std::nullopt, false);
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].text, u"客户模式已开启！是否注销！"_s);
        QCOMPARE(calls[0].buttons, DialogButtons::OkCancel);
        QCOMPARE(calls[0].icon, DialogIcon::None);
        QCOMPARE(service_mode.load(), 1);
        // trigger() flips a checkable action before its handler runs, so after a declined question
        // the mark must have been set back.
        QVERIFY(service_mode_item()->isChecked());

        calls = choose(std::nullopt, true);
        QCOMPARE(calls.size(), size_t(1)); // no message after the sign-off
        QCOMPARE(service_mode.load(), 0);
        QVERIFY(!service_mode_item()->isChecked());
        QCOMPARE(main_->windowTitle(), kCaption);
        // Covers both choices since the clear: the declined question reported nothing and the
        // accepted one reported a single false.
        QCOMPARE(followed_, std::vector<bool>{false});
    }

    // "跳转到阿拉丁" in the row menus: the instrument and reagent windows follow the mode, also when
    // opened after the switch; the MSDS window never shows its item.
    void supplier_item_follows_the_mode()
    {
        // Gives nullopt when no window or one of another class comes back, so such a failure
        // cannot pass for "hidden". The frame is used only after a cast of w has succeeded, hence
        // never when w is null. For the MSDS window the item is searched by its text, and a
        // missing item counts as not shown.
        auto supplier_shown = [](WindowId id) -> std::optional<bool> {
            QWidget* w = open_window(id);
            const QueryFrame* frame = w ? w->findChild<QueryFrame*>() : nullptr;
            if (qobject_cast<InstrumentQueryWindow*>(w) || qobject_cast<ReagentQueryWindow*>(w))
                return frame->row_menu().supplier->isVisible();
            if (qobject_cast<MsdsQueryWindow*>(w)) {
                for (const QAction* a : frame->row_menu().menu->actions())
                    if (a->text() == u"跳转到阿拉丁"_s)
                        return a->isVisible();
                return false;
            }
            return std::nullopt;
        };
        // The QPointer turns null when the window is destroyed. Waiting for that ensures the next
        // open_window() cannot hand back the old window.
        auto close = [](WindowId id) {
            QPointer<QWidget> w = open_window(id);
            w->close();
            QTRY_VERIFY(!w);
        };
        QCOMPARE(supplier_shown(WindowId::Reagent), std::optional<bool>(false));
        QCOMPARE(supplier_shown(WindowId::Msds), std::optional<bool>(false));
        switch_on();
        QCOMPARE(supplier_shown(WindowId::Reagent), std::optional<bool>(true));    // open before the switch
        QCOMPARE(supplier_shown(WindowId::Instrument), std::optional<bool>(true)); // opened after it
        QCOMPARE(supplier_shown(WindowId::Msds), std::optional<bool>(false));
        switch_off();
        QCOMPARE(supplier_shown(WindowId::Reagent), std::optional<bool>(false));
        QCOMPARE(supplier_shown(WindowId::Instrument), std::optional<bool>(false));
        switch_on();
        close(WindowId::Reagent);
        QCOMPARE(supplier_shown(WindowId::Reagent), std::optional<bool>(true)); // reopened in the mode
        for (WindowId id : {WindowId::Reagent, WindowId::Instrument, WindowId::Msds})
            close(id);
    }

    void changed_passphrase_is_in_force_at_the_next_attempt()
    {
        // A successful sign-on with the old passphrase comes first, so that a value remembered
        // from it would show up as a wrong acceptance below.
        switch_on();
        switch_off();
        set_passphrase(u"Neu-2027"_s);
        QCOMPARE(choose(u"Kefu-2026"_s).back().text, kRefused);
        QCOMPARE(service_mode.load(), 0);
        choose(u"Neu-2027"_s);
        QCOMPARE(service_mode.load(), 1);
    }
};

QTEST_MAIN(TestServiceMode)
#include "tst_service_mode.moc"
