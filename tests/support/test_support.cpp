/*
 * Supplies the tests' surroundings: server settings from environment variables, databases filled
 * through the mariadb command line client, and temporary program folders. Both make_database and
 * admin_sql go through run_client, which starts one client process per call, as root, over the
 * socket that test_db reports. A ProgramFolder is filled first, by its constructor and its write
 * methods, and install then passes its path on to the program.
 */
#include "test_support.h"

#include "gbk.h"
#include "program.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace testsupport {

// A variable that is set but empty counts as unset, so the fallback applies to both.
QByteArray env(const char* name, const QByteArray& fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : v;
}

TestDb test_db()
{
    TestDb db;
    db.host = env("YH_TEST_DB_HOST", "127.0.0.1");
    db.user = env("YH_TEST_DB_USER", "yhtest");
    db.password = env("YH_TEST_DB_PASSWORD", "yhtest-pw");
    db.database = env("YH_TEST_DB_NAME", "qtlw");
    db.socket = env("YH_TEST_DB_SOCKET");
    db.port = env("YH_TEST_DB_PORT", "3306").toInt();
    return db;
}

namespace {
bool run_client(const QStringList& extra, const QByteArray& input)
{
    const TestDb db = test_db();
    QProcess p;
    // The client accepts --no-defaults only as its first option, so the caller's arguments go
    // after it.
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + QString::fromLocal8Bit(db.socket),
                     QStringLiteral("-uroot")};
    args += extra;
    p.start(QStringLiteral("mariadb"), args);
    if (!p.waitForStarted())
        return false;
    p.write(input);
    // Ends the client's standard input; without this it would keep waiting for more statements.
    p.closeWriteChannel();
    p.waitForFinished(300000);
    if (p.exitCode() != 0)
        qWarning("mariadb client failed: %s", p.readAllStandardError().constData());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

TestDb make_database(const QByteArray& name, bool with_rows)
{
    TestDb db = test_db();
    db.database = "qtlw_" + name;
    QByteArray sql = "DROP DATABASE IF EXISTS " + db.database + "; CREATE DATABASE " + db.database +
                     " DEFAULT CHARACTER SET gbk;\n";
    // Names no database, because the new one may not exist yet.
    run_client({}, sql);
    QStringList files{source_dir() + QStringLiteral("/tests/fixtures/catalogue_schema.sql")};
    if (with_rows) {
        const QDir fixtures(source_dir() + QStringLiteral("/tests/fixtures"));
        for (const QString& f : fixtures.entryList({QStringLiteral("rows_*.sql")}, QDir::Files, QDir::Name))
            files += fixtures.filePath(f);
    }
    for (const QString& f : files) {
        QFile in(f);
        if (!in.open(QIODevice::ReadOnly) ||
            !run_client({QStringLiteral("--default-character-set=utf8mb4"), QString::fromLocal8Bit(db.database)},
                        in.readAll()))
            qWarning("fixture %s not loaded", qPrintable(f));
    }
    return db;
}

bool admin_sql(const QString& statements, const QByteArray& database)
{
    const TestDb shared = test_db();
    // The character set told to the client has to match the GBK bytes piped into it.
    return run_client({QStringLiteral("--default-character-set=gbk"),
                       QString::fromLocal8Bit(database.isEmpty() ? shared.database : database)},
                      unicode_to_gbk(statements));
}

int http_port()
{
    return env("YH_TEST_HTTP_PORT", "0").toInt();
}

QString source_dir()
{
    return QString::fromLocal8Bit(env("YH_SOURCE_DIR"));
}

ProgramFolder::ProgramFolder(bool with_config_dir)
{
    if (with_config_dir)
        QDir(dir_.path()).mkpath(QStringLiteral("system/config"));
    write(QStringLiteral("vs.txt"), QByteArrayLiteral("\r\nvs=1.0\r\n"));
}

void ProgramFolder::write(const QString& relative, const QByteArray& bytes) const
{
    QFile f(file(relative));
    QDir().mkpath(QFileInfo(f).absolutePath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

void ProgramFolder::write_settings(const TestDb& db) const
{
    QByteArray ini = "[database server]\r\nServeraddress=" + db.host + "\r\nusername=" + db.user +
                     "\r\npassword=" + db.password + "\r\ndatabase=" + db.database +
                     "\r\nport=" + QByteArray::number(db.port) + "\r\nvs=1.0\r\n";
    write(QStringLiteral("system/config/config.ini"), ini);
}

void ProgramFolder::write_service(const QString& ini_lines) const
{
    // GBK second bytes are 0x40 or higher, so replacing the byte 0x0A cannot split a character.
    // Lines should come with a bare LF: "a=1\nb=2" becomes "a=1\r\nb=2", and the closing CR LF is
    // added below.
    QByteArray bytes = "[service]\r\n" + unicode_to_gbk(ini_lines).replace("\n", "\r\n");
    if (!bytes.endsWith("\r\n"))
        bytes += "\r\n";
    write(QStringLiteral("system/config/service.ini"), bytes);
}

void ProgramFolder::install() const
{
    // The directory is deleted together with this object, so the object has to outlive the use of
    // the path.
    set_program_folder(dir_.path());
}

} // namespace testsupport
