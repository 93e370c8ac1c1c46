/*
 * Runs the benchmarks' database server through a shell script and connects to it. The constructor
 * picks a port, starts the server in a temporary folder, opens the program's connection and runs
 * the statements; ok_ turns true only after the last of these. The folder's path is kept in a
 * file-wide variable, through which the destructor and the watchdog thread stop the same server.
 */
#include "bench_server.h"

#include "db.h"
#include "gbk.h"

#include <QProcess>
#include <QTcpServer>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
QString g_server_dir;

// Runs scripts/mariadb-server with `args`; true when it succeeded.
bool bench_mariadb(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral(YH_SOURCE_DIR "/scripts/mariadb-server")} + args);
    // Also false when bash could not be started. The second wait lets a killed process end before
    // p is destroyed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Stops whatever runs in this run's server folder (also from the watchdog thread).
void stop_bench_mariadb()
{
    if (!g_server_dir.isEmpty())
        bench_mariadb({QStringLiteral("stop"), g_server_dir});
}
} // namespace

int free_port()
{
    // Port 0 lets the system choose; the probe closes on return, freeing the port for the server.
    // A failed listen gives 0, which the constructor rejects.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QByteArray g(const char* utf8)
{
    return unicode_to_gbk(QString::fromUtf8(utf8));
}

BenchCatalogue::BenchCatalogue(const char* name, const QStringList& sql_files,
                               const QList<QByteArray>& statements)
{
    port_ = free_port();
    if (!dir_.isValid() || port_ <= 0) {
        std::fprintf(stderr, "no folder or port for the server\n");
        return;
    }
    const QString server_dir = dir_.filePath(QStringLiteral("mariadb"));
    // Set before the start, so that the destructor, which runs even after the early returns below,
    // can stop a partly started server.
    g_server_dir = server_dir;
    // Whatever happens, the server does not outlive the run by more than ten minutes.
    std::thread([bench = std::string(name)] {
        std::this_thread::sleep_for(std::chrono::minutes(10));
        std::fprintf(stderr, "%s: time limit reached\n", bench.c_str());
        stop_bench_mariadb();
        ::_exit(3);
    }).detach();
    if (!bench_mariadb(QStringList{QStringLiteral("start"), server_dir, QString::number(port_)} +
                       sql_files)) {
        std::fprintf(stderr, "server did not start\n");
        return;
    }
    if (!db_open(host(), user(), password(), database(), port_)) {
        std::fprintf(stderr, "db_open failed\n");
        return;
    }
    for (const QByteArray& statement : statements) {
        if (!db_execute(statement)) {
            std::fprintf(stderr, "filling the table failed\n");
            return;
        }
    }
    ok_ = true;
}

BenchCatalogue::~BenchCatalogue()
{
    // Runs before dir_ is destroyed, so the server is stopped before its folder is deleted.
    stop_bench_mariadb();
}

MYSQL* bare_connect(const BenchCatalogue& server)
{
    MYSQL* bare = mysql_init(nullptr);
    if (!bare)
        return nullptr;
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_options(bare, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_options(bare, MYSQL_SET_CHARSET_NAME, "gbk");
    if (!mysql_real_connect(bare, server.host().constData(), server.user().constData(),
                            server.password().constData(), server.database().constData(),
                            static_cast<unsigned int>(server.port()), nullptr, 0)) {
        // The message belongs to the handle, so it is printed before the close.
        std::fprintf(stderr, "bare connect failed: %s\n", mysql_error(bare));
        mysql_close(bare);
        return nullptr;
    }
    return bare;
}
