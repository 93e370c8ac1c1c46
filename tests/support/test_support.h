#pragma once
// Helpers shared by the tests: the loopback test servers' settings and throwaway program folders.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

QByteArray env(const char* name, const QByteArray& fallback = {});

struct TestDb
{
    QByteArray host, user, password, database, socket;
    int port = 0;
};
TestDb test_db();

// Runs statements (UTF-8 source text, sent as GBK) as root on a connection of its own, outside the
// program's connection; for fixtures. `database` defaults to the shared test database.
bool admin_sql(const QString& statements, const QByteArray& database = {});

// A database of the test's own, "qtlw_<name>", made anew from the catalogue schema and every
// rows_*.sql fixture, so that a test may change its tables freely. Returns its settings.
TestDb make_database(const QByteArray& name, bool with_rows = true);

int http_port();
QString source_dir();

// The body of a GET of `path` (query included) from the HTTP test server, over a connection of its
// own rather than through web_request: usable while a request of this or another thread holds the web
// module. Empty when no answer came.
QByteArray http_test_server_get(const QByteArray& path);

// The loopback FTP test server: any user name logs in with the one password and sees a root of
// its own, ftp_user_root(user), into which a test writes its files directly.
int ftp_port();
QByteArray ftp_password();
QString ftp_user_root(const QString& user);

// A folder of the test's own that the HTTP test server serves as "/files/NAME/" (made when missing).
QString http_files_dir(const QString& name);

// A TCP socket listening on a free port of 127.0.0.1 (backlog 8, close-on-exec), its port in
// `port`; -1 when none can be had.
int listen_on_loopback(int& port);

// Runs this test program again as the first process of a PID namespace of its own, with its own
// /proc, and returns only there: whatever the test looks for or ends among the running processes
// is then one of its own. Call first in main(). Needs root (or user namespaces, which it then uses).
void enter_own_pid_namespace(int argc, char** argv);

// The program reads a settings file only when it and its folder are its user's own and no one else
// may write them. These make folders (0755) and files (0644 unless told) with fixed modes, whatever
// the umask, so that what a test writes passes that rule.
bool make_folders(const QString& path);
bool write_file_with_mode(const QString& path, const QByteArray& bytes, unsigned mode = 0644);

// A program folder of its own with system/config, vs.txt ("\r\nvs=1.0\r\n") and, when given,
// a settings file and a service settings file (texts written as GBK with CR LF).
class ProgramFolder
{
public:
    explicit ProgramFolder(bool with_config_dir = true);
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.path() + u'/' + relative; }
    void write(const QString& relative, const QByteArray& bytes) const;
    void write_settings(const TestDb& db) const;        // config.ini pointing at the test server
    void write_service(const QString& ini_lines) const; // service.ini, lines joined with CR LF
    void install() const;                               // makes it the program folder

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
