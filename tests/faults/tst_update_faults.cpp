// The fault run against the update server: the FTP test server cuts the archive's transfer off (the
// first half, then the data connection reset), refuses every data connection after the login,
// announces 10^12 bytes or no size and sends without end, or sends two bytes a second, while the
// updater, with its real window, downloads a newer version. What must hold: the download failure's
// message, nothing unpacked, no partial archive (the free space of the program folder's file system
// as it was), the main program not started again, and nothing outside the program folder changed.
// Runs in a PID and mount namespace of its own, so that the main program the updater ends is this
// test's own copy and the small file system is its own.
#include "fault_support.h"

#include "dialogs.h"
#include "gbk.h"
#include "process_finder.h"
#include "program.h"
#include "test_support.h"
#include "update_test_util.h"
#include "updater.h"
#include "updater_window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QUuid>

#include <chrono>
#include <unistd.h>

using namespace faulttest;
using namespace updatetest;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {
FaultRoot* g_root = nullptr;
const QString main_name = QString::fromUtf8(main_program_file_name);
} // namespace

class UpdateFaults : public QObject
{
    Q_OBJECT

    QString name_; // of the FTP user: its end chooses how the FTP server behaves
    QString ftp_;  // the update folder of the FTP site
    QStringList messages_;
    qint64 run_ms_ = 0;

