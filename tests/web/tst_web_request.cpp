// web_request against the loopback HTTP test server: the request on the wire, the answers, the
// header and area limits, cookies, the wait's cycles and the quit.
#include "cookie_store.h"
#include "test_support.h"
#include "web_request.h"
#include "web_request_worker.h"
#include "web_result_area.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

QByteArray base()
{
    return "http://127.0.0.1:" + QByteArray::number(testsupport::http_port());
}

// The request as the server's /echo saw it.
struct Echo
{
    QByteArray request_line;
    QList<QByteArray> lines; // "Name: value", in the order sent
    QByteArray body;

    // Splits the echoed request at the first blank line. Without one, everything counts as head
    // and the body stays empty. An empty answer, as a failed request gives, leads to an empty
    // request line and no header lines, so the later comparisons fail cleanly.
    explicit Echo(const QByteArray& raw)
    {
        const qsizetype end = raw.indexOf("\r\n\r\n");
        const QByteArray head = end < 0 ? raw : raw.left(end);
        body = end < 0 ? QByteArray() : raw.mid(end + 4);
        lines = head.split('\n');
        // Splitting at LF leaves a CR at the end of each line, which this removes.
        for (QByteArray& l : lines)
            l = l.trimmed();
        request_line = lines.value(0);
        // Always has a line to remove, because split returns at least one element even for empty
        // input.
        lines.removeFirst();
    }
    // Index of the first line whose name is `name` (case folded), or -1.
    qsizetype index(const QByteArray& name) const
    {
        // The colon is part of the comparison, so that "Accept" does not match "Accept-Language".
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].toLower().startsWith(name.toLower() + ':'))
                return i;
        return -1;
    }
    QByteArray value(const QByteArray& name) const
    {
        const qsizetype i = index(name);
        return i < 0 ? QByteArray() : lines[i].mid(name.size() + 1).trimmed();
    }
    qsizetype count(const QByteArray& name) const
    {
        // Counts repeated headers, which index and value would hide because they stop at the first
        // one.
        qsizetype n = 0;
        for (const QByteArray& l : lines)
            n += l.toLower().startsWith(name.toLower() + ':') ? 1 : 0;
        return n;
    }
};

const QByteArray default_accept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*"_ba;

// The bytes expected from the server's /bytes path: byte i is i % 251. The period does not divide
// a power of two, so a lost or repeated block shifts the values: after a lost block of 4096 bytes
// each value would be off by 80 (modulo 251).
QByteArray pattern(qsizetype n)
{
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(i % 251);
    return b;
}

// Runs `fn` every `ms` milliseconds while the current request waits.
struct Every
{
    QTimer timer;
    Every(int ms, std::function<void()> fn)
    {
        QObject::connect(&timer, &QTimer::timeout, std::move(fn));
        timer.start(ms);
    }
};

// The number the server reports for requests carrying this tag. It is a web_request itself, so
// calling it while another one waits would give 0, the nested call coming back empty.
int seen(const QByteArray& tag)
{
    return web_request(base() + "/seen?tag=" + tag).toInt();
}

} // namespace

