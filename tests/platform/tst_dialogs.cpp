// Message and input boxes with scripted answers, from the window thread and from a worker.
#include "dialogs.h"
#include "window_thread.h"

#include <QApplication>
#include <QTest>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

// Lets the enum be a column type of the data table and be read back with QFETCH.
Q_DECLARE_METATYPE(DialogIcon)
Q_DECLARE_METATYPE(DialogButtons)

namespace {
// What a box returned, as text: "ok"/"cancel" for a message box, the input or "none" for an input box.
struct Asked
{
    QString result;
    bool on_window_thread = false;
};
} // namespace

// Replaces the user with a script that answers each box, then checks both the returned value and
// the recorded calls. The script and the record are shared by all tests here, so each test removes
// its script when it is done.
class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scripted_box_data();
    void scripted_box();
    void calls_are_recorded_in_order();
    void default_script_answers_ok();
};

// Pairs what the scripted user does (answer_ok, answer_input) with the result the caller must see.
// For message boxes the input columns stay empty.
void TestDialogs::scripted_box_data()
{
    QTest::addColumn<bool>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<DialogIcon>("icon");
    QTest::addColumn<DialogButtons>("buttons");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<bool>("answer_ok");
    QTest::addColumn<QString>("answer_input");
    QTest::addColumn<QString>("result");

    struct Row
    {
        const char* tag;
        bool input;
        QString text, title;
        DialogIcon icon;
        DialogButtons buttons;
        bool masked, answer_ok;
        QString answer_input, result;
    };
    const Row rows[] = {
        {"error, OK",
         false,
         u"配置文件不存在！"_s,
         u"错误"_s,
         DialogIcon::Error,
         DialogButtons::Ok,
         false,
         true,
         {},
         u"ok"_s},
        {"question, OK",
         false,
         u"是否退出？"_s,
         u"提示"_s,
         DialogIcon::Question,
         DialogButtons::OkCancel,
         false,
         true,
         {},
         u"ok"_s},
        {"question, Cancel",
         false,
         u"是否退出？"_s,
         u"提示"_s,
         DialogIcon::Question,
         DialogButtons::OkCancel,
         false,
         false,
         {},
         u"cancel"_s},
        // A box with only OK has no other answer.
        {"OK only, closed",
         false,
         u" 查找完毕！"_s,
         QString(),
         DialogIcon::None,
         DialogButtons::Ok,
         false,
         false,
         {},
         u"ok"_s},
        {"warning",
         false,
         u"没有网络连接"_s,
         u"警告"_s,
         DialogIcon::Warning,
         DialogButtons::Ok,
         false,
         true,
         {},
         u"ok"_s},
        {"input, masked", true, u"请输入客服口令"_s, u"客服模式"_s, DialogIcon::None, DialogButtons::OkCancel,
         true, true, u"Kefu-2026"_s, u"Kefu-2026"_s},
        {"input, empty", true, u"请输入"_s, u"标题"_s, DialogIcon::None, DialogButtons::OkCancel, false, true,
         QString(), QString()},
        {"input, cancelled", true, u"请输入"_s, u"标题"_s, DialogIcon::None, DialogButtons::OkCancel, false,
         false, u"typed"_s, u"none"_s},
    };
    // Each row runs twice, once per calling thread, so the 8 rows give 16 cases, such as "warning"
    // and "warning, worker".
    for (const Row& r : rows) {
        for (bool worker : {false, true}) {
            QTest::addRow("%s%s", r.tag, worker ? ", worker" : "")
                << r.input << r.text << r.title << r.icon << r.buttons << r.masked << r.answer_ok
                << r.answer_input << r.result;
        }
    }
}

