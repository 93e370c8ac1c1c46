#pragma once
// What the fault runs share: a folder tree of the run's own (HOME, TMPDIR and the program folder
// inside it) with a snapshot of everything outside the program folder, a MariaDB server of the
// test's own that can be frozen, killed and restarted, a raw HTTP server that answers, stalls or
// resets connections on purpose, and a watch of the window thread's event processing.
#include "own_mariadb.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <csignal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace faulttest {

// The run's own tree: ROOT/home (HOME and the XDG folders), ROOT/tmp (TMPDIR), ROOT/run
// (XDG_RUNTIME_DIR), ROOT/program (the program folder) and ROOT/server (the database server's
// folder). Call before the application object exists: it sets the environment of the process.
class FaultRoot
{
public:
    FaultRoot();
    ~FaultRoot();
    FaultRoot(const FaultRoot&) = delete;
    FaultRoot& operator=(const FaultRoot&) = delete;

    bool valid() const { return !root_.isEmpty(); }
    QString root() const { return root_; }
    QString program() const { return root_ + QStringLiteral("/program"); }
    QString server() const { return root_ + QStringLiteral("/server"); }
    // The folders outside the program folder that nothing the program does may change.
    QStringList watched() const;

private:
    QString root_;
};

// Every entry under `folders`: its kind, mode, size, modification time and, for files, a hash of
// its contents. Two snapshots differ exactly where something was made, removed or changed.
using TreeSnapshot = QMap<QString, QString>;
TreeSnapshot snapshot(const QStringList& folders);
// The entries that differ, as "+ path", "- path" or "~ path".
QStringList differences(const TreeSnapshot& before, const TreeSnapshot& after);

// The ms since `start` (a steady clock), for the measured times.
qint64 elapsed_ms(std::chrono::steady_clock::time_point start);

// The database server of the run's own (testsupport::OwnMariaDb in the run's server folder, on a
// free port) with the catalogue schema and the base rows. It can be frozen (SIGSTOP), thawed
// (SIGCONT), killed (SIGKILL) and restarted.
class OwnDbServer
{
public:
    explicit OwnDbServer(const QString& folder) : db_(folder) {}
    ~OwnDbServer() { thaw(); } // a frozen server cannot stop
    OwnDbServer(const OwnDbServer&) = delete;
    OwnDbServer& operator=(const OwnDbServer&) = delete;

    // Starts it anew (an empty catalogue with the base rows) on its port.
    bool start();
    bool stop() { return db_.stop(); }
    int port() const { return db_.port(); }
    QByteArray host() const { return QByteArrayLiteral("127.0.0.1"); }
    QByteArray user() const;
    QByteArray password() const;
    QByteArray database() const { return QByteArrayLiteral("qtlw"); }

    // The server's process id from its pid file, only while that process is this folder's server.
    pid_t pid() const;
    bool freeze() { return send(SIGSTOP); }
    bool thaw() { return send(SIGCONT); }
    bool kill_now() { return send(SIGKILL); }

    // Statements as root over the socket (UTF-8 source text sent as GBK), and a query's output as
    // tab-separated lines. Never while the server is frozen.
    bool admin(const QString& sql) const;
    QString admin_query(const QString& sql) const;
    // Connections of the program's user open on the server now (-1 when the server cannot say).
    int program_connections() const;

private:
    bool send(int signal) const;

    testsupport::OwnMariaDb db_;
};

// A raw HTTP/1.1 server on loopback with a thread per connection. Each request is answered as the
// route says: in full, never (the connection is held until released), cut off by a reset after
// half of the body, or reset before any answer.
class RawHttpServer
{
public:
    enum class Act { Answer, Stall, ResetMidBody, ResetBeforeAnswer };
    struct Reply
    {
        Act act = Act::Answer;
        QByteArray body;
        QByteArray type = QByteArrayLiteral("application/octet-stream");
        QByteArray headers; // further header lines, each ending in CR LF
    };
    // Called on the server's threads with the request's path (query included).
    using Route = std::function<Reply(const QByteArray& path)>;

    explicit RawHttpServer(Route route);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    bool listening() const { return listen_fd_ >= 0; }
    int port() const { return port_; }
    QByteArray base() const;
    // The paths of the requests in the order they arrived.
    QList<QByteArray> paths() const;
    void clear_paths();
    // Connections held by a stall right now.
    int stalled() const;
    // Ends the held connections: closed (the client sees the end of the answer) or reset.
    void release_stalled(bool reset);

private:
    void accept_loop();
    void serve(int fd);

    Route route_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::thread> connections_;
    QList<QByteArray> paths_;
    int stalled_ = 0;
    int release_round_ = 0; // counts release_stalled calls
    bool release_reset_ = false;
};

// The longest time the window thread went without processing its events while the watch ran
// (a 10 ms timer on the window thread measures it).
class EventGapWatch
{
public:
    EventGapWatch();
    ~EventGapWatch();
    qint64 longest_gap_ms() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// One line of the fault run's measurements, printed as "fault run: ..." for the note.
void report(const QString& line);

} // namespace faulttest