// The requests go to a running test server whose port comes from YH_TEST_HTTP_PORT. The header
// output tells outcomes apart: the received headers, 1024 blanks when there were none that fitted,
// or an empty value when the request was refused for its verb or timed out.
class TstWebRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A missing or non-numeric variable reads as port 0. A failure in this slot makes Qt Test
        // skip all the other tests.
        QVERIFY2(testsupport::http_port() > 0, "YH_TEST_HTTP_PORT is not set");
        cookie_store_clear();
    }

    // Qt Test calls this before each test and each data row, so no row sees cookies left by
    // another.
    void init() { cookie_store_clear(); }

    void request_on_the_wire_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QByteArray>("post_data");
        QTest::addColumn<int>("timeout_s");
        QTest::addColumn<QByteArray>("request_line");
        QTest::addColumn<QByteArrayList>("expected"); // lines that must be there, in this order
        QTest::addColumn<QByteArrayList>("absent");   // header names that must not be there
        QTest::addColumn<QByteArray>("body");

        // %URL% stands for the full URL of the row, which the test puts in before it compares.
        const QByteArrayList defaults{"Accept: " + default_accept, "Referer: %URL%"_ba,
                                      "Accept-Language: zh-cn"_ba};
        QTest::newRow("url alone") << "/echo/a?c=1"_ba << QByteArray() << QByteArray() << QByteArray() << 90
                                   << "GET /echo/a?c=1 HTTP/1.1"_ba << defaults
                                   << QByteArrayList{"Cookie", "Content-Length", "Content-Type", "Expect"}
                                   << QByteArray();
        // The verb goes out in the caller's spelling, and a timeout of 0 still leaves time for an
        // answer.
        QTest::newRow("timeout 0, verb get")
            << "/echo"_ba
            << "get"_ba << QByteArray() << QByteArray() << 0 << "get /echo HTTP/1.1"_ba << defaults
            << QByteArrayList{} << QByteArray();
        // The server must not see "#frag", but the Referer still carries the URL as the caller
        // gave it.
        QTest::newRow("fragment not sent, Referer unchanged")
            << "/echo/b?x=1#frag"_ba
            << "GET"_ba << QByteArray() << QByteArray() << 90 << "GET /echo/b?x=1 HTTP/1.1"_ba << defaults
            << QByteArrayList{} << QByteArray();
        // A URL library that tidies paths would send /echo/b/c here.
        QTest::newRow("dot segments as written")
            << "/echo/a/../b/./c"_ba << QByteArray() << QByteArray() << QByteArray() << 90
            << "GET /echo/a/../b/./c HTTP/1.1"_ba << defaults << QByteArrayList{} << QByteArray();
        // Bytes above 0x7F and the blank are escaped one by one: B2 E2 becomes %B2%E2, and
        // "%201.gif" is %20 followed by "1.gif". The Referer keeps the raw bytes.
        QTest::newRow("GBK and blank in the path")
            << "/echo/\xB2\xE2 1.gif"_ba << QByteArray() << QByteArray() << QByteArray() << 90
            << "GET /echo/%B2%E2%201.gif HTTP/1.1"_ba << defaults << QByteArrayList{} << QByteArray();
        // The caller's header replaces the default even in other letter case, and the caller's
        // lines go out ahead of the remaining defaults.
        QTest::newRow("caller's accept folds")
            << "/echo"_ba << QByteArray() << "accept: text/html\r\n"_ba << QByteArray() << 90
            << "GET /echo HTTP/1.1"_ba
            << QByteArrayList{"accept: text/html"_ba, "Referer: %URL%"_ba, "Accept-Language: zh-cn"_ba}
            << QByteArrayList{} << QByteArray();
        // The name X-Referer contains "Referer", and that is enough to hold back the default line.
        // The check for absence looks at the start of each line, so X-Referer itself does not trip
        // it.
        QTest::newRow("X-Referer suppresses Referer")
            << "/echo"_ba << QByteArray() << "X-Referer: a\r\nAccept-Language: en\r\n"_ba << QByteArray()
            << 90 << "GET /echo HTTP/1.1"_ba
            << QByteArrayList{"X-Referer: a"_ba, "Accept-Language: en"_ba, "Accept: " + default_accept}
            << QByteArrayList{"Referer"} << QByteArray();
        // "a=1&b=2" is seven bytes long. An Expect header would make the client pause for the
        // server's go-ahead before it sends the body.
        QTest::newRow("post with data")
            << "/echo"_ba
            << "post"_ba << QByteArray() << "a=1&b=2"_ba << 90 << "post /echo HTTP/1.1"_ba
            << (defaults +
                QByteArrayList{"Content-Type: application/x-www-form-urlencoded"_ba, "Content-Length: 7"_ba})
            << QByteArrayList{"Expect"} << "a=1&b=2"_ba;
        QTest::newRow("post keeps the caller's content type")
            << "/echo"_ba
            << "POST"_ba
            << "Content-Type: text/plain\r\n"_ba
            << "x"_ba << 90 << "POST /echo HTTP/1.1"_ba
            << QByteArrayList{"Content-Type: text/plain"_ba, "Accept: " + default_accept,
                              "Content-Length: 1"_ba}
            << QByteArrayList{} << "x"_ba;
        // With no data, a POST carries neither a content type nor a length.
        QTest::newRow("post without data")
            << "/echo"_ba
            << "POST"_ba << QByteArray() << QByteArray() << 90 << "POST /echo HTTP/1.1"_ba << defaults
            << QByteArrayList{"Content-Type", "Content-Length"} << QByteArray();
    }
    void request_on_the_wire()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, extra);
        QFETCH(QByteArray, post_data);
        QFETCH(int, timeout_s);
        QFETCH(QByteArray, request_line);
        QFETCH(QByteArrayList, expected);
        QFETCH(QByteArrayList, absent);
        QFETCH(QByteArray, body);

        const QByteArray url = base() + path;
        // The three arguments left empty are proxy, user name and password, in that order.
        const Echo echo(web_request(url, method, {}, {}, {}, extra, post_data, timeout_s));
        QCOMPARE(echo.request_line, request_line);
        QCOMPARE(echo.value("User-Agent"), web_agent);
        QCOMPARE(echo.value("Host"), "127.0.0.1:" + QByteArray::number(testsupport::http_port()));
        // Starts below the first index, so the first expected line may stand anywhere. Each later
        // one has to come after the one before; other lines may lie between them.
        qsizetype last = -1;
        for (QByteArray line : expected) {
            line.replace("%URL%", url);
            // Compares whole lines exactly, letter case included, unlike Echo's own lookups.
            const qsizetype at = echo.lines.indexOf(line);
            QVERIFY2(at >= 0, line.constData());
            QVERIFY2(at > last, ("out of order: " + line).constData());
            last = at;
        }
        for (const QByteArray& name : absent)
            QVERIFY2(echo.index(name) < 0, name.constData());
        // Holds for each row: a default Accept sent in addition to the caller's own would make
        // this 2.
        QCOMPARE(echo.count("Accept"), 1);
        QCOMPARE(echo.body, body);
    }

    void credentials_and_proxy()
    {
        // Credentials answer the server's challenge.
        const Echo auth(web_request(base() + "/auth", {}, {}, "user"_ba, "pw"_ba));
        QCOMPARE(auth.request_line, "GET /auth HTTP/1.1"_ba);
        // Basic authentication sends the user name and password joined by a colon, in Base64.
        QCOMPARE(auth.value("Authorization"), "Basic dXNlcjpwdw=="_ba);
        // Without them the challenge is the answer.
        QCOMPARE(web_request(base() + "/auth"), "who?"_ba);

        // Through an HTTP proxy (the test server plays it): the request line carries the whole URL.
        const QByteArray proxy = "127.0.0.1:" + QByteArray::number(testsupport::http_port());
        // The name srva need not resolve, because the client connects to the proxy and leaves the
        // lookup to it.
        const Echo proxied(web_request("http://srva/echo/p?q=1"_ba, {}, proxy));
        QCOMPARE(proxied.request_line, "GET http://srva/echo/p?q=1 HTTP/1.1"_ba);
        QCOMPARE(proxied.value("Host"), "srva"_ba);
        QCOMPARE(proxied.value("Referer"), "http://srva/echo/p?q=1"_ba);
    }

    void other_verbs_send_nothing_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::newRow("HEAD") << "HEAD"_ba;
        QTest::newRow("put") << "put"_ba;
        QTest::newRow("DELETE") << "DELETE"_ba;
    }
    void other_verbs_send_nothing()
    {
        QFETCH(QByteArray, verb);
        // A tag per verb keeps the server's counts for the rows apart.
        const QByteArray tag = "verb-" + verb;
        // Filled beforehand, so that the check below proves the call cleared it.
        QByteArray headers = "unchanged"_ba;
        QCOMPARE(web_request(base() + "/echo?tag=" + tag, verb, {}, {}, {}, {}, {}, 90, &headers),
                 QByteArray());
        QCOMPARE(headers, QByteArray());
        // An empty result alone could also come from a failed request; the server's count shows
        // that nothing was sent.
        QCOMPARE(seen(tag), 0);
    }

    // Error statuses still hand over their body. Only requests that never got an answer, or whose
    // URL was refused, give blank headers.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("status_line"); // empty: the headers are 1024 blanks
        const QByteArray b = base();
        QTest::newRow("404 body") << b + "/respond?status=404&body=missing"
                                  << "missing"_ba
                                  << "HTTP/1.1 404 Not Found"_ba;
        QTest::newRow("500 body") << b + "/respond?status=500&body=oops"
                                  << "oops"_ba
                                  << "HTTP/1.1 500 Internal Server Error"_ba;
        // The body is as empty as after a failure; only the headers show that the request
        // succeeded.
        QTest::newRow("0-byte body") << b + "/bytes/0" << QByteArray() << "HTTP/1.1 200 OK"_ba;
        QTest::newRow("1300 bytes") << b + "/bytes/1300" << pattern(1300) << "HTTP/1.1 200 OK"_ba;
        QTest::newRow("chunked") << b + "/bytes/300000?chunked=1" << pattern(300000) << "HTTP/1.1 200 OK"_ba;
        // The target's "?" and "=" are escaped as %3F and %3D, so that they reach the server as
        // part of the `to` value. The headers handed back are those of the last answer, not of the
        // 302.
        QTest::newRow("redirect followed") << b + "/redirect?to=/respond%3Fbody%3Dthere"
                                           << "there"_ba
                                           << "HTTP/1.1 200 OK"_ba;
        // The redirect is not followed, so the 302 is itself the final answer: its headers are
        // kept and the body is empty.
        QTest::newRow("redirect to another scheme refused")
            << b + "/redirect?to=ftp://127.0.0.1/x" << QByteArray() << "HTTP/1.1 302 Found"_ba;
        QTest::newRow("static file") << b + "/static/web/dot.gif" << QByteArray("GIF89a")
                                     << "HTTP/1.1 200 OK"_ba;
        // The top-level name .invalid is reserved and never resolves.
        QTest::newRow("unresolvable host")
            << "http://no-such-host.invalid/x.gif"_ba << QByteArray() << QByteArray();
        QTest::newRow("connection refused") << "http://127.0.0.1:1/x"_ba << QByteArray() << QByteArray();
        // url_port gives 0 for "8o", so there is no port to connect to.
        QTest::newRow("port not a number") << "http://127.0.0.1:8o/x"_ba << QByteArray() << QByteArray();
        QTest::newRow("user info in the host") << "http://u@127.0.0.1/x"_ba << QByteArray() << QByteArray();
    }
    void answers()
    {
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, status_line);
        QByteArray headers;
        const QByteArray got = web_request(url, {}, {}, {}, {}, {}, {}, 90, &headers);
        // This row compares only the six bytes of the GIF signature, not the whole file.
        if (QByteArray(QTest::currentDataTag()) == "static file")
            QCOMPARE(got.left(6), body);
        else
            QCOMPARE(got, body);
        if (status_line.isEmpty()) {
            QCOMPARE(headers, QByteArray(1024, ' '));
        } else {
            QVERIFY2(headers.startsWith(status_line + "\r\n"), headers.constData());
            // The blank line that closes the headers is handed over as well.
            QVERIFY(headers.endsWith("\r\n\r\n"));
        }
    }

    void header_limit_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("kept");
        // 1023 bytes is the longest header block that is kept. At 1024 it is dropped whole, not
        // cut short, while the body still arrives.
        QTest::newRow("1023 bytes") << 1023 << true;
        QTest::newRow("1024 bytes") << 1024 << false;
        QTest::newRow("1500 bytes") << 1500 << false;
    }
    void header_limit()
    {
        QFETCH(int, total);
        QFETCH(bool, kept);
        QByteArray headers;
        // %3D is an escaped "=", so the server sets the cookie "k=1" and pads its headers to the
        // wanted total.
        const QByteArray url = base() + "/header-total?cookie=k%3D1&total=" + QByteArray::number(total);
        QCOMPARE(web_request(url, {}, {}, {}, {}, {}, {}, 90, &headers), "ok"_ba);
        if (kept) {
            QCOMPARE(headers.size(), total);
            QVERIFY(headers.startsWith("HTTP/1.1 200 OK\r\n"));
            QVERIFY(headers.contains("\r\nSet-Cookie: k=1\r\n"));
        } else {
            QCOMPARE(headers, QByteArray(1024, ' '));
        }
        // The cookie is stored only from headers that fitted.
        const Echo echo(web_request(base() + "/echo"));
        QCOMPARE(echo.value("Cookie"), kept ? "k=1"_ba : QByteArray());
    }

    void cookies_are_sent_back()
    {
        // Unescaped, the cookies are "a=1; path=/" and "b=2". The second names no path and takes
        // its default from the request's own path, /respond, which gives "/", so both apply to
        // /echo/next.
        const QByteArray set = base() + "/respond?cookie=a%3D1%3B%20path%3D%2F&cookie=b%3D2&header=X-A:%201";
        QCOMPARE(web_request(set + "&body=set"), "set"_ba);
        Echo echo(web_request(base() + "/echo/next"));
        QCOMPARE(echo.value("Cookie"), "a=1; b=2"_ba);
        // Several cookies must share one Cookie line.
        QCOMPARE(echo.count("Cookie"), 1);

        // Another host name is another host.
        const QByteArray other = "http://localhost:" + QByteArray::number(testsupport::http_port());
        // Both names reach the same server, but cookies belong to the host name as written in the
        // URL.
        QCOMPARE(Echo(web_request(other + "/echo")).index("Cookie"), -1);

        // A cookie set again replaces the old one; Max-Age=0 removes it; a path limits it.
        web_request(
            base() +
            "/respond?cookie=a%3D9&cookie=b%3Dx%3B%20Max-Age%3D0&cookie=c%3D3%3B%20path%3D%2Fecho%2Fc");
        // The cookie b is gone after Max-Age=0, and c stays out because its path /echo/c does not
        // cover /echo/x.
        QCOMPARE(Echo(web_request(base() + "/echo/x")).value("Cookie"), "a=9"_ba);
        // Here c applies too, and comes first because its path is longer than that of a.
        QCOMPARE(Echo(web_request(base() + "/echo/c/d")).value("Cookie"), "c=3; a=9"_ba);
        // A secure cookie is never sent over plain HTTP; a cookie for a foreign domain is refused.
        web_request(base() + "/respond?cookie=s%3D1%3B%20Secure&cookie=f%3D1%3B%20domain%3Dexample.org");
        QCOMPARE(Echo(web_request(base() + "/echo/x")).value("Cookie"), "a=9"_ba);
    }

    // A body that does not fit gives an empty result, never a cut one.
    void body_larger_than_the_area_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<qsizetype>("size"); // expected body size, 0 = empty result
        const auto capacity = qsizetype(web_area::body_capacity);
        QTest::newRow("exactly the capacity") << "/bytes/" + QByteArray::number(capacity) << capacity;
        QTest::newRow("one byte more, with length")
            << "/bytes/" + QByteArray::number(capacity + 1) << qsizetype(0);
        // A chunked answer announces no length, so the excess can be noticed only while the body
        // is being read.
        QTest::newRow("one byte more, chunked")
            << "/bytes/" + QByteArray::number(capacity + 1) + "?chunked=1" << qsizetype(0);
    }
    void body_larger_than_the_area()
    {
        QFETCH(QByteArray, path);
        QFETCH(qsizetype, size);
        const QByteArray body = web_request(base() + path);
        QCOMPARE(body.size(), size);
        if (size > 0) {
            QCOMPARE(body.left(600), pattern(600));
            // Byte i is i % 251, so the last one, at index size - 1, shows that the body is
            // complete to its end.
            QCOMPARE(body.back(), char((size - 1) % 251));
        }
        // A refused body must not spoil the request that follows it.
        QCOMPARE(web_request(base() + "/respond?body=after"), "after"_ba);
    }

    void silent_server_times_out()
    {
        QByteArray headers = "unchanged"_ba;
        // The server stays silent for 4 s against a limit of 1 s.
        QCOMPARE(web_request(base() + "/delay?s=4", {}, {}, {}, {}, {}, {}, 1, &headers), QByteArray());
        QCOMPARE(headers, QByteArray()); // the abandoned worker wrote nothing
        // Sent before the slow answer is due, so the abandoned request must neither block this one
        // nor slip its late result into it.
        QCOMPARE(web_request(base() + "/respond?body=next"), "next"_ba);
    }

    // The same timeout on a thread that Qt did not start. The main thread is stuck in join
    // meanwhile, so the wait cannot rely on events being processed there. The results are compared
    // after the join, because QCOMPARE belongs on the test's own thread.
    void silent_server_times_out_on_a_plain_thread()
    {
        QByteArray slow, fast;
        std::thread t([&] {
            slow = web_request(base() + "/delay?s=4", {}, {}, {}, {}, {}, {}, 1);
            fast = web_request(base() + "/respond?body=plain");
        });
        t.join();
        QCOMPARE(slow, QByteArray());
        QCOMPARE(fast, "plain"_ba);
    }

    // With a limit of 1 s and an answer after 2.5 s, the body arrives only if input keeps
    // restarting the cycle. The row without input has to run out after the first second and come
    // back empty.
    void user_input_starts_a_new_cycle_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("body");
        // The server answers after 2.5 s; a cycle is 1 s. Input every 150 ms keeps the wait going.
        QTest::newRow("keys") << u"key"_s << "late"_ba;
        QTest::newRow("mouse motion") << u"move"_s << "late"_ba;
        QTest::newRow("wheel") << u"wheel"_s << "late"_ba;
        QTest::newRow("mouse buttons") << u"button"_s << "late"_ba;
        // Timers and posted events are processed but start no new cycle.
        QTest::newRow("timers and posted events") << u"posted"_s << QByteArray();
    }
    void user_input_starts_a_new_cycle()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, body);
        QObject receiver;
        int processed = 0;
        // Counts the plain events that reach it, as proof that the wait delivers posted events.
        struct Counter : QObject
        {
            int* n;
            explicit Counter(int* c) : n(c) {}
            bool event(QEvent* e) override
            {
                if (e->type() == QEvent::User)
                    ++*n;
                return QObject::event(e);
            }
        } counter(&processed);
        // Declared after the two receivers and so destroyed before them, which means that no event
        // is posted to an object already gone.
        Every input(150, [&] {
            QEvent* e = nullptr;
            const QPointF p(3, 4);
            if (kind == u"key")
                e = new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
            else if (kind == u"move")
                e = new QMouseEvent(QEvent::MouseMove, p, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            else if (kind == u"button")
                e = new QMouseEvent(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton,
                                    Qt::NoModifier);
            else if (kind == u"wheel")
                e = new QWheelEvent(p, p, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                    Qt::NoScrollPhase, false);
            else
                e = new QEvent(QEvent::User);
            // The event queue takes ownership and deletes the event after delivery, so it has to
            // be made with new. The receiver is a plain QObject, so the restart must depend on the
            // kind of event and not on a window.
            QCoreApplication::postEvent(kind == u"posted" ? static_cast<QObject*>(&counter) : &receiver, e);
        });
        QCOMPARE(web_request(base() + "/delay?s=2.5", {}, {}, {}, {}, {}, {}, 1), body);
        // Without this, a wait that processed no events at all would pass the row too, since it
        // also ends empty.
        if (kind == u"posted")
            QVERIFY(processed > 0); // they were processed during the wait
    }

    void nested_request_returns_empty_at_once()
    {
        QByteArray nested = "not called"_ba;
        QByteArray nested_headers = "untouched"_ba;
        bool outer_running = false;
        // Fires after 200 ms, inside the 1 s wait of the outer request, and so calls web_request
        // again on the same thread.
        QTimer::singleShot(200, [&] {
            outer_running = true;
            nested = web_request(base() + "/respond?body=inner", {}, {}, {}, {}, {}, {}, 90, &nested_headers);
        });
        // The outer request must come through the nested call unharmed, with its own body.
        QCOMPARE(web_request(base() + "/delay?s=1&body=outer"), "outer"_ba);
        QVERIFY(outer_running);
        QCOMPARE(nested, QByteArray());
        // The nested call leaves the headers alone, while a refused verb clears them.
        QCOMPARE(nested_headers, "untouched"_ba);
    }

    void quit_during_the_wait_ends_it_and_stays()
    {
        QByteArray body = "not run"_ba;
        bool returned_before_loop_end = false;
        bool request_done = false;
        // Runs once exec below has started, so the request waits inside the application's loop.
        // The order is then: request starts, quit arrives after 300 ms, request returns empty,
        // exec ends with 0.
        QTimer::singleShot(0, [&] {
            // The quit comes while the request waits for a silent server.
            QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
            // The server is silent for 5 s and the limit is 30 s, so a prompt empty result can
            // come only from the quit.
            body = web_request(base() + "/delay?s=5", {}, {}, {}, {}, {}, {}, 30);
            request_done = true;
            returned_before_loop_end = true;
        });
        // The application's own loop: it ends because the quit still takes effect after the wait.
        QTimer guard;
        guard.setSingleShot(true);
        // If the wait swallowed the quit, exec would never return. After 20 s the guard ends it
        // with code 1, and the test fails instead of hanging.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(20000);
        const int code = QCoreApplication::exec();
        QVERIFY(request_done);
        QVERIFY(returned_before_loop_end);
        // 0 is the code of the quit, 1 that of the guard.
        QCOMPARE(code, 0);
        QCOMPARE(body, QByteArray());
    }

    void existing_area_is_never_opened()
    {
        // A forged area under this process's name, with a complete result in it.
        const QByteArray name = web_area_name();
        // O_EXCL makes this fail if the name is already taken, so the area is certain to be the
        // one made here.
        const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        // A new shared memory object has size 0 and must be given its length before it is mapped;
        // touching pages beyond its end would raise a bus error.
        QCOMPARE(::ftruncate(fd, off_t(web_area::size)), 0);
        auto* p =
            static_cast<char*>(::mmap(nullptr, web_area::size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        QVERIFY(p != MAP_FAILED);
        const QByteArray forged = "FORGED"_ba;
        // Written below as a four-byte integer in the machine's own byte order.
        const std::int32_t len = std::int32_t(forged.size());
        std::memcpy(p + web_area::length_offset, &len, 4);
        // With the length, the done mark and the body all in place, a reader that opened this area
        // would take it for a finished answer and return "FORGED".
        std::memcpy(p + web_area::done_offset, web_done_text.constData(), web_area::done_width);
        std::memcpy(p + web_area::body_offset, forged.constData(), size_t(forged.size()));
        ::close(fd);

        // Even a request that gets nothing must not hand out the planted result.
        QCOMPARE(web_request(base() + "/bytes/0"), QByteArray());
        // A normal request has to work as well, although its name was occupied when the test
        // began.
        QCOMPARE(web_request(base() + "/respond?body=real"), "real"_ba);
        // Nothing of ours is left under the name.
        QCOMPARE(::shm_open(name.constData(), O_RDONLY, 0), -1);
        ::munmap(p, web_area::size);
    }
};

// Creates the application object whose event loop the timer, input and quit tests depend on.
QTEST_MAIN(TstWebRequest)
#include "tst_web_request.moc"
