#include "own_mariadb.h"

#include "test_support.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>

namespace testsupport {

namespace {

// A port that nothing listens on now, drawn from 10000-19999: below the build folders' shared test
// servers (20000 and up) and below Linux's range of ephemeral ports (32768 and up), from which
// outgoing connections take their local ports, so that no connection of another test running
// beside this one can take the port while the server is down between a stop and its restart.
int unused_own_port()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = quint16(10000 + QRandomGenerator::global()->bounded(10000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

} // namespace

OwnMariaDb::OwnMariaDb() : OwnMariaDb(QString()) {}

OwnMariaDb::OwnMariaDb(const QString& folder) : folder_(folder)
{
    if (folder_.isEmpty()) {
        dir_.emplace();
        folder_ = dir_->filePath(QStringLiteral("mariadb"));
    }
    port_ = unused_own_port();
}

OwnMariaDb::~OwnMariaDb()
{
    stop();
}

bool OwnMariaDb::run(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"),
            QStringList{source_dir() + QStringLiteral("/scripts/mariadb-server")} + args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool OwnMariaDb::start(const QStringList& fixtures)
{
    QStringList args{QStringLiteral("start"), folder_, QString::number(port_)};
    for (const QString& f : fixtures)
        args << source_dir() + QStringLiteral("/tests/fixtures/") + f;
    return valid() && run(args);
}

bool OwnMariaDb::stop()
{
    return valid() && run({QStringLiteral("stop"), folder_});
}

} // namespace testsupport
