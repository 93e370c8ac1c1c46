#include "process_finder.h"

#include <QDir>
#include <QFile>

#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray proc_path(std::uint32_t pid, const char* what)
{
    return "/proc/" + QByteArray::number(pid) + '/' + what;
}

// Through syscall(): this C library's <sys/pidfd.h> declares its wrappers without C linkage.
int open_pidfd(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int send_signal(int pidfd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

bool name_matches(const QByteArray& file_name, const QString& folded)
{
    return !file_name.isEmpty() && QString::fromUtf8(file_name).toCaseFolded() == folded;
}

} // namespace

QByteArray process_file_name(std::uint32_t pid)
{
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlink(proc_path(pid, "exe").constData(), target, PATH_MAX);
    if (n <= 0)
        return {};
    QByteArray path(target, n);
    static const QByteArray deleted = " (deleted)";
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path.mid(path.lastIndexOf('/') + 1);
}

bool process_of_this_user(std::uint32_t pid)
{
    QFile status(QString::fromLatin1(proc_path(pid, "status")));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const uid_t me = ::geteuid();
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        if (ids.size() < 2)
            return false;
        bool real_ok = false, effective_ok = false;
        const uint real = ids[0].toUInt(&real_ok);
        const uint effective = ids[1].toUInt(&effective_ok);
        return real_ok && effective_ok && real == me && effective == me;
    }
    return false;
}

std::uint32_t find_process_by_name(const QString& name)
{
    const QString folded = name.toCaseFolded();
    std::vector<std::uint32_t> ids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const uint pid = entry.toUInt(&ok);
        if (ok && pid > 0)
            ids.push_back(pid);
    }
    std::sort(ids.begin(), ids.end());
    const std::uint32_t self = std::uint32_t(::getpid());
    for (const std::uint32_t pid : ids) {
        if (pid != self && name_matches(process_file_name(pid), folded) && process_of_this_user(pid))
            return pid;
    }
    return 0;
}

bool terminate_process(std::uint32_t pid, const QString& name, int wait_ms)
{
    if (pid == 0 || pid > std::uint32_t(INT_MAX) || pid == std::uint32_t(::getpid()))
        return false;
    const int fd = open_pidfd(pid_t(pid));
    if (fd < 0)
        return false;
    // Checked through the pinned process: if the id was reused before the pidfd was opened, the
    // signal below fails (ESRCH) unless the process checked here is the one behind the pidfd.
    const bool ours = process_of_this_user(pid) &&
                      (name.isEmpty() || name_matches(process_file_name(pid), name.toCaseFolded()));
    if (!ours || send_signal(fd, SIGKILL) != 0) {
        ::close(fd);
        return false;
    }
    // The pidfd turns readable when the process has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(std::max<long long>(0, left.count())));
        if (r > 0) {
            ended = true;
            break;
        }
        if (r == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    return ended;
}
