// The main program's start-up against a bare Qt Widgets window, side by side in one run.
//
// Starts a throwaway catalogue server of its own (scripts/mariadb-server) and a program folder whose
// settings reach it (no update server, so the version check asks nobody), then, in rounds that
// alternate which goes first, starts
//   the program:  the built 砚衡小助手.exe with YH_PROGRAM_FOLDER naming that folder, timed from the
//                 exec to the first exposure of its loading window, to the loading window's hiding
//                 and to the first exposure of its main window;
//   bare window:  startup_bare_window (a QWidget shown at once), timed from the exec to its first
//                 exposure.
// Both run with the bench's probe (startup_probe, LD_PRELOAD), which reports those moments through a
// pipe; nothing in the program is changed for the bench. The program's figure is its exec to the main
// window less the loading window's fixed 3000 ms hold (which follows the connection, so the figure
// still holds the connect to the loopback server). Each process is ended by its id once its window is
// up. Prints the rounds, the medians with their ranges and the median ratio of the rounds' pairs.
//
// Offscreen by default (DISPLAY is not passed on); with QT_QPA_PLATFORM=xcb under the display of
// DISPLAY, or an Xvfb of the bench's own when DISPLAY is not set.
//
//   startup_bench [rounds]
#include "bench_server.h"
#include "bench_stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
constexpr double kHoldMs = 3000;
constexpr int kProbeFd = 3;
using Clock = std::chrono::steady_clock;

struct Spawned
{
    pid_t pid = -1;
    int read_fd = -1;
};

// The current environment with `set` put in (an empty value removes the variable).
std::vector<std::string> environment(const std::map<std::string, std::string>& set)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!set.count(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : set) {
        if (!value.empty())
            env.push_back(name + '=' + value);
    }
    return env;
}

