// A 50 MiB body from a loopback HTTP server through web_request, side by side with bare libcurl
// writing into a discarding callback and with the curl program writing to /dev/null, in one run.
// Starts its own loopback server (scripts/http_test_server.py), which ends by itself after at most
// two minutes. Prints the median times and the ratios.
#include "web_request.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// 50 << 20 is 52,428,800 bytes; the same number goes into the URL and is checked against what each
// side received.
constexpr qsizetype body_size = qsizetype(50) << 20;
constexpr int rounds = 11;

// libcurl takes any return value other than the number of bytes offered as a write error and
// aborts the transfer, so the full count is returned although nothing is stored.
size_t discard(char*, size_t size, size_t nmemb, void* user)
{
    *static_cast<size_t*>(user) += size * nmemb;
    return size * nmemb;
}

// Sorts its own copy, so the caller's order stays. With 11 rounds it picks index 5, the sixth
// smallest time. `v` must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The probe socket closes on return, which frees the port for the Python server to bind.
int free_port()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int port = free_port();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(YH_SOURCE_DIR "/scripts/http_test_server.py"), QStringLiteral("--port"),
                  QString::number(port), QStringLiteral("--max-seconds"), QStringLiteral("120")});
    if (!server.waitForStarted()) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    bool up = false;
    // A started process need not be listening yet, so the port is polled with a new socket each
    // time: up to 100 tries of at most 100 ms plus a 50 ms pause, about 15 seconds in all.
    for (int i = 0; i < 100 && !up; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        up = probe.waitForConnected(100);
        if (!up)
            QThread::msleep(50);
    }
    if (!up) {
        std::fprintf(stderr, "the loopback server does not answer\n");
        return 1;
    }
    server.setStandardErrorFile(QProcess::nullDevice());

    const QByteArray url =
        "http://127.0.0.1:" + QByteArray::number(port) + "/bytes/" + QByteArray::number(body_size);
    const bool have_curl_program = QFile::exists(QStringLiteral("/usr/bin/curl"));
    // Done once here, before the first easy handle is created and outside the timed sections.
    curl_global_init(CURL_GLOBAL_DEFAULT);

    std::vector<double> ours, bare, program;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const QByteArray body = web_request(url);
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        // A failed or shortened transfer would look fast, so a wrong length ends the run instead
        // of entering the median.
        if (body.size() != body_size) {
            std::fprintf(stderr, "web_request returned %lld bytes\n", static_cast<long long>(body.size()));
            return 1;
        }

        t.restart();
        size_t got = 0;
        // The handle is created and cleaned up inside the timed section, so every round pays for a
        // new connection as well as for the transfer.
        CURL* e = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_URL, url.constData());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &got);
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        curl_easy_perform(e);
        curl_easy_cleanup(e);
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
        // The result of the transfer is judged by the byte count alone: an aborted one leaves
        // `got` below body_size.
        if (got != size_t(body_size)) {
            std::fprintf(stderr, "libcurl received %zu bytes\n", got);
            return 1;
        }

        if (have_curl_program) {
            t.restart();
            // execute() blocks until the program exits, so this time includes starting the
            // process. The "*" keeps curl from using a proxy for any host.
            QProcess::execute(QStringLiteral("/usr/bin/curl"),
                              {QStringLiteral("-s"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                               QStringLiteral("-o"), QStringLiteral("/dev/null"), QString::fromLatin1(url)});
            program.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }

    const double m_ours = median(ours), m_bare = median(bare);
    std::printf("web_request_bench: %lld MiB body over loopback, median of %d rounds\n",
                static_cast<long long>(body_size >> 20), rounds);
    std::printf("  web_request                 %8.1f ms\n", m_ours);
    std::printf("  libcurl, discarding         %8.1f ms   ratio web_request / libcurl = %.2f\n", m_bare,
                m_ours / m_bare);
    // Empty when /usr/bin/curl is not installed; the check also keeps median() from indexing an
    // empty vector.
    if (!program.empty()) {
        const double m_prog = median(program);
        std::printf("  curl -o /dev/null           %8.1f ms   ratio web_request / curl    = %.2f\n", m_prog,
                    m_ours / m_prog);
    }
    std::printf("  goal: ratio <= 1.3\n");

    server.terminate();
    // terminate() only asks the process to end, so it gets up to three seconds to do so.
    server.waitForFinished(3000);
    return 0;
}
