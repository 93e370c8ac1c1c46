// web_request against bare libcurl and the curl program over loopback, in two parts.
//
// A 50 MiB body from a loopback HTTP server (scripts/http_test_server.py, which ends by itself
// after at most ten minutes): web_request, bare libcurl writing into a discarding callback and
// bare libcurl keeping the body in memory new for each fetch (the work web_request does too), the
// curl program started once for every fetch (so its figure includes the start of a process, about
// 10 ms), and one curl process that fetches the URL 20 times in a row (its figure is a twentieth of
// that process's time). The contestants take turns in an order that changes from round to round
// (each one comes first, second, ... equally often), so that none of them always meets a warm or a
// cold server. For each one it prints the median wall time and the median CPU time: for
// web_request and libcurl the CPU time of this process, every thread of it included, from the start
// of the request until a short idle pause after it (so work that a request leaves to a background
// thread is counted too); for the curl program the CPU time of its process. The ratios are medians
// of the ratios within a round.
//
// Then 1,000 small requests (a 1 KiB body each, a new connection each) from a small server in a
// child process of this program, one request at a time: web_request against bare libcurl with a new
// easy handle for every request, and against the same bare libcurl fetch carried out on a kept
// thread of its own while the caller waits, blocked in a read or in an event loop (what handing a
// request to a worker thread costs by itself, with nothing of web_request). The contestants take
// turns in rounds whose order alternates. Wall time per request and the CPU time of this process per
// request (every thread included), medians of the rounds, and the medians of the paired ratios.
//
//   web_request_bench [rounds] [small_rounds]
#include "bench_stats.h"
#include "web_request.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr qsizetype body_size = qsizetype(50) << 20;
constexpr int urls_per_curl = 20;
constexpr int small_requests = 1000;
constexpr int small_body = 1024;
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

// libcurl takes any return value other than the number of bytes offered as a write error and
// aborts the transfer, so the full count is returned although nothing is stored.
size_t discard(char*, size_t size, size_t nmemb, void* user)
{
    *static_cast<size_t*>(user) += size * nmemb;
    return size * nmemb;
}

size_t keep(char* data, size_t size, size_t nmemb, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * nmemb));
    return size * nmemb;
}

// One fetch through bare libcurl with a new easy handle, the body discarded or kept in memory new
// for the fetch (as web_request hands it back); the number of body bytes, -1 on failure.
long long libcurl_fetch(const QByteArray& url, bool keep_body = false)
{
    size_t got = 0;
    QByteArray body;
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    if (keep_body) {
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, keep);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    } else {
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &got);
    }
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    const CURLcode rc = curl_easy_perform(e);
    curl_easy_cleanup(e);
    if (keep_body)
        got = size_t(body.size());
    return rc == CURLE_OK ? static_cast<long long>(got) : -1;
}

Sample run_web_request(const QByteArray& url)
{
    return in_process([&] { return web_request(url).size() == body_size; });
}

Sample run_libcurl(const QByteArray& url)
{
    return in_process([&] { return libcurl_fetch(url) == body_size; });
}

Sample run_libcurl_keeping(const QByteArray& url)
{
    return in_process([&] { return libcurl_fetch(url, true) == body_size; });
}

// The curl program fetching `url` `times` times in one process, each to /dev/null; its own CPU
// time (user and system) from wait4. The figures are per fetch.
Sample curl_program(const QByteArray& url, int times)
{
    Sample s;
    std::vector<const char*> argv{"/usr/bin/curl", "-s", "-f", "--noproxy", "*"};
    for (int i = 0; i < times; ++i) {
        argv.push_back("-o");
        argv.push_back("/dev/null");
        argv.push_back(url.constData());
    }
    argv.push_back(nullptr);
    const double wall0 = now_ms(CLOCK_MONOTONIC);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0)
        return s;
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid)
        return s;
    s.wall_ms = (now_ms(CLOCK_MONOTONIC) - wall0) / times;
    s.cpu_ms = (tv_ms(ru.ru_utime) + tv_ms(ru.ru_stime)) / times;
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return s;
}

Sample run_curl_program(const QByteArray& url)
{
    return curl_program(url, 1);
}

Sample run_curl_program_20(const QByteArray& url)
{
    return curl_program(url, urls_per_curl);
}

int free_port()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

// The order of `n` contestants in round `r`: rotated by the round, reversed every other cycle.
std::vector<int> round_order(int n, int r)
{
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        order.push_back((i + r) % n);
    if ((r / n) % 2)
        std::reverse(order.begin(), order.end());
    return order;
}

