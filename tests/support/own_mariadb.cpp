#include "own_mariadb.h"

#include "test_support.h"

#include <QProcess>
#include <QTcpServer>

namespace testsupport {

OwnMariaDb::OwnMariaDb() : OwnMariaDb(QString()) {}

OwnMariaDb::OwnMariaDb(const QString& folder) : folder_(folder)
{
    if (folder_.isEmpty()) {
        dir_.emplace();
        folder_ = dir_->filePath(QStringLiteral("mariadb"));
    }
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, 0))
        port_ = probe.serverPort();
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
