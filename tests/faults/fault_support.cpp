#include "fault_support.h"

#include "gbk.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace faulttest {

// ---- the run's tree ---------------------------------------------------------------------------

FaultRoot::FaultRoot()
{
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    QByteArray name = base + "/yh-faults-XXXXXX";
    if (!mkdtemp(name.data()))
        return;
    root_ = QString::fromLocal8Bit(name);
    const QDir d(root_);
    for (const char* sub : {"home", "home/.config", "home/.cache", "home/.local/share", "home/.local/state",
                            "tmp", "run", "program", "server"})
        d.mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root_ + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray r = name;
    qputenv("HOME", r + "/home");
    qputenv("XDG_CONFIG_HOME", r + "/home/.config");
    qputenv("XDG_CACHE_HOME", r + "/home/.cache");
    qputenv("XDG_DATA_HOME", r + "/home/.local/share");
    qputenv("XDG_STATE_HOME", r + "/home/.local/state");
    qputenv("XDG_RUNTIME_DIR", r + "/run");
    qputenv("TMPDIR", r + "/tmp");
}

FaultRoot::~FaultRoot()
{
    if (!root_.isEmpty() && qEnvironmentVariableIsEmpty("YH_FAULTS_KEEP"))
        QDir(root_).removeRecursively();
}

QStringList FaultRoot::watched() const
{
    return {root_ + QStringLiteral("/home"), root_ + QStringLiteral("/tmp"), root_ + QStringLiteral("/run")};
}

TreeSnapshot snapshot(const QStringList& folders)
{
    TreeSnapshot out;
    for (const QString& folder : folders) {
        out.insert(folder, QStringLiteral("root"));
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st
            {
            };
            if (lstat(QFile::encodeName(path).constData(), &st) != 0) {
                out.insert(path, QStringLiteral("gone"));
                continue;
            }
            QString kind = S_ISDIR(st.st_mode)   ? QStringLiteral("dir")
                           : S_ISREG(st.st_mode) ? QStringLiteral("file")
                           : S_ISLNK(st.st_mode) ? QStringLiteral("link")
                                                 : QStringLiteral("other");
            QString entry = QStringLiteral("%1 %2 %3 %4.%5")
                                .arg(kind)
                                .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                                .arg(qint64(st.st_size))
                                .arg(qint64(st.st_mtim.tv_sec))
                                .arg(qint64(st.st_mtim.tv_nsec));
            if (S_ISREG(st.st_mode)) {
                QFile f(path);
                if (f.open(QIODevice::ReadOnly))
                    entry +=
                        u' ' + QString::fromLatin1(
                                   QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
            } else if (S_ISLNK(st.st_mode)) {
                entry += u' ' + QFile::symLinkTarget(path);
            }
            out.insert(path, entry);
        }
    }
    return out;
}