// Runs every contestant once to warm up, then `rounds` rounds in the order of round_order; the
// samples of each round, by contestant. A contestant whose sample failed ends the bench with
// `failure` and its name.
template <size_t N>
std::vector<std::array<Sample, N>> alternating_rounds(int rounds, const std::function<Sample(size_t)>& run,
                                                      const std::array<const char*, N>& names,
                                                      const char* failure)
{
    for (size_t c = 0; c < N; ++c)
        run(c);
    std::vector<std::array<Sample, N>> all;
    for (int r = 0; r < rounds; ++r) {
        std::array<Sample, N> got;
        for (const int c : round_order(int(N), r)) {
            got[size_t(c)] = run(size_t(c));
            if (!got[size_t(c)].ok) {
                std::fprintf(stderr, "%s: %s\n", names[size_t(c)], failure);
                std::exit(1);
            }
        }
        all.push_back(got);
    }
    return all;
}

// The small requests' server, run in a child process: one connection at a time, the request read
// up to its empty line, a fixed 200 answer with a body of `small_body` bytes, the connection closed.
// It ends with its parent, and by itself after ten minutes.
[[noreturn]] void serve_small(int listener)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::alarm(600);
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                         std::to_string(small_body) + "\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < small_body; ++i)
        answer += char(i % 251);
    char buffer[4096];
    for (;;) {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0)
            continue;
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(c, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, size_t(n));
        }
        size_t sent = 0;
        while (sent < answer.size()) {
            const ssize_t n = ::write(c, answer.data() + sent, answer.size() - sent);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        ::close(c);
    }
}

// Starts the small server in a child process; its port, 0 when it could not be started.
int start_small_server(pid_t* child)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 128) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(listener);
        return 0;
    }
    *child = ::fork();
    if (*child == 0)
        serve_small(listener);
    ::close(listener);
    return *child > 0 ? ntohs(a.sin_port) : 0;
}