    // A program folder of its own making (with `bounds` in update.ini), the update server's files,
    // a signed archive large enough that its first half is a transfer of its own, and the main
    // program running.
    bool prepare(const QString& suffix, const QByteArray& bounds, QProcess* main)
    {
        const Signer signer;
        const QString program = g_root->program();
        const QString outside = g_root->root() + u"/home/outside"_s;
        name_ = u"upd_"_s + QUuid::createUuid().toString(QUuid::Id128).left(12) + suffix;
        const QString http = testsupport::http_files_dir(name_) + u"/update"_s;
        ftp_ = testsupport::ftp_user_root(name_) + u"/wwwroot/morvalen/update"_s;
        // A mounted program folder stays; only what is in it goes.
        for (const QString& entry :
             QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (!QFileInfo(program + u'/' + entry).isDir()
                    ? !QFile::remove(program + u'/' + entry)
                    : !QDir(program + u'/' + entry).removeRecursively())
                return false;
        if (!signer.ok() || !QDir().mkpath(program + u"/update"_s))
            return false;
        write_file(outside + u"/keep.txt"_s, "outside");
        write_file(program + u"/vs.txt"_s, "\r\nvs=1.0\r\n");
        if (!QFile::copy(fake_main_program(), program + u'/' + main_name))
            return false;
        write_file(program + u"/system/config/service.ini"_s,
                   "[service]\r\nupdate_server=127.0.0.1:" + QByteArray::number(testsupport::http_port()) +
                       "/files/" + name_.toUtf8() + "\r\n");
        write_file(
            program + u"/system/config/update.ini"_s,
            "[update]\r\nftp_host=127.0.0.1\r\nftp_port=" + QByteArray::number(testsupport::ftp_port()) +
                "\r\nftp_user=" + name_.toUtf8() + "\r\nftp_password=" + testsupport::ftp_password() +
                "\r\npublic_key=" + signer.public_key() + "\r\n" + bounds,
            0600);
        write_file(http + u"/vs.txt"_s, "x\r\nvs=2.0\r\n");
        write_file(http + u"/Updated.txt"_s, "1. new");
        QByteArray noise(2 << 20, '\0');
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        ZipEntry big = zip_file("data.bin", noise);
        big.stored = true;
        if (!QDir().mkpath(ftp_) ||
            !write_zip(ftp_ + u"/update1.zip"_s, {zip_file("vs.txt", "\r\nvs=2.0\r\n"), big}) ||
            !signer.sign(ftp_ + u"/update1.zip"_s, "file:update1.zip version:2.0"))
            return false;
        // The running main program, ended by the updater.
        main->start(program + u'/' + main_name, {});
        if (!main->waitForStarted())
            return false;
        for (int i = 0; i < 500 && started_log(program).isEmpty(); ++i)
            QTest::qWait(10);
        return started_log(program).size() == 1;
    }

    // The updater with its real window, until it ends.
    void run_updater()
    {
        set_program_folder(g_root->program());
        bool ended = false;
        set_end_program_hook([&] { ended = true; });
        messages_.clear();
        dialogs_script([this](const DialogCall& c) {
            messages_ << c.title + u'|' + c.text;
            return DialogAnswer{};
        });
        QPointer<UpdaterWindow> window = new UpdaterWindow;
        set_main_window(window);
        const auto t0 = Clock::now();
        on_updater_created(window);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
        run_ms_ = elapsed_ms(t0);
        dialogs_unscript();
        delete window.data();
    }

    // What a failed download must leave: its one message, the main program ended and not started
    // again, nothing unpacked, no partial archive, nothing else changed in the program folder or
    // outside it.
    void check_download_failed(QProcess& main, const QStringList& program_before,
                               const TreeSnapshot& outside_before)
    {
        const QString program = g_root->program();
        QCOMPARE(messages_, QStringList{u"提示|下载文件失败！请联系管理员！"_s});
        QTRY_COMPARE(main.state(), QProcess::NotRunning);
        QCOMPARE(read_file(program + u"/vs.txt"_s), QByteArray("\r\nvs=1.0\r\n"));
        QVERIFY(!QFile::exists(program + u"/data.bin"_s));
        QVERIFY(!QFile::exists(program + u"/update/update1.zip"_s));
        QCOMPARE(snapshot(program, skip()), program_before);
        const QStringList changed = differences(outside_before, snapshot(g_root->watched()));
        if (!changed.isEmpty())
            qWarning("%s", qPrintable(changed.join(u'\n')));
        QVERIFY(changed.isEmpty());
        QCOMPARE(read_file(g_root->root() + u"/home/outside/keep.txt"_s), QByteArray("outside"));
        // The main program stays stopped.
        QTest::qWait(300);
        QCOMPARE(started_log(program).size(), 1);
    }

    static QStringList skip()
    {
        return {u"started.log"_s, u"update/update1.zip"_s, u"system/config/update.ini"_s};
    }

    void end_restarted_main_programs()
    {
        while (const std::uint32_t id = find_process_by_name(main_name))
            if (!terminate_process(id))
                break;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(::getpid(), pid_t(1)); // the first process of its own namespace
        QVERIFY(g_root && g_root->valid());
        QVERIFY(testsupport::http_port() > 0 && testsupport::ftp_port() > 0);
    }

    // The server sends half of the archive and resets the data connection; or it lets the updater
    // log in but no data connection can be opened.
    void transfer_dropped_by_the_server_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("what");
        QTest::newRow("transfer cut off") << u"_drop"_s << u"FTP transfer dropped after half of"_s;
        QTest::newRow("data connection refused after the login")
            << u"_nodata"_s << u"FTP data connection refused after the login, for"_s;
    }
    void transfer_dropped_by_the_server()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, what);
        QProcess main;
        QVERIFY(prepare(suffix, {}, &main));
        const QStringList program_before = snapshot(g_root->program(), skip());
        const TreeSnapshot outside_before = snapshot(g_root->watched());
        run_updater();
        check_download_failed(main, program_before, outside_before);
        report(what + u" a %1-byte archive: \"下载文件失败！请联系管理员！\" after %2 ms, nothing unpacked, "
                      u"main program not restarted, nothing in the update folder"_s
                          .arg(QFileInfo(ftp_ + u"/update1.zip"_s).size())
                          .arg(run_ms_));
        end_restarted_main_programs();
    }

    // A server that sends without end into a program folder on a 256 MiB file system, or two bytes
    // a second: the download ends with its message, and the free space is what it was.
    void hostile_server_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("bounds");
        QTest::addColumn<QString>("what");
        QTest::newRow("10^12 bytes announced")
            << u"_endless"_s << QByteArray()
            << u"FTP server announcing 10^12 bytes and sending without end"_s;
        QTest::newRow("no size announced, sent without end")
            << u"_nosize"_s << QByteArray() << u"FTP server announcing no size and sending without end"_s;
        QTest::newRow("two bytes a second") << u"_trickle"_s << QByteArray("download_deadline=3\r\n")
                                            << u"FTP server sending about two bytes a second, deadline 3 s"_s;
        QTest::newRow("two bytes a second, minimum speed")
            << u"_trickle"_s << QByteArray("download_min_speed=1024\r\ndownload_min_speed_time=3\r\n")
            << u"FTP server sending about two bytes a second, minimum speed 1024 bytes/s over 3 s"_s;
    }
    void hostile_server()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, bounds);
        QFETCH(QString, what);
        const Mount disk = Mount::tmpfs(g_root->program(), "size=256m");
        QVERIFY(disk.ok());
        QProcess main;
        QVERIFY(prepare(suffix, bounds, &main));
        const QStringList program_before = snapshot(g_root->program(), skip());
        const TreeSnapshot outside_before = snapshot(g_root->watched());
        const QString free_before = free_space(g_root->program());
        run_updater();
        check_download_failed(main, program_before, outside_before);
        QCOMPARE(free_space(g_root->program()), free_before);
        report(what +
               u", program folder on a 256 MiB file system: \"下载文件失败！请联系管理员！\" after %1 ms, "
               u"no partial archive, free space as before (%2)"_s.arg(run_ms_)
                   .arg(free_before));
        end_restarted_main_programs();
    }
};

int main(int argc, char** argv)
{
    testsupport::enter_own_pid_namespace(argc, argv);
    FaultRoot root;
    g_root = &root;
    QApplication app(argc, argv);
    UpdateFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_update_faults.moc"
