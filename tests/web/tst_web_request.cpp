// web_request against the loopback HTTP test server: the request on the wire, the answers, the
// header and area limits, cookies, the wait's cycles, the quit and the cancel.
#include "cookie_store.h"
#include "test_support.h"
#include "web_request.h"
#include "web_request_worker.h"
#include "web_result_area.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

// AddressSanitizer reserves and takes memory of its own, which a limit on the address space breaks.
#if defined(__SANITIZE_ADDRESS__)
#define YH_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define YH_ADDRESS_SANITIZER 1
#endif
#endif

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

// The same count, asked without web_request: it can be read while another thread's request holds
// the web module.
int seen_meanwhile(const QByteArray& tag)
{
    return testsupport::http_test_server_get("/seen?tag=" + tag).trimmed().toInt();
}

// A loopback server that answers every request with the same bytes, written as they are: a server
// whose header lines no well-behaved server library would write. With `reset`, the connection is
// reset once the bytes have gone out instead of being closed; with `keep_open`, it stays open (and
// unread) until the server goes.
class RawServer
{
public:
    explicit RawServer(QByteArray answer, bool reset = false, bool keep_open = false)
        : answer_(std::move(answer)), reset_(reset), keep_open_(keep_open)
    {
        fd_ = testsupport::listen_on_loopback(port_);
        if (fd_ < 0)
            return;
        thread_ = std::thread([this] { serve(); });
    }
    ~RawServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
        for (const int c : kept_)
            ::close(c);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    QByteArray url(const QByteArray& path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(port_) + path;
    }
    int port() const { return port_; }
    int accepted() const { return accepted_.load(); } // connections so far

private:
    // Until the client's side has acknowledged every byte sent on `c` (none left in its send queue),
    // or the connection ends, or 5 s have passed.
    static void wait_until_acknowledged(int c)
    {
        for (int i = 0; i < 5000; ++i) {
            int queued = 0;
            if (::ioctl(c, SIOCOUTQ, &queued) != 0 || queued == 0)
                return;
            pollfd p{c, POLLRDHUP, 0};
            if (::poll(&p, 1, 1) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                return;
        }
    }

    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            ++accepted_;
            QByteArray request;
            char buf[4096];
            while (!request.contains("\r\n\r\n")) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 5000) <= 0)
                    break;
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, qsizetype(n));
            }
            for (qsizetype at = 0; at < answer_.size();) {
                const ssize_t n =
                    ::send(c, answer_.constData() + at, size_t(answer_.size() - at), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += n;
            }
            if (reset_) {
                wait_until_acknowledged(c); // the bytes have arrived before the reset
                const linger hard{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            if (keep_open_)
                kept_.push_back(c);
            else
                ::close(c);
        }
    }

    QByteArray answer_;
    bool reset_ = false;
    bool keep_open_ = false;
    std::vector<int> kept_; // the server thread's until it has been joined
    std::atomic<int> accepted_{0};
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The arguments of `unshare` that run a program ("$0", its arguments after it) with a /dev/shm of its
// own, an empty tmpfs in a mount namespace of its own: as root, or in a user namespace of its own.
QStringList private_dev_shm_arguments()
{
    QStringList args;
    if (::geteuid() != 0)
        args << u"--user"_s << u"--map-root-user"_s;
    return args << u"--mount"_s << u"--propagation"_s << u"private"_s << u"sh"_s << u"-c"_s
                << u"mount -t tmpfs -o size=16m yhshm /dev/shm && exec \"$0\" \"$@\""_s;
}

bool private_dev_shm_available()
{
    return QProcess::execute(u"unshare"_s, private_dev_shm_arguments() << u"true"_s) == 0;
}

// The mappings and open files of this process that lie in /dev/shm.
QStringList shm_in_use()
{
    QStringList found;
    QFile maps(u"/proc/self/maps"_s);
    if (maps.open(QIODevice::ReadOnly))
        for (const QByteArray& line : maps.readAll().split('\n'))
            if (line.contains("/dev/shm/"))
                found << QString::fromUtf8(line);
    const QDir fds(u"/proc/self/fd"_s);
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
        if (const QString target = QFile::symLinkTarget(fds.filePath(fd)); target.startsWith(u"/dev/shm/"_s))
            found << target;
    return found;
}

} // namespace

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

        const QByteArrayList defaults{"Accept: " + default_accept, "Referer: %URL%"_ba,
                                      "Accept-Language: zh-cn"_ba};
        QTest::newRow("url alone") << "/echo/a?c=1"_ba << QByteArray() << QByteArray() << QByteArray() << 90
                                   << "GET /echo/a?c=1 HTTP/1.1"_ba << defaults
                                   << QByteArrayList{"Cookie", "Content-Length", "Content-Type", "Expect"}
                                   << QByteArray();
        QTest::newRow("timeout 0, verb get")
            << "/echo"_ba
            << "get"_ba << QByteArray() << QByteArray() << 0 << "get /echo HTTP/1.1"_ba << defaults
            << QByteArrayList{} << QByteArray();
        QTest::newRow("fragment not sent, Referer unchanged")
            << "/echo/b?x=1#frag"_ba
            << "GET"_ba << QByteArray() << QByteArray() << 90 << "GET /echo/b?x=1 HTTP/1.1"_ba << defaults
            << QByteArrayList{} << QByteArray();
        QTest::newRow("fragment of a file name not sent")
            << "/echo/pic.jpg#x"_ba << QByteArray() << QByteArray() << QByteArray() << 90
            << "GET /echo/pic.jpg HTTP/1.1"_ba << defaults << QByteArrayList{} << QByteArray();
        QTest::newRow("fragment after a GBK query value not sent")
            << "/echo/q?c=\xB2\xE2#f/g"_ba << QByteArray() << QByteArray() << QByteArray() << 90
            << "GET /echo/q?c=%B2%E2 HTTP/1.1"_ba << defaults << QByteArrayList{} << QByteArray();
        QTest::newRow("dot segments as written")
            << "/echo/a/../b/./c"_ba << QByteArray() << QByteArray() << QByteArray() << 90
            << "GET /echo/a/../b/./c HTTP/1.1"_ba << defaults << QByteArrayList{} << QByteArray();
        QTest::newRow("GBK and blank in the path")
            << "/echo/\xB2\xE2 1.gif"_ba << QByteArray() << QByteArray() << QByteArray() << 90
            << "GET /echo/%B2%E2%201.gif HTTP/1.1"_ba << defaults << QByteArrayList{} << QByteArray();
        QTest::newRow("caller's accept folds")
            << "/echo"_ba << QByteArray() << "accept: text/html\r\n"_ba << QByteArray() << 90
            << "GET /echo HTTP/1.1"_ba
            << QByteArrayList{"accept: text/html"_ba, "Referer: %URL%"_ba, "Accept-Language: zh-cn"_ba}
            << QByteArrayList{} << QByteArray();
        QTest::newRow("X-Referer suppresses Referer")
            << "/echo"_ba << QByteArray() << "X-Referer: a\r\nAccept-Language: en\r\n"_ba << QByteArray()
            << 90 << "GET /echo HTTP/1.1"_ba
            << QByteArrayList{"X-Referer: a"_ba, "Accept-Language: en"_ba, "Accept: " + default_accept}
            << QByteArrayList{"Referer"} << QByteArray();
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
        const Echo echo(web_request(url, method, {}, {}, {}, extra, post_data, timeout_s));
        QCOMPARE(echo.request_line, request_line);
        QCOMPARE(echo.value("User-Agent"), web_agent);
        QCOMPARE(echo.value("Host"), "127.0.0.1:" + QByteArray::number(testsupport::http_port()));
        qsizetype last = -1;
        for (QByteArray line : expected) {
            line.replace("%URL%", url);
            const qsizetype at = echo.lines.indexOf(line);
            QVERIFY2(at >= 0, line.constData());
            QVERIFY2(at > last, ("out of order: " + line).constData());
            last = at;
        }
        for (const QByteArray& name : absent)
            QVERIFY2(echo.index(name) < 0, name.constData());
        QCOMPARE(echo.count("Accept"), 1);
        QCOMPARE(echo.body, body);
    }

    void credentials_and_proxy()
    {
        // Credentials answer the server's challenge.
        const Echo auth(web_request(base() + "/auth", {}, {}, "user"_ba, "pw"_ba));
        QCOMPARE(auth.request_line, "GET /auth HTTP/1.1"_ba);
        QCOMPARE(auth.value("Authorization"), "Basic dXNlcjpwdw=="_ba);
        // Without them the challenge is the answer.
        QCOMPARE(web_request(base() + "/auth"), "who?"_ba);

        // Through an HTTP proxy (the test server plays it): the request line carries the whole URL.
        const QByteArray proxy = "127.0.0.1:" + QByteArray::number(testsupport::http_port());
        const Echo proxied(web_request("http://srva/echo/p?q=1#f"_ba, {}, proxy));
        QCOMPARE(proxied.request_line, "GET http://srva/echo/p?q=1 HTTP/1.1"_ba);
        QCOMPARE(proxied.value("Host"), "srva"_ba);
        QCOMPARE(proxied.value("Referer"), "http://srva/echo/p?q=1#f"_ba);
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

    // A cancel during the wait ends the request at once with the empty result (the server would
    // answer after 30 s); the next request runs as usual.
    void cancel_ends_the_wait()
    {
        WebRequestCancel cancel;
        QTimer::singleShot(200, [&] { cancel.cancel(); });
        QCOMPARE(web_request(base() + "/delay?s=30&body=late", cancel), QByteArray());
        QVERIFY(cancel.cancelled());
        QCOMPARE(web_request(base() + "/respond?body=next"), "next"_ba);
    }

    // The same on a thread without events, cancelled from another thread.
    void cancel_ends_the_wait_on_a_plain_thread()
    {
        WebRequestCancel cancel;
        std::atomic<bool> done{false};
        QByteArray body = "not run"_ba;
        std::thread t([&] {
            body = web_request(base() + "/delay?s=30&body=late&tag=plain-cancel", cancel);
            done = true;
        });
        QTRY_COMPARE(seen_meanwhile("plain-cancel"), 1);
        cancel.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 20000);
        t.join();
        QCOMPARE(body, QByteArray());
    }

    // A request that waits for another thread's request gives up that wait when cancelled and sends
    // nothing; a cancelled one sends nothing at all.
    void cancel_ends_the_wait_for_another_request()
    {
        std::atomic<bool> other_done{false};
        QByteArray other_body;
        std::thread other([&] {
            other_body = web_request(base() + "/delay?s=3&body=other&tag=lock-holder");
            other_done = true;
        });
        QTRY_COMPARE(seen_meanwhile("lock-holder"), 1);
        WebRequestCancel cancel;
        QTimer::singleShot(100, [&] { cancel.cancel(); });
        QCOMPARE(web_request(base() + "/respond?body=x&tag=lock-waiter", cancel), QByteArray());
        QVERIFY(!other_done.load());
        other.join();
        QCOMPARE(other_body, "other"_ba);
        QCOMPARE(web_request(base() + "/respond?body=x&tag=lock-waiter", cancel), QByteArray());
        QCOMPARE(seen("lock-waiter"), 0);
    }

    void cookies_cannot_add_header_lines_data()
    {
        QTest::addColumn<QByteArray>("set_cookie_lines"); // as the hostile server writes them
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("cookie_line"); // sent with the next request, empty: none
        QTest::newRow("high byte before CR LF") << "Set-Cookie: sid=abc\xff\r\nX-Injected: evil\r\n"_ba
                                                << "ok"_ba
                                                << "sid=abc\xff"_ba;
        QTest::newRow("lone CR") << "Set-Cookie: sid=abc\rX-Injected: evil\r\n"_ba
                                 << "ok"_ba << QByteArray();
        // The HTTP client takes a header line with a zero byte for a broken answer.
        QTest::newRow("NUL") << "Set-Cookie: sid=a\0X-Injected: evil\r\n"_ba << QByteArray() << QByteArray();
        QTest::newRow("IP address: shorter domains")
            << "Set-Cookie: sid=1; Domain=0.1\r\nSet-Cookie: t=2; Domain=1\r\n"_ba
            << "ok"_ba << QByteArray();
        QTest::newRow("for the address itself") << "Set-Cookie: sid=1; Domain=127.0.0.1\r\n"_ba
                                                << "ok"_ba
                                                << "sid=1"_ba;
    }
    void cookies_cannot_add_header_lines()
    {
        QFETCH(QByteArray, set_cookie_lines);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, cookie_line);
        RawServer hostile("HTTP/1.1 200 OK\r\n" + set_cookie_lines +
                          "Content-Length: 2\r\nConnection: close\r\n\r\nok");
        QVERIFY(hostile.port() > 0);
        QCOMPARE(web_request(hostile.url("/set")), body);

        // The next request to the same host: one Cookie line at most, no added line.
        const Echo echo(web_request(base() + "/echo/next"));
        QCOMPARE(echo.request_line, "GET /echo/next HTTP/1.1"_ba);
        QCOMPARE(echo.index("X-Injected"), -1);
        QCOMPARE(echo.value("Cookie"), cookie_line);
        QVERIFY(echo.count("Cookie") <= 1);
        for (const QByteArray& line : echo.lines)
            QVERIFY2(!line.contains('\r') && !line.contains('\0'), line.constData());
    }

    void body_cut_off_is_no_body_data()
    {
        QTest::addColumn<QByteArray>("answer"); // as the server writes it before it ends the connection
        QTest::addColumn<bool>("reset");        // the end is a reset, not a close
        QTest::addColumn<QByteArray>("body");
        const QByteArray half = pattern(50000);
        QTest::newRow("reset in the middle of the body")
            << "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"_ba + half << true << QByteArray();
        QTest::newRow("closed short of its length")
            << "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"_ba + half << false << QByteArray();
        QTest::newRow("chunked without its last chunk")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"_ba << false
            << QByteArray();
        // Whole answers still count.
        QTest::newRow("whole, then reset")
            << "HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n"_ba + half << true << half;
        QTest::newRow("ended by the close, as announced")
            << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nwhole"_ba << false << "whole"_ba;
    }
    // A body that the server cut off is no body (a picture cut in half is not shown, half a version
    // file is not read); the headers that came are still handed back.
    void body_cut_off_is_no_body()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, reset);
        QFETCH(QByteArray, body);
        RawServer server(answer, reset);
        QVERIFY(server.port() > 0);
        QByteArray headers;
        QCOMPARE(web_request(server.url("/cut"), {}, {}, {}, {}, {}, {}, 90, &headers), body);
        QVERIFY2(headers.startsWith("HTTP/1.1 200 OK\r\n"), headers.constData());
    }

    void area_cannot_be_taken_in_advance()
    {
        // The names are planted in a /dev/shm of this run's own: a tmpfs in a mount namespace of a
        // copy of this test that runs only this function, so that no other run on the machine sees
        // or removes them. Where no mount namespace can be had, the machine's /dev/shm serves.
        if (!qEnvironmentVariableIsSet("YH_TEST_PRIVATE_DEV_SHM") && private_dev_shm_available()) {
            QProcess copy;
            copy.setProcessChannelMode(QProcess::ForwardedChannels);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"YH_TEST_PRIVATE_DEV_SHM"_s, u"1"_s);
            copy.setProcessEnvironment(env);
            copy.start(u"unshare"_s,
                       private_dev_shm_arguments() + QStringList{QCoreApplication::applicationFilePath(),
                                                                 u"area_cannot_be_taken_in_advance"_s});
            QVERIFY(copy.waitForFinished(120000));
            QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
            QCOMPARE(copy.exitCode(), 0);
            return;
        }

        // Names under which a neighbour could try to plant an area for this process: the program's
        // area name with and without the process id, one a directory (which this process could not
        // remove and replace), one a complete forged result.
        const QString shm = u"/dev/shm/"_s;
        const QString by_pid = shm + u"访问网页_岚舟_"_s + QString::number(::getpid());
        const QString plain = shm + u"访问网页_岚舟"_s;
        const auto cleanup = qScopeGuard([&] {
            QDir().rmdir(by_pid);
            QFile::remove(plain);
        });
        QVERIFY(QDir().mkdir(by_pid));
        QFile forged(plain);
        QVERIFY(forged.open(QIODevice::WriteOnly));
        QByteArray area(qsizetype(web_area::body_offset), '\0');
        area.replace(qsizetype(web_area::length_offset), 4, "\x06\0\0\0"_ba);
        area.replace(qsizetype(web_area::done_offset), qsizetype(web_area::done_width), web_done_text);
        forged.write(area + "FORGED"_ba);
        forged.close();

        // While a request waits, the process holds nothing in /dev/shm: its area has no name there.
        QStringList during = {u"not looked at"_s};
        QTimer::singleShot(300, [&] { during = shm_in_use(); });
        QCOMPARE(web_request(base() + "/delay?s=1&body=real"), "real"_ba);
        QCOMPARE(during, QStringList());
        QCOMPARE(web_request(base() + "/bytes/0"), QByteArray());
        QCOMPARE(web_request(base() + "/respond?body=again"), "again"_ba);

        // What the neighbour planted is left as it was.
        QVERIFY(QFileInfo(by_pid).isDir());
        QCOMPARE(QFileInfo(plain).size(), qint64(area.size() + 6));
    }

    void nearly_full_dev_shm_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("20 MiB body, 4 MiB free") << (qsizetype(20) << 20);
        QTest::newRow("exactly the capacity, 4 MiB free") << qsizetype(web_area::body_capacity);
    }
    void nearly_full_dev_shm()
    {
        // A /dev/shm of 8 MiB of which 4 MiB are taken, in a mount namespace of the probe's own:
        // the area does not live there, so the body arrives whole and nothing faults.
        QFETCH(qsizetype, size);
        if (::geteuid() != 0)
            QSKIP("needs root for a tmpfs of its own");
        if (QProcess::execute(u"unshare"_s, {u"--mount"_s, u"--propagation"_s, u"private"_s, u"true"_s}) != 0)
            QSKIP("no mount namespaces here");
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString script = u"mount -t tmpfs -o size=8m yhshm /dev/shm && "
                               "head -c 4194304 /dev/zero > /dev/shm/taken && exec \"$0\" \"$@\""_s;
        probe.start(u"unshare"_s, {u"--mount"_s, u"--propagation"_s, u"private"_s, u"sh"_s, u"-c"_s, script,
                                   QStringLiteral(YH_WEB_REQUEST_PROBE),
                                   QString::fromLatin1(base() + "/bytes/" + QByteArray::number(size)),
                                   QString::number(size)});
        QVERIFY(probe.waitForFinished(120000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
    }

    void no_room_data()
    {
        QTest::addColumn<QString>("for_what");
        QTest::newRow("for the area") << u"area"_s;
        QTest::newRow("for the worker thread") << u"thread"_s;
    }
    void no_room()
    {
        // When the area cannot be had or the worker thread cannot start, the result is empty and
        // the waiting thread (one with events, as a window's) goes on; the next request, with room
        // again, gets its body.
        QFETCH(QString, for_what);
#ifdef YH_ADDRESS_SANITIZER
        QSKIP("an address-space limit does not hold under AddressSanitizer");
#endif
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start(QStringLiteral(YH_WEB_REQUEST_PROBE), {QString::fromLatin1(base() + "/bytes/3000000"),
                                                           u"3000000"_s, u"--no-room-for"_s, for_what});
        QVERIFY(probe.waitForFinished(120000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
    }

    void large_body_is_whole_and_independent()
    {
        // A large body keeps the area's memory; it must stay intact through further requests.
        const QByteArray first = web_request(base() + "/bytes/5000000");
        const QByteArray second = web_request(base() + "/bytes/3000000?chunked=1");
        const QByteArray small = web_request(base() + "/bytes/1300");
        QCOMPARE(first, pattern(5000000));
        QCOMPARE(second, pattern(3000000));
        QCOMPARE(small, pattern(1300));
        QByteArray grown = first;
        grown += "x";
        QCOMPARE(grown.size(), 5000001);
        QCOMPARE(first, pattern(5000000));
    }

    void area_is_zero_when_opened_again_data()
    {
        QTest::addColumn<qint64>("written"); // body bytes the worker wrote; -1: not told
        QTest::newRow("fields only") << qint64(0);
        QTest::newRow("a small body") << qint64(1300);
        QTest::newRow("just below a large body") << qint64(web_area::large_body - 1);
        QTest::newRow("a large body") << qint64(web_area::large_body);
        QTest::newRow("not told") << qint64(-1);
    }
    void area_is_zero_when_opened_again()
    {
        QFETCH(qint64, written);
        const std::size_t body = written < 0 ? 2 * web_area::large_body : std::size_t(written);
        const std::size_t dirty = web_area::body_offset + body;
        {
            WebResultArea area;
            QVERIFY(area.open());
            std::memset(area.address(), 0xAB, dirty);
            if (written >= 0)
                area.set_body_written(std::size_t(written));
        }
        WebResultArea again;
        QVERIFY(again.open());
        const std::size_t checked = std::min(web_area::size, dirty + 4096);
        const char* p = again.address();
        QVERIFY(std::all_of(p, p + checked, [](char c) { return c == 0; }));
    }

    void nothing_of_a_request_reaches_the_next()
    {
        // A POST with credentials, a header line of its own and a proxy, then the URL alone: the
        // second request is a plain GET, sent directly, with nothing of the first.
        const QByteArray proxy = "127.0.0.1:" + QByteArray::number(testsupport::http_port());
        const Echo first(web_request("http://srva/echo/first"_ba, "POST"_ba, proxy, "user"_ba, "pw"_ba,
                                     "X-First: 1\r\n"_ba, "a=1"_ba));
        QCOMPARE(first.request_line, "POST http://srva/echo/first HTTP/1.1"_ba);
        QCOMPARE(first.value("X-First"), "1"_ba);

        const QByteArray url = base() + "/echo/second";
        const Echo second(web_request(url));
        QCOMPARE(second.request_line, "GET /echo/second HTTP/1.1"_ba);
        for (const char* name :
             {"X-First", "Authorization", "Content-Type", "Content-Length", "Proxy-Connection"})
            QVERIFY2(second.index(name) < 0, name);
        QCOMPARE(second.value("Referer"), url);
        QCOMPARE(second.body, QByteArray());

        // A request that wrote nothing after one that wrote its whole answer: no body, no headers.
        QCOMPARE(web_request(base() + "/bytes/300000"), pattern(300000));
        QByteArray headers = "unchanged"_ba;
        QCOMPARE(web_request(base() + "/echo", "HEAD"_ba, {}, {}, {}, {}, {}, 90, &headers), QByteArray());
        QCOMPARE(headers, QByteArray());
    }

    void connections_are_not_kept_between_requests()
    {
        // A server that would keep its connections for further requests: every request still has a
        // connection of its own, and none is waiting for the next one (which would go unanswered
        // here).
        RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"_ba, false, true);
        QCOMPARE(web_request(server.url("/a"), {}, {}, {}, {}, {}, {}, 5), "ok"_ba);
        QCOMPARE(web_request(server.url("/b"), {}, {}, {}, {}, {}, {}, 5), "ok"_ba);
        QCOMPARE(server.accepted(), 2);
    }
};

// Creates the application object whose event loop the timer, input and quit tests depend on.
QTEST_MAIN(TstWebRequest)
#include "tst_web_request.moc"