// Starts `program` with `env`, its descriptor kProbeFd the write end of a pipe whose read end is
// returned, its output to `log`.
Spawned spawn(const std::string& program, const std::vector<std::string>& env, const std::string& log)
{
    Spawned s;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return s;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kProbeFd);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (::posix_spawn(&s.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        s.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (s.pid < 0) {
        ::close(fds[0]);
        return s;
    }
    s.read_fd = fds[0];
    return s;
}

void end_spawned(Spawned& s)
{
    if (s.pid > 0) {
        ::kill(s.pid, SIGKILL);
        ::waitpid(s.pid, nullptr, 0);
    }
    if (s.read_fd >= 0)
        ::close(s.read_fd);
    s = {};
}

// Milliseconds from `t0` to the probe's time `ns`.
double ms_after(Clock::time_point t0, long long ns)
{
    const auto at = Clock::time_point(std::chrono::nanoseconds(ns));
    return std::chrono::duration<double, std::milli>(at - t0).count();
}

// One start: the probe's events, "expose CLASS" / "hide CLASS" to milliseconds after the exec (the
// first of each), read until "expose `until`" has come. Empty, with a message, when the program ends
// first, shows a message box or takes longer than 60 s.
std::map<std::string, double> run_once(const std::string& program, const std::vector<std::string>& env,
                                       const std::string& log, const std::string& until)
{
    std::map<std::string, double> events;
    const Clock::time_point t0 = Clock::now();
    Spawned s = spawn(program, env, log);
    if (s.pid < 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return {};
    }
    std::string pending;
    const std::string wanted = "expose " + until;
    bool done = false;
    while (!done) {
        const double left = 60000 - ms_since(t0);
        pollfd p{s.read_fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) {
            std::fprintf(stderr, "%s: no window within 60 s\n", program.c_str());
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(s.read_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::fprintf(stderr, "%s ended before its window was up; its output is in %s\n", program.c_str(),
                         log.c_str());
            break;
        }
        pending.append(buffer, size_t(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const size_t last = line.rfind(' ');
            if (last == std::string::npos)
                continue;
            const std::string what = line.substr(0, last);
            events.emplace(what, ms_after(t0, std::atoll(line.c_str() + last + 1)));
            if (what == "expose QMessageBox") {
                std::fprintf(stderr, "%s shows a message box; its output is in %s\n", program.c_str(),
                             log.c_str());
                done = true;
                events.clear();
            } else if (what == wanted) {
                done = true;
            }
        }
    }
    end_spawned(s);
    if (!events.count(wanted))
        events.clear();
    return events;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An Xvfb of the bench's own on the first free display; its display name (":N"), empty when it did
// not start.
std::string start_xvfb(Spawned& xvfb, const std::string& log)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kProbeFd);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const char* argv[] = {"Xvfb",        "-displayfd", "3",   "-screen", "0",
                          "1280x800x24", "-nolisten",  "tcp", nullptr};
    if (::posix_spawnp(&xvfb.pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        xvfb.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const Clock::time_point t0 = Clock::now();
    while (xvfb.pid > 0 && ms_since(t0) < 20000 && ::poll(&p, 1, 20000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start; its log is %s\n", log.c_str());
        end_spawned(xvfb);
        return {};
    }
    return ':' + number;
}

struct Stat
{
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double med() const { return median(values); }
    double low() const { return *std::min_element(values.begin(), values.end()); }
    double high() const { return *std::max_element(values.begin(), values.end()); }
};

void print_stat(const char* what, const Stat& s, const char* unit)
{
    std::printf("  %-58s %7.2f%s (%.2f-%.2f)\n", what, s.med(), unit, s.low(), s.high());
}
} // namespace

int main(int argc, char** argv)
{
    note_unoptimised_build(" for the ratio");
    QCoreApplication app(argc, argv);
    const int rounds = count_argument(argc, argv, 1, 11);
    const std::string platform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                     ? "offscreen"
                                     : qgetenv("QT_QPA_PLATFORM").toStdString();

    BenchCatalogue server("startup_bench");
    if (!server.ok())
        return 1;
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("system/config"));
    if (!folder.isValid() || !QDir().mkpath(config) ||
        !write_file(config + QStringLiteral("/config.ini"),
                    "[database server]\r\nServeraddress=" + server.host() + "\r\nusername=" + server.user() +
                        "\r\npassword=" + server.password() + "\r\ndatabase=" + server.database() +
                        "\r\nport=" + QByteArray::number(server.port()) + "\r\n") ||
        !QFile::setPermissions(config + QStringLiteral("/config.ini"),
                               QFile::ReadOwner | QFile::WriteOwner) ||
        !write_file(config + QStringLiteral("/service.ini"), "[service]\r\n") ||
        !write_file(folder.filePath(QStringLiteral("vs.txt")), "bench\r\nvs=1.0\r\n")) {
        std::fprintf(stderr, "cannot write the program folder\n");
        return 1;
    }
    const std::string log = folder.filePath(QStringLiteral("programs.log")).toStdString();

    std::string display;
    Spawned xvfb;
    if (platform == "xcb") {
        display = qgetenv("DISPLAY").toStdString();
        if (display.empty())
            display = start_xvfb(xvfb, folder.filePath(QStringLiteral("xvfb.log")).toStdString());
        if (display.empty())
            return 1;
    }
    const std::vector<std::string> env = environment({
        {"QT_QPA_PLATFORM", platform},
        {"DISPLAY", display},
        {"WAYLAND_DISPLAY", ""},
        {"LD_PRELOAD", YH_STARTUP_PROBE},
        {"YH_STARTUP_PROBE_FD", std::to_string(kProbeFd)},
        {"YH_PROGRAM_FOLDER", folder.path().toStdString()},
    });
    const std::string program = YH_MAIN_PROGRAM, bare = YH_BARE_WINDOW;

    std::printf("startup_bench: %s, %d rounds; each starts the program and the bare window, alternating "
                "which goes first\n",
                platform.c_str(), rounds);
    // One untimed start each, so that both find their libraries in the page cache.
    bool ok =
        !run_once(program, env, log, "MainWindow").empty() && !run_once(bare, env, log, "QWidget").empty();
    Stat bare_ms, loading_ms, main_ms, after_loading_ms, ratio, loading_ratio;
    for (int r = 0; ok && r < rounds; ++r) {
        std::map<std::string, double> p, b;
        if (r % 2) {
            b = run_once(bare, env, log, "QWidget");
            p = run_once(program, env, log, "MainWindow");
        } else {
            p = run_once(program, env, log, "MainWindow");
            b = run_once(bare, env, log, "QWidget");
        }
        if (p.empty() || b.empty() || !p.count("expose LoadingWindow") || !p.count("hide LoadingWindow")) {
            ok = false;
            break;
        }
        const double to_loading = p["expose LoadingWindow"];
        const double to_main = p["expose MainWindow"] - kHoldMs;
        const double after_loading = p["expose MainWindow"] - p["hide LoadingWindow"];
        const double base = b["expose QWidget"];
        bare_ms.add(base);
        loading_ms.add(to_loading);
        main_ms.add(to_main);
        after_loading_ms.add(after_loading);
        ratio.add(to_main / base);
        loading_ratio.add(to_loading / base);
        std::printf("round %2d: program %.1f ms to the main window (%.1f without the hold), %.1f to the "
                    "loading window, main window %.1f after the loading window; bare window %.1f ms\n",
                    r + 1, to_main + kHoldMs, to_main, to_loading, after_loading, base);
    }
    if (xvfb.pid > 0) {
        ::kill(xvfb.pid, SIGTERM);
        ::waitpid(xvfb.pid, nullptr, 0);
    }
    if (!ok)
        return 1;
    std::printf("medians (ranges) of %d rounds, from the exec:\n", rounds);
    print_stat("bare Qt Widgets window, to its first exposure:", bare_ms, " ms");
    print_stat("program, to the loading window's first exposure:", loading_ms, " ms");
    print_stat("program, to the main window's, without the 3000 ms hold:", main_ms, " ms");
    print_stat("program, loading window hidden to the main window's:", after_loading_ms, " ms");
    print_stat("ratio to the loading window / bare window (pairs):", loading_ratio, "");
    print_stat("ratio to the main window (no hold) / bare window (pairs):", ratio, "");
    std::printf("  goal: main window ratio <= 1.50\n");
    return 0;
}
