#include "test_support.h"

#include "gbk.h"
#include "program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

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
    QStringList args{QStringLiteral("--no-defaults"),
                     QStringLiteral("--socket=") + QString::fromLocal8Bit(db.socket),
                     QStringLiteral("-uroot")};
    args += extra;
    p.start(QStringLiteral("mariadb"), args);
    if (!p.waitForStarted())
        return false;
    p.write(input);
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
    run_client({}, sql);
    QStringList files{source_dir() + QStringLiteral("/tests/fixtures/catalogue_schema.sql")};
    if (with_rows) {
        const QDir fixtures(source_dir() + QStringLiteral("/tests/fixtures"));
        for (const QString& f : fixtures.entryList({QStringLiteral("rows_*.sql")}, QDir::Files, QDir::Name))
            files += fixtures.filePath(f);
    }
    for (const QString& f : files) {
        QFile in(f);
        if (!in.open(QIODevice::ReadOnly) || !run_client({QStringLiteral("--default-character-set=utf8mb4"),
                                                          QString::fromLocal8Bit(db.database)},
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

int ftp_port()
{
    return env("YH_TEST_FTP_PORT", "0").toInt();
}

QByteArray ftp_password()
{
    return env("YH_TEST_FTP_PASSWORD");
}

namespace {
QString made(const QString& path)
{
    QDir().mkpath(path);
    return path;
}
} // namespace

QString ftp_user_root(const QString& user)
{
    return made(QString::fromLocal8Bit(env("YH_TEST_SERVER_DIR")) + QStringLiteral("/ftp/root/") + user);
}

QString http_files_dir(const QString& name)
{
    return made(QString::fromLocal8Bit(env("YH_TEST_SERVER_DIR")) + QStringLiteral("/http/files/") + name);
}

void enter_own_pid_namespace(int argc, char** argv)
{
    static const char mark[] = "YH_TEST_OWN_PID_NAMESPACE";
    if (std::getenv(mark)) {
        if (::getpid() == 1)
            return;
        std::fprintf(stderr, "%s is set, but this is not the first process of a PID namespace\n", mark);
        std::exit(1);
    }
    ::setenv(mark, "1", 1);
    std::vector<const char*> args{"unshare", "--pid", "--fork", "--mount-proc", "--kill-child"};
    if (::geteuid() != 0) {
        args.push_back("--user");
        args.push_back("--map-root-user");
    }
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::perror("/proc/self/exe");
        std::exit(1);
    }
    self[n] = '\0';
    args.push_back("--");
    args.push_back(self);
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("unshare", const_cast<char* const*>(args.data()));
    std::perror("unshare");
    std::exit(1);
}

QByteArray http_test_server_get(const QByteArray& path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(http_port()));
    if (!socket.waitForConnected(10000))
        return {};
    socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(10000)) // until the server closes the connection
        reply += socket.readAll();
    reply += socket.readAll();
    const qsizetype body = reply.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : reply.mid(body + 4);
}

bool make_folders(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = absolute.indexOf(u'/', from);
        const QString part = slash < 0 ? absolute : absolute.left(slash);
        const QByteArray native = QFile::encodeName(part);
        if (::mkdir(native.constData(), 0755) == 0) {
            if (::chmod(native.constData(), 0755) != 0)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
        if (slash < 0)
            return QFileInfo(absolute).isDir();
        from = slash + 1;
    }
}

bool write_file_with_mode(const QString& path, const QByteArray& bytes, unsigned mode)
{
    if (!make_folders(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

ProgramFolder::ProgramFolder(bool with_config_dir)
{
    if (with_config_dir)
        make_folders(file(QStringLiteral("system/config")));
    write(QStringLiteral("vs.txt"), QByteArrayLiteral("\r\nvs=1.0\r\n"));
}

void ProgramFolder::write(const QString& relative, const QByteArray& bytes) const
{
    write_file_with_mode(file(relative), bytes);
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

int listen_on_loopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

} // namespace testsupport
