#include "bench_server.h"

#include "gbk.h"

#include <QProcess>
#include <QTcpServer>

namespace {
QString g_server_dir;
}

bool bench_mariadb(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), QStringList{QStringLiteral(YH_SOURCE_DIR "/scripts/mariadb-server")} + args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void set_bench_mariadb_dir(const QString& dir)
{
    g_server_dir = dir;
}

void stop_bench_mariadb()
{
    if (!g_server_dir.isEmpty())
        bench_mariadb({QStringLiteral("stop"), g_server_dir});
}

int free_port()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QByteArray g(const char* utf8)
{
    return unicode_to_gbk(QString::fromUtf8(utf8));
}
