// The web chat window 在线客服 with the chat page served by the test HTTP server: the address made
// from the three settings, the captions before and after the page has loaded (and after a later
// load), the close question, and a window without a chat service or with one that is not a web
// address. Like the program, the test links no browser engine: the engine comes with the first chat
// window, and the page's scripts run through a module of the test's own (chat_page_script).
#include "chat_window.h"
#include "consult_windows.h"
#include "dialogs.h"
#include "test_support.h"
#include "window_controls.h"
#include "window_registry.h"

#include <QApplication>
#include <QLabel>
#include <QLibrary>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
int closed_port()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The window's embedded browser.
QWidget* browser(const ChatWindow* w)
{
    return testsupport::control<QWidget>(w, u"互联网浏览器1"_s);
}

// The address of the browser's page.
QUrl browser_url(const ChatWindow* w)
{
    return browser(w)->property("url").toUrl();
}

// Runs `script` in the page of `view`; `done`, when given, gets its result.
void run_page_script(QWidget* view, const QString& script,
                     const std::function<void(const QVariant&)>& done = {})
{
    using Run = void (*)(QWidget*, const QString&, const std::function<void(const QVariant&)>&);
    static const auto run =
        reinterpret_cast<Run>(QLibrary::resolve(QStringLiteral(CHAT_PAGE_SCRIPT), "yh_run_page_script"));
    QVERIFY2(run, "the page script module cannot be loaded");
    run(view, script, done);
}

const QString kLoading = u"窗口初始化中...请耐心等候！"_s;
const QString kLoaded = u"在线沟通，无限可能！"_s;
} // namespace

class TestChatWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    bool answer_ok_ = true;

    QString base() const { return u"http://127.0.0.1:%1"_s.arg(testsupport::http_port()); }

    void use_service(const QString& base_url)
    {
        folder_->write_service(u"chat_service_base_url="_s + base_url +
                               u"\nchat_company_id=8150212\nchat_jid=5307736413\n"_s);
    }

    // The text of an element of the page, through the page's own script.
    static QString element_text(QWidget* view, const QString& id)
    {
        QString text;
        bool done = false;
        run_page_script(
            view, u"document.getElementById('%1') ? document.getElementById('%1').textContent : ''"_s.arg(id),
            [&](const QVariant& v) {
                text = v.toString();
                done = true;
            });
        if (!QTest::qWaitFor([&] { return done; }, 20000))
            return u"no answer from the page"_s;
        return text;
    }

    static void close_all()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* chat = qobject_cast<ChatWindow*>(w))
                delete chat;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        folder_ = std::make_unique<testsupport::ProgramFolder>();
        folder_->install();
        register_consult_windows();
        dialogs_script([this](const DialogCall&) { return DialogAnswer{answer_ok_, {}}; });
    }

    void cleanupTestCase() { dialogs_unscript(); }

    void init()
    {
        use_service(base());
        answer_ok_ = true;
        dialogs_clear_calls();
    }

    void cleanup() { close_all(); }

    void page_address_from_the_settings()
    {
        use_service(u"http://chat.example"_s);
        QCOMPARE(chat_page_url(),
                 "http://chat.example/live800/chatClient/chatbox.jsp?companyID=8150212&jid=5307736413"_ba);
        folder_->write_service(u"chat_company_id=1\nchat_jid=2"_s);
        QCOMPARE(chat_page_url(), QByteArray());
    }

    // Opened through the registry: the initialising caption at once, the page loaded from the
    // chat service with exactly the address of the settings, then the chatting caption.
    void opens_the_chat_page()
    {
        QPointer<ChatWindow> w = qobject_cast<ChatWindow*>(open_window(WindowId::WebChat));
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(!w->parentWidget());
        QCOMPARE(w->windowTitle(), kLoading);
        QCOMPARE(browser(w)->objectName(), u"互联网浏览器1"_s);
        QCOMPARE(browser(w)->geometry(), QRect(0, 0, 720, 440));
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), kLoaded, 60000);
        const QString target = u"/live800/chatClient/chatbox.jsp?companyID=8150212&jid=5307736413"_s;
        QVERIFY(browser(w)->inherits("QWebEngineView"));
        QCOMPARE(browser_url(w).toString(QUrl::FullyEncoded), base() + target);
        QCOMPARE(element_text(browser(w), u"target"_s), target);

        // One window at a time: opening again shows the same one.
        QCOMPARE(open_window(WindowId::WebChat), w.data());
        QCOMPARE(dialogs_calls().size(), size_t(0));
    }

    // A later load (a link followed inside the page) sets the chatting caption again.
    void later_loads_set_the_caption_again()
    {
        QPointer<ChatWindow> w = qobject_cast<ChatWindow*>(open_window(WindowId::WebChat));
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), kLoaded, 60000);
        w->setWindowTitle(u"other"_s);
        run_page_script(browser(w), u"document.getElementById('next').click()"_s);
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), kLoaded, 60000);
        QTRY_VERIFY(browser_url(w).path().endsWith(u"/next.html"_s));
    }

    void close_question_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("Cancel keeps the window and its page") << false;
        QTest::newRow("OK closes it") << true;
    }

    void close_question()
    {
        QFETCH(bool, ok);
        QPointer<ChatWindow> w = qobject_cast<ChatWindow*>(open_window(WindowId::WebChat));
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), kLoaded, 60000);
        const QUrl page = browser_url(w);
        answer_ok_ = ok;
        w->close();
        const std::vector<DialogCall> calls = dialogs_calls();
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].text, u"确定要关闭本次对话吗？"_s);
        QCOMPARE(calls[0].title, u"温馨提示"_s);
        QCOMPARE(calls[0].icon, DialogIcon::None);
        QCOMPARE(calls[0].buttons, DialogButtons::OkCancel);
        if (ok) {
            QTRY_VERIFY(!w);
        } else {
            // A close that went ahead would have left the window's deletion pending: it runs now.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(w);
            QVERIFY(w->isVisible());
            QCOMPARE(browser_url(w), page);
            QCOMPARE(w->windowTitle(), kLoaded);
        }
    }

    // An unreachable chat service: the browser shows its own error page, the program nothing.
    void unreachable_service_shows_no_message()
    {
        const int port = closed_port();
        QVERIFY(port > 0);
        use_service(u"http://127.0.0.1:%1"_s.arg(port));
        QPointer<ChatWindow> w = qobject_cast<ChatWindow*>(open_window(WindowId::WebChat));
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), kLoaded, 60000);
        QCOMPARE(dialogs_calls().size(), size_t(0));
    }

    void no_page_loaded_data()
    {
        const QString missing = u"抱歉！没有设置在线客服的服务地址，不能打开在线客服页面！"_s;
        const QString not_web = u"抱歉！在线客服的服务地址不是http或https网址，不能打开在线客服页面！"_s;
        QTest::addColumn<QString>("base"); // empty: not set
        QTest::addColumn<QString>("message");
        QTest::newRow("no chat service set") << QString() << missing;
        QTest::newRow("file") << u"file:///etc/passwd"_s << not_web;
        QTest::newRow("data") << u"data:text/html,x"_s << not_web;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << not_web;
        QTest::newRow("view-source") << u"view-source:http://x"_s << not_web;
        QTest::newRow("a path") << u"/some/path"_s << not_web;
    }

    // Without a chat service, or with one that is not an http or https address, the window opens,
    // loads nothing and says why in place of the page, under a caption that no longer waits.
    void no_page_loaded()
    {
        QFETCH(QString, base);
        QFETCH(QString, message);
        if (base.isEmpty())
            folder_->write_service(u"chat_company_id=1"_s);
        else
            use_service(base);
        QPointer<ChatWindow> w = qobject_cast<ChatWindow*>(open_window(WindowId::WebChat));
        QVERIFY(w);
        // The navigation reaches the window through its events: nothing has been loaded yet.
        QSignalSpy loads(browser(w), SIGNAL(loadStarted()));
        QCOMPARE(w->windowTitle(), kLoading);
        QTRY_COMPARE(w->windowTitle(), u"在线客服页面无法打开！"_s);
        const QLabel* notice = testsupport::control<QLabel>(w, u"标签_提示"_s);
        QCOMPARE(notice->text(), message);
        QVERIFY(notice->isVisible());
        QVERIFY(!browser(w)->isVisible());
        QVERIFY(browser_url(w).isEmpty());
        QCOMPARE(loads.count(), 0);
        QCOMPARE(dialogs_calls().size(), size_t(0));

        // Asked for a refused address directly, it still loads nothing.
        w->load_page("javascript:alert(1)"_ba);
        QCoreApplication::processEvents();
        QVERIFY(browser_url(w).isEmpty());
        QCOMPARE(loads.count(), 0);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestChatWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chat_window.moc"