QStringList differences(const TreeSnapshot& before, const TreeSnapshot& after)
{
    QStringList out;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            out << u"- "_s + it.key();
        else if (after.value(it.key()) != it.value())
            out << u"~ "_s + it.key() + u": "_s + it.value() + u" -> "_s + after.value(it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            out << u"+ "_s + it.key() + u": "_s + it.value();
    return out;
}

qint64 elapsed_ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// ---- the database server ----------------------------------------------------------------------

bool OwnDbServer::start()
{
    return db_.start({u"catalogue_schema.sql"_s, u"rows_base.sql"_s, u"rows_query.sql"_s});
}

QByteArray OwnDbServer::user() const
{
    return testsupport::env("YH_DB_USER", "yhtest");
}

QByteArray OwnDbServer::password() const
{
    return testsupport::env("YH_DB_PASSWORD", "yhtest-pw");
}

pid_t OwnDbServer::pid() const
{
    QFile f(db_.folder() + QStringLiteral("/pid"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const pid_t pid = pid_t(f.readAll().trimmed().toLong(&ok));
    if (!ok || pid <= 0)
        return 0;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray want = "--datadir=" + QFile::encodeName(QDir(db_.folder()).absolutePath()) + "/data";
    return cmdline.readAll().split('\0').contains(want) ? pid : 0;
}

bool OwnDbServer::send(int signal) const
{
    const pid_t p = pid();
    return p > 0 && ::kill(p, signal) == 0;
}

namespace {
bool run_client(const QString& socket, const QStringList& extra, const QByteArray& input, QByteArray* output)
{
    QProcess p;
    p.start(QStringLiteral("mariadb"),
            QStringList{QStringLiteral("--no-defaults"), u"--socket="_s + socket, QStringLiteral("-uroot"),
                        QStringLiteral("--default-character-set=gbk")} +
                extra);
    if (!p.waitForStarted())
        return false;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    if (p.exitCode() != 0)
        qWarning("mariadb client failed: %s", p.readAllStandardError().constData());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

bool OwnDbServer::admin(const QString& sql) const
{
    return run_client(db_.folder() + QStringLiteral("/sock"), {QString::fromLatin1(database())},
                      unicode_to_gbk(sql), nullptr);
}

QString OwnDbServer::admin_query(const QString& sql) const
{
    QByteArray out;
    if (!run_client(db_.folder() + QStringLiteral("/sock"),
                    {QStringLiteral("-N"), QStringLiteral("-B"), QString::fromLatin1(database())},
                    unicode_to_gbk(sql), &out))
        return QString();
    return gbk_to_unicode(out).trimmed();
}

int OwnDbServer::program_connections() const
{
    bool ok = false;
    const int n = admin_query(u"SELECT COUNT(*) FROM information_schema.processlist WHERE user = '"_s +
                              QString::fromLatin1(user()) + u"';"_s)
                      .toInt(&ok);
    return ok ? n : -1;
}

// ---- the raw HTTP server ----------------------------------------------------------------------

RawHttpServer::RawHttpServer(Route route) : route_(std::move(route))
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return;
    }
    listen_fd_ = fd;
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

RawHttpServer::~RawHttpServer()
{
    stopping_ = true;
    released_.notify_all();
    if (acceptor_.joinable())
        acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard l(mutex_);
        threads.swap(connections_);
    }
    for (std::thread& t : threads)
        t.join();
    if (listen_fd_ >= 0)
        close(listen_fd_);
}

QByteArray RawHttpServer::base() const
{
    return "http://127.0.0.1:" + QByteArray::number(port_);
}

QList<QByteArray> RawHttpServer::paths() const
{
    std::lock_guard l(mutex_);
    return paths_;
}

void RawHttpServer::clear_paths()
{
    std::lock_guard l(mutex_);
    paths_.clear();
}

int RawHttpServer::stalled() const
{
    std::lock_guard l(mutex_);
    return stalled_;
}

void RawHttpServer::release_stalled(bool reset)
{
    {
        std::lock_guard l(mutex_);
        ++release_round_;
        release_reset_ = reset;
    }
    released_.notify_all();
}

void RawHttpServer::accept_loop()
{
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard l(mutex_);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

namespace {
bool send_all(int fd, const char* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// Closes with a reset instead of the orderly end.
void reset_close(int fd)
{
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}
} // namespace

void RawHttpServer::serve(int fd)
{
    // The request's head, up to its empty line.
    QByteArray head;
    char buf[4096];
    while (!head.contains("\r\n\r\n") && head.size() < 65536 && !stopping_) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0)
            break;
        head.append(buf, r);
    }
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray path = first.size() >= 2 ? first[1] : QByteArray();
    {
        std::lock_guard l(mutex_);
        paths_ << path;
    }
    const Reply reply = route_ ? route_(path) : Reply{};
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: " + reply.type +
                              "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                              "\r\nConnection: close\r\n" + reply.headers + "\r\n";
    switch (reply.act) {
    case Act::Answer:
        send_all(fd, header.constData(), size_t(header.size()));
        send_all(fd, reply.body.constData(), size_t(reply.body.size()));
        shutdown(fd, SHUT_WR);
        // The client closes once it has the whole answer.
        for (int i = 0; i < 100 && !stopping_; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && recv(fd, buf, sizeof buf, 0) <= 0)
                break;
        }
        close(fd);
        return;
    case Act::ResetMidBody:
        send_all(fd, header.constData(), size_t(header.size()));
        send_all(fd, reply.body.constData(), size_t(reply.body.size() / 2));
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the half has arrived
        reset_close(fd);
        return;
    case Act::ResetBeforeAnswer:
        reset_close(fd);
        return;
    case Act::Stall: {
        std::unique_lock l(mutex_);
        ++stalled_;
        const int round = release_round_;
        released_.wait(l, [&] { return stopping_ || release_round_ != round; });
        --stalled_;
        const bool reset = release_reset_ || stopping_;
        l.unlock();
        if (reset)
            reset_close(fd);
        else
            close(fd);
        return;
    }
    }
}

// ---- the window thread's gaps -----------------------------------------------------------------

struct EventGapWatch::Impl
{
    QTimer timer;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    qint64 longest = 0;
};

EventGapWatch::EventGapWatch() : d_(std::make_unique<Impl>())
{
    d_->timer.setInterval(10);
    QObject::connect(&d_->timer, &QTimer::timeout, [d = d_.get()] {
        d->longest = std::max(d->longest, elapsed_ms(d->last));
        d->last = std::chrono::steady_clock::now();
    });
    d_->timer.start();
}

EventGapWatch::~EventGapWatch() = default;

qint64 EventGapWatch::longest_gap_ms() const
{
    return std::max(d_->longest, elapsed_ms(d_->last));
}

void report(const QString& line)
{
    qInfo("fault run: %s", qPrintable(line));
}

} // namespace faulttest