// `small_requests` requests one after another; wall and CPU time per request.
Sample small_batch(const std::function<bool()>& one)
{
    Sample s;
    const double cpu0 = now_ms(CLOCK_PROCESS_CPUTIME_ID);
    const double wall0 = now_ms(CLOCK_MONOTONIC);
    s.ok = true;
    for (int i = 0; i < small_requests && s.ok; ++i)
        s.ok = one();
    s.wall_ms = (now_ms(CLOCK_MONOTONIC) - wall0) / small_requests;
    s.cpu_ms = (now_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / small_requests;
    return s;
}

// Bare libcurl on a thread of its own that is kept between fetches: the least that a request handed
// to a worker thread costs (the hand-over and the wake-up back), without anything of web_request.
// The caller either blocks in a read or waits in an event loop, as web_request's caller does.
class KeptFetchThread
{
public:
    explicit KeptFetchThread(const QByteArray& url)
    {
        if (::pipe2(to_, O_CLOEXEC) != 0 || ::pipe2(back_, O_CLOEXEC) != 0)
            std::abort();
        thread_ = std::thread([this, url] {
            char c = 0;
            while (::read(to_[0], &c, 1) == 1) {
                c = libcurl_fetch(url) == small_body ? 1 : 0;
                if (::write(back_[1], &c, 1) != 1)
                    return;
            }
        });
    }
    ~KeptFetchThread()
    {
        ::close(to_[1]); // the thread's read ends
        thread_.join();
        for (const int fd : {to_[0], back_[0], back_[1]})
            ::close(fd);
    }
    KeptFetchThread(const KeptFetchThread&) = delete;
    KeptFetchThread& operator=(const KeptFetchThread&) = delete;

    bool fetch_blocked()
    {
        hand_over();
        char c = 0;
        return ::read(back_[0], &c, 1) == 1 && c == 1;
    }

    bool fetch_in_event_loop()
    {
        QEventLoop loop;
        QSocketNotifier answer(back_[0], QSocketNotifier::Read);
        char c = 0;
        QObject::connect(&answer, &QSocketNotifier::activated, &loop, [&] {
            if (::read(back_[0], &c, 1) != 1)
                c = 0;
            loop.quit();
        });
        hand_over();
        loop.exec();
        return c == 1;
    }

private:
    void hand_over()
    {
        const char c = 1;
        if (::write(to_[1], &c, 1) != 1)
            std::abort();
    }

    int to_[2] = {-1, -1};
    int back_[2] = {-1, -1};
    std::thread thread_;
};

void small_requests_part(const QByteArray& url, int rounds)
{
    enum { ours, bare, kept_blocked, kept_loop, contestants };
    KeptFetchThread kept(url);
    const std::array<const char*, contestants> names{"web_request", "libcurl, new handle",
                                                     "  on a kept thread, caller blocked",
                                                     "  on a kept thread, caller in a loop"};
    const std::array<std::function<bool()>, contestants> one{
        [&] { return web_request(url).size() == small_body; },
        [&] { return libcurl_fetch(url) == small_body; }, [&] { return kept.fetch_blocked(); },
        [&] { return kept.fetch_in_event_loop(); }};
    std::array<std::vector<double>, contestants> wall, cpu, wall_ratio, cpu_ratio; // ratios: to bare libcurl
    std::vector<double> ours_to_loop;
    const auto all = alternating_rounds<contestants>(
        rounds, [&](size_t c) { return small_batch(one[c]); }, names, "a small request failed");
    for (const auto& got : all) {
        for (size_t c = 0; c < contestants; ++c) {
            wall[c].push_back(got[c].wall_ms);
            cpu[c].push_back(got[c].cpu_ms);
            wall_ratio[c].push_back(got[c].wall_ms / got[bare].wall_ms);
            cpu_ratio[c].push_back(got[c].cpu_ms / got[bare].cpu_ms);
        }
        ours_to_loop.push_back(got[ours].wall_ms / got[kept_loop].wall_ms);
    }
    std::printf("%d small requests (%d-byte body, a new connection each), medians of %d rounds (order "
                "alternating)\n",
                small_requests, small_body, rounds);
    std::printf("  %-38s %9s %9s %14s %14s\n", "per request", "wall ms", "CPU ms", "wall/libcurl",
                "CPU/libcurl");
    for (size_t c = 0; c < contestants; ++c)
        std::printf("  %-38s %9.3f %9.3f %14.2f %14.2f\n", names[c], median(wall[c]), median(cpu[c]),
                    median(wall_ratio[c]), median(cpu_ratio[c]));
    std::printf("  web_request / libcurl   wall %.2f   CPU %.2f   (goal: wall <= 1.5)\n",
                median(wall_ratio[ours]), median(cpu_ratio[ours]));
    std::printf("  web_request / libcurl on a kept thread, caller in a loop   wall %.2f\n",
                median(ours_to_loop));
}

void large_body_part(const QByteArray& url, int rounds)
{
    enum { ours, bare, bare_keeping, program, program_20, contestants };
    const std::array<const char*, contestants> names{"web_request", "libcurl, discarding",
                                                     "libcurl, kept in memory", "curl, a process each",
                                                     "curl, 20 in one process"};
    const std::array<std::function<Sample(const QByteArray&)>, contestants> run{
        run_web_request, run_libcurl, run_libcurl_keeping, run_curl_program, run_curl_program_20};

    std::array<std::vector<double>, contestants> wall, cpu;
    std::array<std::vector<double>, contestants> wall_ratio, cpu_ratio; // web_request / contestant
    const auto all = alternating_rounds<contestants>(
        rounds, [&](size_t c) { return run[c](url); }, names, "the body did not arrive whole");
    for (const auto& got : all) {
        for (size_t c = 0; c < contestants; ++c) {
            wall[c].push_back(got[c].wall_ms);
            cpu[c].push_back(got[c].cpu_ms);
            wall_ratio[c].push_back(got[ours].wall_ms / got[c].wall_ms);
            cpu_ratio[c].push_back(got[ours].cpu_ms / got[c].cpu_ms);
        }
    }

    std::printf("web_request_bench: %lld MiB body over loopback, medians of %d rounds (order alternating)\n",
                static_cast<long long>(body_size >> 20), rounds);
    std::printf("  %-26s %10s %10s\n", "per fetch", "wall ms", "CPU ms");
    for (size_t c = 0; c < contestants; ++c)
        std::printf("  %-26s %10.1f %10.1f\n", names[c], median(wall[c]), median(cpu[c]));
    std::printf("  web_request / libcurl                         wall %.2f   CPU %.2f\n",
                median(wall_ratio[bare]), median(cpu_ratio[bare]));
    std::printf("  web_request / libcurl, kept in memory         wall %.2f   CPU %.2f\n",
                median(wall_ratio[bare_keeping]), median(cpu_ratio[bare_keeping]));
    std::printf("  web_request / curl, 20 fetches in one process wall %.2f   CPU %.2f\n",
                median(wall_ratio[program_20]), median(cpu_ratio[program_20]));
    std::printf("  web_request / curl, a process each            wall %.2f   CPU %.2f   (the curl figure "
                "includes the start of its process)\n",
                median(wall_ratio[program]), median(cpu_ratio[program]));
}

} // namespace

int main(int argc, char** argv)
{
    // The small server's process is forked before any thread exists.
    pid_t small_server = 0;
    const int small_port = start_small_server(&small_server);
    if (small_port == 0) {
        std::fprintf(stderr, "the small requests' server did not start\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const int rounds = count_argument(argc, argv, 1, 12);
    const int small_rounds = count_argument(argc, argv, 2, 10);
    note_unoptimised_build();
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
                  QString::number(port), QStringLiteral("--max-seconds"), QStringLiteral("600")});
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
    curl_global_init(CURL_GLOBAL_DEFAULT);

    large_body_part(
        "http://127.0.0.1:" + QByteArray::number(port) + "/bytes/" + QByteArray::number(body_size), rounds);
    small_requests_part("http://127.0.0.1:" + QByteArray::number(small_port) + "/small", small_rounds);

    server.terminate();
    server.waitForFinished(3000);
    ::kill(small_server, SIGKILL);
    ::waitpid(small_server, nullptr, 0);
    return 0;
}
