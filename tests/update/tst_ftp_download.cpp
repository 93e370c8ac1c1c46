// The FTP client against the loopback pyftpdlib server: logins, downloads byte for byte, where the
// local file is made, what each failure counts as, and servers that stop answering.
#include "ftp_download.h"
#include "test_support.h"
#include "update_test_util.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <curl/curl.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testsupport;
using namespace updatetest;

// Drives FtpClient through login(), download() and fetch() against a local server and checks both
// the status and what is left on disk. Tests place files straight into the server user's root,
// then fetch them over FTP and compare bytes. login() comes before a transfer, and its result
// separates the two failure kinds: connection_failed up to and including the login,
// download_failed after it. Special server behaviour is chosen by a suffix on the user name, and a
// listening socket that never answers stands in for a dead server. Time limits are set to a few
// seconds so that the waiting tests end soon.
Q_DECLARE_METATYPE(FtpStatus)

namespace {
// Starts with a slash, so it serves both as the absolute remote path and as the part appended to a
// user's root on disk.
const QByteArray remote_dir = "/wwwroot/morvalen/update";

QByteArray pattern(qsizetype n)
{
    QByteArray b(n, '\0');
    // i * 131 alone repeats after 256 bytes, so blocks of that size could be swapped unnoticed. i
    // / 977 shifts the values by one every 977 bytes: byte 0 is 0, while byte 1024 is 0 + 1 = 1.
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 131 + i / 977) % 256);
    return b;
}

// A TCP port that accepts connections (the kernel completes them) and never says a word.
class SilentServer
{
public:
    // The address is zeroed, so bind() gets port 0 and the kernel picks a free port, which
    // getsockname() reads back in network byte order. The calls depend on each other in this
    // order; if one fails, port_ stays 0. accept() is never called, so a client connects but gets
    // no greeting.
    SilentServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    // Closing the socket ends the listening, and later connections to the port are refused. The
    // "closed port" row relies on this.
    ~SilentServer() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};
} // namespace

class TestFtpDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir local_;
    // Set once in initTestCase(). Tests that need special server behaviour append a suffix to it
    // and so work under another user and root.
    QString user_;
    QString root_; // the user's root on the server, as files

    // Returns a new value on each call, so a test can spoil one field without touching the others.
    // Tests change the fields before they construct the FtpClient from them.
    FtpSettings settings() const
    {
        FtpSettings s;
        s.host = "127.0.0.1";
        s.port = ftp_port();
        s.user = user_.toUtf8();
        s.password = ftp_password();
        s.connect_timeout_s = 5;
        s.stall_timeout_s = 5;
        return s;
    }
    // Writes through the file system and not over FTP, so a fault in the client cannot hide in the
    // preparation. It serves user_ only; tests with a suffixed user write under that user's root
    // themselves.
    void publish(const QString& name, const QByteArray& bytes)
    {
        write_file(root_ + QString::fromLatin1(remote_dir) + u'/' + name, bytes);
    }
    QString local(const char* name) const { return local_.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(ftp_port() > 0);
        // Id128 gives 32 hex digits without braces or dashes, and 12 of them keep the files of
        // separate runs apart. root_ is derived from the name, so user_ has to be set first.
        user_ = QStringLiteral("ftp_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        root_ = ftp_user_root(user_);
    }

    void url_path_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("url");
        // The first slash is written as %2F because curl takes a plain FTP URL path as relative to
        // the login folder. Encoded, it makes curl start from the server's root; the later slashes
        // stay plain as separators.
        QTest::newRow("archive") << QByteArray("/wwwroot/morvalen/update/update1.zip")
                                 << QByteArray("/%2Fwwwroot/morvalen/update/update1.zip");
        QTest::newRow("blank and percent") << QByteArray("/a b/c%d.zip") << QByteArray("/%2Fa%20b/c%25d.zip");
        // A path without a leading slash gets one, so "x/y" and "/x/y" name the same remote file.
        QTest::newRow("no leading slash") << QByteArray("x/y") << QByteArray("/%2Fx/y");
        QTest::newRow("CR LF cannot make a command")
            << QByteArray("/a\r\nDELE b") << QByteArray("/%2Fa%0D%0ADELE%20b");
    }
    void url_path()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, url);
        QCOMPARE(ftp_url_path(path), url);
    }

    // Codes travel as int, the type handed to ftp_status(), so the column needs no metatype for
    // curl's enum.
    void status_of_curl_codes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<FtpStatus>("status");
        QTest::newRow("ok") << int(CURLE_OK) << FtpStatus::ok;
        QTest::newRow("cannot connect") << int(CURLE_COULDNT_CONNECT) << FtpStatus::connection_failed;
        QTest::newRow("unknown host") << int(CURLE_COULDNT_RESOLVE_HOST) << FtpStatus::connection_failed;
        QTest::newRow("login denied") << int(CURLE_LOGIN_DENIED) << FtpStatus::connection_failed;
        QTest::newRow("TLS refused") << int(CURLE_USE_SSL_FAILED) << FtpStatus::connection_failed;
        QTest::newRow("certificate") << int(CURLE_PEER_FAILED_VERIFICATION) << FtpStatus::connection_failed;
        QTest::newRow("no such folder") << int(CURLE_REMOTE_ACCESS_DENIED) << FtpStatus::download_failed;
        QTest::newRow("no such file") << int(CURLE_REMOTE_FILE_NOT_FOUND) << FtpStatus::download_failed;
        QTest::newRow("partial file") << int(CURLE_PARTIAL_FILE) << FtpStatus::download_failed;
        // The code by itself counts as a failed download, yet the silent server test expects
        // connection_failed from login(). A change to this mapping has to keep both results.
        QTest::newRow("timed out") << int(CURLE_OPERATION_TIMEDOUT) << FtpStatus::download_failed;
        QTest::newRow("write error") << int(CURLE_WRITE_ERROR) << FtpStatus::download_failed;
    }
    void status_of_curl_codes()
    {
        QFETCH(int, code);
        QFETCH(FtpStatus, status);
        QCOMPARE(ftp_status(code), status);
    }

    void downloads_byte_for_byte()
    {
        // 5242883 bytes: large enough to arrive in many pieces, and the odd 3 bytes leave a last
        // piece that is not full.
        const QByteArray bytes = pattern(5 * 1024 * 1024 + 3);
        publish(QStringLiteral("update1.zip"), bytes);
        publish(QStringLiteral("update1.zip.minisig"), "signature");
        publish(QStringLiteral("empty.zip"), QByteArray());
        FtpClient ftp(settings());
        QCOMPARE(ftp.login(), FtpStatus::ok);
        QCOMPARE(ftp.download(remote_dir + "/update1.zip", local("update1.zip")), FtpStatus::ok);
        QCOMPARE(read_file(local("update1.zip")), bytes);
        QByteArray body;
        QCOMPARE(ftp.fetch(remote_dir + "/update1.zip.minisig", 1024, &body), FtpStatus::ok);
        QCOMPARE(body, QByteArray("signature"));
        // No data arrives for an empty file, so the local file must be made even when there is
        // nothing to write.
        QCOMPARE(ftp.download(remote_dir + "/empty.zip", local("empty.zip")), FtpStatus::ok);
        QVERIFY(QFileInfo(local("empty.zip")).isFile());
        QCOMPARE(QFileInfo(local("empty.zip")).size(), 0);
        // An existing local file is replaced whole.
        publish(QStringLiteral("update1.zip"), "short");
        // The 5 new bytes replace 5242883 old ones; without truncation the old tail would still
        // follow them.
        QCOMPARE(ftp.download(remote_dir + "/update1.zip", local("update1.zip")), FtpStatus::ok);
        QCOMPARE(read_file(local("update1.zip")), QByteArray("short"));
    }

    void fetch_limit()
    {
        publish(QStringLiteral("big.minisig"), QByteArray(5000, 'x'));
        FtpClient ftp(settings());
        QCOMPARE(ftp.login(), FtpStatus::ok);
        // The old content shows that a failed fetch() empties the buffer. 5000 bytes exceed the
        // limit of 4096, and neither the first part nor "old" may be taken for a result.
        QByteArray body = "old";
        QCOMPARE(ftp.fetch(remote_dir + "/big.minisig", 4096, &body), FtpStatus::download_failed);
        QVERIFY(body.isEmpty());
    }

    void wrong_password_makes_no_local_file()
    {
        publish(QStringLiteral("update1.zip"), "data");
        FtpSettings s = settings();
        s.password = "wrong";
        FtpClient ftp(s);
        QCOMPARE(ftp.login(), FtpStatus::connection_failed);
        // Called in spite of the failed login: download() has to report the connection again, and
        // must not create the local file before it is connected.
        QCOMPARE(ftp.download(remote_dir + "/update1.zip", local("denied.zip")),
                 FtpStatus::connection_failed);
        QVERIFY(!QFile::exists(local("denied.zip")));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<FtpStatus>("login");
        QTest::addColumn<FtpStatus>("download");
        QTest::newRow("no local folder")
            << QStringLiteral("no local folder") << FtpStatus::ok << FtpStatus::download_failed;
        QTest::newRow("no remote file")
            << QStringLiteral("no remote file") << FtpStatus::ok << FtpStatus::download_failed;
        QTest::newRow("no remote folder")
            << QStringLiteral("no remote folder") << FtpStatus::ok << FtpStatus::download_failed;
        QTest::newRow("closed port") << QStringLiteral("closed port") << FtpStatus::connection_failed
                                     << FtpStatus::connection_failed;
        QTest::newRow("host with a user part")
            << QStringLiteral("bad host") << FtpStatus::connection_failed << FtpStatus::connection_failed;
        QTest::newRow("no host") << QStringLiteral("no host") << FtpStatus::connection_failed
                                 << FtpStatus::connection_failed;
        QTest::newRow("port 0") << QStringLiteral("port 0") << FtpStatus::connection_failed
                                << FtpStatus::connection_failed;
        // TLS is never given up for plain FTP.
        QTest::newRow("TLS required, server has none")
            << QStringLiteral("tls") << FtpStatus::connection_failed << FtpStatus::connection_failed;
    }
    // Each row spoils one thing and runs both calls, so download() is also tried after a login
    // that failed. Whatever the cause, no local file may be left.
    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(FtpStatus, login);
        QFETCH(FtpStatus, download);
        publish(QStringLiteral("update1.zip"), "data");
        FtpSettings s = settings();
        QByteArray remote = remote_dir + "/update1.zip";
        QString target = local("failure.zip");
        // A kind that matches no branch leaves the good settings in place, so a new row needs its
        // own branch here.
        if (kind == u"no local folder") {
            // The parent folder does not exist, and the client is not expected to create it.
            target = local("missing/failure.zip");
        } else if (kind == u"no remote file") {
            remote = remote_dir + "/missing.zip";
        } else if (kind == u"no remote folder") {
            remote = "/wwwroot/missing/update1.zip";
        } else if (kind == u"closed port") {
            // taken lives until the end of this block, so its socket is closed before the client
            // connects and the saved number leads to a refused connection.
            SilentServer taken; // a port that is free for sure once closed
            s.port = taken.port();
        } else if (kind == u"bad host") {
            s.host = "user@127.0.0.1";
        } else if (kind == u"no host") {
            s.host.clear();
        } else if (kind == u"port 0") {
            s.port = 0;
        } else if (kind == u"tls") {
            s.tls = true;
        }
        FtpClient ftp(s);
        QCOMPARE(ftp.login(), login);
        QCOMPARE(ftp.download(remote, target), download);
        QVERIFY(!QFile::exists(target));
    }

    // Logged in, but no data connection can be opened: the download failed, not the connection.
    void refused_data_connection_after_login_is_a_download_failure()
    {
        // This user has a root of its own, so the file is written there and not through publish().
        // It has to exist, or a missing file would explain the failure just as well.
        const QString user = user_ + QStringLiteral("_nodata");
        write_file(ftp_user_root(user) + QString::fromLatin1(remote_dir) + QStringLiteral("/update1.zip"),
                   "data");
        FtpSettings s = settings();
        s.user = user.toUtf8();
        FtpClient ftp(s);
        QCOMPARE(ftp.login(), FtpStatus::ok);
        QCOMPARE(ftp.download(remote_dir + "/update1.zip", local("nodata.zip")), FtpStatus::download_failed);
        QVERIFY(!QFile::exists(local("nodata.zip")));
        QByteArray body = "old";
        // The 4 bytes on the server are far below the limit of 4096, so the limit cannot be what
        // fails here.
        QCOMPARE(ftp.fetch(remote_dir + "/update1.zip", 4096, &body), FtpStatus::download_failed);
        QVERIFY(body.isEmpty());
    }

    // A server that announces or sends more than the maximum or than it announced, or sends too
    // slowly: the download fails and stops, and no local file stays. A size refused as announced
    // is refused before anything is written: an earlier local file stays as it was.
    void bounded_downloads_data()
    {
        QTest::addColumn<QString>("suffix"); // the user's, for the server's behaviour
        QTest::addColumn<qint64>("size");    // of the file on the server
        QTest::addColumn<qint64>("max_bytes");
        QTest::addColumn<int>("deadline_s");
        QTest::addColumn<qint64>("min_speed");
        QTest::addColumn<FtpStatus>("status");
        QTest::addColumn<bool>("earlier_kept");
        // Supplies the default limits, so that a row sets only the ones it is about.
        const FtpSettings d;
        // The maximum is inclusive: 100000 bytes pass, and 100001 in the next row do not.
        // earlier_kept is not looked at when the status is ok.
        QTest::newRow("at the maximum") << QString() << qint64(100000) << qint64(100000) << d.deadline_s
                                        << d.min_speed << FtpStatus::ok << false;
        QTest::newRow("one byte above the maximum")
            << QString() << qint64(100001) << qint64(100000) << d.deadline_s << d.min_speed
            << FtpStatus::download_failed << true;
        QTest::newRow("10^12 bytes announced, then sent without end")
            << QStringLiteral("_endless") << qint64(1000) << d.max_file_bytes << d.deadline_s << d.min_speed
            << FtpStatus::download_failed << true;
        // The announced size is acceptable, so the target is opened and the earlier content is
        // lost before the surplus shows. The file is then removed, not kept.
        QTest::newRow("more sent than announced")
            << QStringLiteral("_overrun") << qint64(1000) << d.max_file_bytes << d.deadline_s << d.min_speed
            << FtpStatus::download_failed << false;
        // With no size to refuse in advance, the bytes have to be counted as they arrive. The cap
        // of 1 MiB makes the endless transfer end soon.
        QTest::newRow("no size announced, sent without end")
            << QStringLiteral("_nosize") << qint64(1000) << (qint64(1) << 20) << d.deadline_s << d.min_speed
            << FtpStatus::download_failed << false;
        // The minimum speed is lowered to 1 byte a second so that the slow transfer satisfies it
        // and the deadline of 2 seconds has to end it. The next row turns this round, with the
        // default deadline and a minimum of 100.
        QTest::newRow("a few bytes a second past the deadline")
            << QStringLiteral("_trickle") << qint64(1000) << d.max_file_bytes << 2 << qint64(1)
            << FtpStatus::download_failed << false;
        QTest::newRow("a few bytes a second below the minimum speed")
            << QStringLiteral("_trickle") << qint64(1000) << d.max_file_bytes << d.deadline_s << qint64(100)
            << FtpStatus::download_failed << false;
    }
    void bounded_downloads()
    {
        QFETCH(QString, suffix);
        QFETCH(qint64, size);
        QFETCH(qint64, max_bytes);
        QFETCH(int, deadline_s);
        QFETCH(qint64, min_speed);
        QFETCH(FtpStatus, status);
        QFETCH(bool, earlier_kept);
        const QString user = user_ + suffix;
        const QByteArray bytes = pattern(size);
        write_file(ftp_user_root(user) + QString::fromLatin1(remote_dir) + QStringLiteral("/update1.zip"),
                   bytes);
        const QString target = local("bounded.zip");
        // Known earlier content tells the outcomes apart: kept means refused before the file was
        // opened, missing means removed after a partial write, and the server's bytes mean
        // success.
        write_file(target, "earlier");
        FtpSettings s = settings();
        s.user = user.toUtf8();
        s.max_file_bytes = max_bytes;
        s.deadline_s = deadline_s;
        s.min_speed = min_speed;
        // The speed has to stay below the minimum for this long before the transfer is given up; 2
        // seconds keep that row well inside the time checked below.
        s.min_speed_time_s = 2;
        FtpClient ftp(s);
        QCOMPARE(ftp.login(), FtpStatus::ok);
        QElapsedTimer t;
        t.start();
        QCOMPARE(ftp.download(remote_dir + "/update1.zip", target), status);
        // The status alone would not show a transfer that ran on for long before it failed, so the
        // time is bounded too.
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
        if (status == FtpStatus::ok)
            QCOMPARE(read_file(target), bytes);
        else if (earlier_kept)
            QCOMPARE(read_file(target), QByteArray("earlier"));
        else
            QVERIFY(!QFile::exists(target));
        QFile::remove(target);
    }

    // The TCP connection itself succeeds, since the kernel completes it. The timeout of 2 seconds
    // therefore has to cover the wait for the server's greeting as well, or login() would hang.
    void silent_server_is_a_connection_failure()
    {
        SilentServer silent;
        FtpSettings s = settings();
        s.port = silent.port();
        s.connect_timeout_s = 2;
        QElapsedTimer t;
        t.start();
        FtpClient ftp(s);
        QCOMPARE(ftp.login(), FtpStatus::connection_failed);
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
    }

    // Here login() works and the silence begins with the data, so the stall timeout applies and
    // the failure counts as a download. The limit of 10 seconds leaves room above the 2 that are
    // set.
    void stalled_transfer_is_a_download_failure()
    {
        publish(QStringLiteral("update1.stall"), "never sent");
        FtpSettings s = settings();
        s.stall_timeout_s = 2;
        FtpClient ftp(s);
        QCOMPARE(ftp.login(), FtpStatus::ok);
        QElapsedTimer t;
        t.start();
        QCOMPARE(ftp.download(remote_dir + "/update1.stall", local("stall.zip")), FtpStatus::download_failed);
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!QFile::exists(local("stall.zip")));
    }
};

// FtpClient is used here through plain blocking calls, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestFtpDownload)
#include "tst_ftp_download.moc"
