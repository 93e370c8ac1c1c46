// A 50 MiB body from a loopback HTTP server through web_request, side by side with bare libcurl
// writing into a discarding callback and with the curl program writing to /dev/null, in one run.
// Starts its own loopback server (scripts/http_test_server.py), which ends by itself after at most
// three minutes.
//
//   web_request_bench [rounds]
//
// The contestants take turns in an order that changes from round to round (every order of the three
// comes up equally often), so that none of them always meets a warm or a cold server. For each one
// it prints the median wall time and the median CPU time: for web_request and libcurl the CPU time
// of this process, every thread of it included, from the start of the request until a short idle
// pause after it (so work that a request leaves to a background thread is counted too); for the
// curl program the CPU time of its process. The ratios are medians of the ratios within a round.
#include "bench_stats.h"
#include "web_request.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr qsizetype body_size = qsizetype(50) << 20;
constexpr auto settle = std::chrono::milliseconds(150);

struct Sample
{
    double wall_ms = 0;
    double cpu_ms = 0;
    bool ok = false;
};

double now_ms(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double tv_ms(const timeval& tv)
{
    return double(tv.tv_sec) * 1e3 + double(tv.tv_usec) / 1e3;
}

// Runs `fn` in this process: wall time of the call, CPU time of the process over the call and a
// short idle pause after it.
Sample in_process(const std::function<bool()>& fn)
{
    Sample s;
    const double cpu0 = now_ms(CLOCK_PROCESS_CPUTIME_ID);
    const double wall0 = now_ms(CLOCK_MONOTONIC);
    s.ok = fn();
    s.wall_ms = now_ms(CLOCK_MONOTONIC) - wall0;
    std::this_thread::sleep_for(settle);
    s.cpu_ms = now_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    return s;
}

size_t discard(char*, size_t size, size_t nmemb, void* user)
{
    *static_cast<size_t*>(user) += size * nmemb;
    return size * nmemb;
}

Sample run_web_request(const QByteArray& url)
{
    return in_process([&] { return web_request(url).size() == body_size; });
}

Sample run_libcurl(const QByteArray& url)
{
    return in_process([&] {
        size_t got = 0;
        CURL* e = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_URL, url.constData());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &got);
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        const CURLcode rc = curl_easy_perform(e);
        curl_easy_cleanup(e);
        return rc == CURLE_OK && got == size_t(body_size);
    });
}

// The curl program, its own CPU time (user and system) from wait4.
Sample run_curl_program(const QByteArray& url)
{
    Sample s;
    const char* argv[] = {"/usr/bin/curl", "-s",   "-f", "--noproxy", "*", "-o", "/dev/null",
                          url.constData(), nullptr};
    const double wall0 = now_ms(CLOCK_MONOTONIC);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return s;
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid)
        return s;
    s.wall_ms = now_ms(CLOCK_MONOTONIC) - wall0;
    s.cpu_ms = tv_ms(ru.ru_utime) + tv_ms(ru.ru_stime);
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return s;
}

int free_port()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = count_argument(argc, argv, 1, 12);
    if (!QFile::exists(QStringLiteral("/usr/bin/curl"))) {
        std::fprintf(stderr, "web_request_bench: /usr/bin/curl is missing\n");
        return 1;
    }
    const int port = free_port();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(YH_SOURCE_DIR "/scripts/http_test_server.py"), QStringLiteral("--port"),
                  QString::number(port), QStringLiteral("--max-seconds"), QStringLiteral("180")});
    if (!server.waitForStarted()) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    bool up = false;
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
    curl_global_init(CURL_GLOBAL_DEFAULT);

    enum { ours, bare, program, contestants };
    const std::array<const char*, contestants> names{"web_request", "libcurl, discarding",
                                                     "curl -o /dev/null"};
    const std::array<std::function<Sample(const QByteArray&)>, contestants> run{run_web_request, run_libcurl,
                                                                                run_curl_program};
    // Every order of the three contestants, in turn.
    const std::array<std::array<int, contestants>, 6> orders{
        {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}}};

    std::array<std::vector<double>, contestants> wall, cpu;
    std::vector<double> wall_vs_curl, cpu_vs_curl, wall_vs_libcurl, cpu_vs_libcurl;
    for (int c = 0; c < contestants; ++c) // one warm-up each, not counted
        run[size_t(c)](url);
    for (int r = 0; r < rounds; ++r) {
        std::array<Sample, contestants> got;
        for (const int c : orders[size_t(r) % orders.size()]) {
            got[size_t(c)] = run[size_t(c)](url);
            if (!got[size_t(c)].ok) {
                std::fprintf(stderr, "%s did not receive the %lld bytes\n", names[size_t(c)],
                             static_cast<long long>(body_size));
                return 1;
            }
        }
        for (size_t c = 0; c < contestants; ++c) {
            wall[c].push_back(got[c].wall_ms);
            cpu[c].push_back(got[c].cpu_ms);
        }
        wall_vs_curl.push_back(got[ours].wall_ms / got[program].wall_ms);
        cpu_vs_curl.push_back(got[ours].cpu_ms / got[program].cpu_ms);
        wall_vs_libcurl.push_back(got[ours].wall_ms / got[bare].wall_ms);
        cpu_vs_libcurl.push_back(got[ours].cpu_ms / got[bare].cpu_ms);
    }

    std::printf("web_request_bench: %lld MiB body over loopback, medians of %d rounds (order alternating)\n",
                static_cast<long long>(body_size >> 20), rounds);
    std::printf("  %-22s %10s %10s\n", "", "wall ms", "CPU ms");
    for (size_t c = 0; c < contestants; ++c)
        std::printf("  %-22s %10.1f %10.1f\n", names[c], median(wall[c]), median(cpu[c]));
    std::printf("  web_request / curl      wall %.2f   CPU %.2f   (goal: wall <= 1.3, CPU <= 1.5)\n",
                median(wall_vs_curl), median(cpu_vs_curl));
    std::printf("  web_request / libcurl   wall %.2f   CPU %.2f\n", median(wall_vs_libcurl),
                median(cpu_vs_libcurl));

    server.terminate();
    server.waitForFinished(3000);
    return 0;
}