// The answer comes from the script, which runs on the window thread also for a worker's call; the
// call is recorded with its text, title, icon, buttons and masking.
void TestDialogs::scripted_box()
{
    QFETCH(bool, input);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(DialogIcon, icon);
    QFETCH(DialogButtons, buttons);
    QFETCH(bool, masked);
    QFETCH(bool, answer_ok);
    QFETCH(QString, answer_input);
    QFETCH(QString, result);
    // The thread is read from the tag, so this suffix must stay the same as the one added in
    // scripted_box_data.
    const bool from_worker = QByteArray(QTest::currentDataTag()).endsWith(", worker");

    // Starts false, so the check below also fails if the script is never called.
    std::atomic<bool> script_on_window_thread{false};
    // The script holds references to locals of this function and must be removed before they go
    // out of scope.
    dialogs_script([&](const DialogCall&) {
        script_on_window_thread = on_window_thread();
        return DialogAnswer{answer_ok, answer_input};
    });
    auto ask = [&] {
        Asked a;
        if (input) {
            // "initial" is no row's expected result, so a box that returned its preset text
            // instead of the script's answer would fail.
            const std::optional<QString> got = input_box(text, title, u"initial"_s, masked);
            // A cancelled input box returns no value, shown as "none"; the row that cancels after
            // "typed" checks that the typed text is dropped. An accepted empty input stays an
            // empty string.
            a.result = got ? *got : u"none"_s;
        } else {
            a.result = message_box(text, title, icon, buttons) ? u"ok"_s : u"cancel"_s;
        }
        return a;
    };
    Asked asked;
    if (from_worker) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            asked = ask();
            done = true;
        });
        // The worker's box is answered on this thread, so events must be processed while it waits.
        // Joining straight away would block this thread, and the worker would never get its
        // answer.
        wait_processing_events([&] { return done.load(); });
        // After the join `asked` can be read here without a lock.
        worker.join();
    } else {
        asked = ask();
    }
    const std::vector<DialogCall> calls = dialogs_calls();
    // Comes before the checks because a failing QCOMPARE returns from the function at once and
    // would leave the script installed for the next test.
    dialogs_unscript();

    QCOMPARE(asked.result, result);
    QVERIFY(script_on_window_thread);
    // One box must leave exactly one record, also when the call crossed threads.
    QCOMPARE(calls.size(), size_t(1));
    const DialogCall& c = calls.front();
    QCOMPARE(c.kind, input ? DialogCall::Input : DialogCall::Message);
    QCOMPARE(c.text, text);
    QCOMPARE(c.title, title);
    QCOMPARE(c.masked, masked);
    // input_box takes no icon or buttons, so these are compared for message boxes only.
    if (!input) {
        QCOMPARE(c.icon, icon);
        QCOMPARE(c.buttons, buttons);
    }
}

void TestDialogs::calls_are_recorded_in_order()
{
    int n = 0;
    // Odd calls are accepted and even ones cancelled: call 1 gives OK, call 2 cancels and its text
    // "2" is discarded, call 3 gives OK.
    dialogs_script([&](const DialogCall&) { return DialogAnswer{++n % 2 == 1, QString::number(n)}; });
    QVERIFY(message_box(u"一"_s, u"a"_s, DialogIcon::None, DialogButtons::OkCancel));
    QCOMPARE(input_box(u"二"_s, u"b"_s), std::nullopt);
    // The first two boxes have already returned when this thread starts, so its call can only be
    // the third in the record.
    std::thread([] { message_box(u"三"_s, u"c"_s, DialogIcon::Error); }).detach();
    // Processes events until the third call is recorded, since that box too is answered on this
    // thread.
    wait_processing_events([] { return dialogs_calls().size() == 3; });
    const std::vector<DialogCall> calls = dialogs_calls();
    QCOMPARE(calls.size(), size_t(3));
    QCOMPARE(calls[0].text, u"一"_s);
    QCOMPARE(calls[1].text, u"二"_s);
    QCOMPARE(calls[1].kind, DialogCall::Input);
    QCOMPARE(calls[2].text, u"三"_s);
    QCOMPARE(calls[2].icon, DialogIcon::Error);
    dialogs_clear_calls();
    QVERIFY(dialogs_calls().empty());
    dialogs_unscript();
}

void TestDialogs::default_script_answers_ok()
{
    // With a null script a message box is accepted and an input box returns an empty string, not
    // the preset "initial". Both calls are still recorded.
    dialogs_script(nullptr);
    QVERIFY(message_box(u"确定？"_s, u"t"_s, DialogIcon::Question, DialogButtons::OkCancel));
    QCOMPARE(input_box(u"输入"_s, u"t"_s, u"initial"_s), std::optional<QString>(QString()));
    QCOMPARE(dialogs_calls().size(), size_t(2));
    dialogs_unscript();
}

// Creates a QApplication, which widgets and the event processing above depend on.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
