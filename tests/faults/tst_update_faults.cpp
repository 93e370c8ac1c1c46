// The fault run against the update server: the FTP test server cuts the archive's transfer off (the
// first half, then the data connection reset), or refuses every data connection after the login,
// while the updater, with its real window, downloads a newer version. What must hold: the download failure's message, nothing unpacked, the main program
// not started again, and nothing outside the program folder changed. Runs in a PID namespace of its
// own, so that the main program the updater ends is this test's own copy.
#include "fault_support.h"

#include "dialogs.h"
#include "gbk.h"
#include "process_finder.h"
#include "program.h"
#include "test_support.h"
#include "ui_updater_window.h"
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
        const Signer signer;
        QVERIFY(signer.ok());
        const QString program = g_root->program();
        const QString outside = g_root->root() + u"/home/outside"_s;
        const QString name = u"upd_"_s + QUuid::createUuid().toString(QUuid::Id128).left(12) + suffix;
        const QString http = testsupport::http_files_dir(name) + u"/update"_s;
        const QString ftp = testsupport::ftp_user_root(name) + u"/wwwroot/morvalen/update"_s;

        // The program folder with its main program, the update server's files, a signed archive
        // large enough that its first half is a transfer of its own.
        // Each case starts from a program folder of its own making.
        QVERIFY(QDir(program).removeRecursively());
        QVERIFY(QDir().mkpath(program + u"/update"_s));
        write_file(outside + u"/keep.txt"_s, "outside");
        write_file(program + u"/vs.txt"_s, "\r\nvs=1.0\r\n");
        QVERIFY(QFile::copy(fake_main_program(), program + u'/' + main_name));
        write_file(program + u"/system/config/service.ini"_s,
                   "[service]\r\nupdate_server=127.0.0.1:" + QByteArray::number(testsupport::http_port()) +
                       "/files/" + name.toUtf8() + "\r\n");
        write_file(
            program + u"/system/config/update.ini"_s,
            "[update]\r\nftp_host=127.0.0.1\r\nftp_port=" + QByteArray::number(testsupport::ftp_port()) +
                "\r\nftp_user=" + name.toUtf8() + "\r\nftp_password=" + testsupport::ftp_password() +
                "\r\npublic_key=" + signer.public_key() + "\r\n",
            0600);
        write_file(http + u"/vs.txt"_s, "x\r\nvs=2.0\r\n");
        write_file(http + u"/Updated.txt"_s, "1. new");
        QByteArray noise(2 << 20, '\0');
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        ZipEntry big = zip_file("data.bin", noise);
        big.stored = true;
        QVERIFY(QDir().mkpath(ftp));
        QVERIFY(write_zip(ftp + u"/update1.zip"_s, {zip_file("vs.txt", "\r\nvs=2.0\r\n"), big}));
        QVERIFY(signer.sign(ftp + u"/update1.zip"_s, "file:update1.zip version:2.0"));

        // The running main program, ended by the updater.
        QProcess main;
        main.start(program + u'/' + main_name, {});
        QVERIFY(main.waitForStarted());
        QTRY_COMPARE(started_log(program).size(), 1);

        const QStringList skip{u"started.log"_s, u"update/update1.zip"_s, u"system/config/update.ini"_s};
        const QStringList program_before = snapshot(program, skip);
        const TreeSnapshot outside_before = snapshot(g_root->watched());

        set_program_folder(program);
        bool ended = false;
        set_end_program_hook([&] { ended = true; });
        QStringList messages;
        dialogs_script([&](const DialogCall& c) {
            messages << c.title + u'|' + c.text;
            return DialogAnswer{};
        });
        QPointer<UpdaterWindow> window = new UpdaterWindow;
        set_main_window(window);
        const auto t0 = Clock::now();
        on_updater_created(window);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
        const qint64 run_ms = elapsed_ms(t0);
        dialogs_unscript();

        QCOMPARE(messages, QStringList{u"提示|下载文件失败！请联系管理员！"_s});
        QTRY_COMPARE(main.state(), QProcess::NotRunning);
        // Nothing unpacked, nothing else changed in the program folder, nothing outside it.
        QCOMPARE(read_file(program + u"/vs.txt"_s), QByteArray("\r\nvs=1.0\r\n"));
        QVERIFY(!QFile::exists(program + u"/data.bin"_s));
        QCOMPARE(snapshot(program, skip), program_before);
        const QStringList changed = differences(outside_before, snapshot(g_root->watched()));
        if (!changed.isEmpty())
            qWarning("%s", qPrintable(changed.join(u'\n')));
        QVERIFY(changed.isEmpty());
        QCOMPARE(read_file(outside + u"/keep.txt"_s), QByteArray("outside"));
        // The main program stays stopped.
        QTest::qWait(300);
        QCOMPARE(started_log(program).size(), 1);
        const QFileInfo partial(program + u"/update/update1.zip"_s);
        report(what + u" a %1-byte archive: \"下载文件失败！请联系管理员！\" "
               u"after %2 ms, "
               "nothing unpacked, main program not restarted, %3 in the update folder"_s
                   .arg(QFileInfo(ftp + u"/update1.zip"_s).size())
                   .arg(run_ms)
                   .arg(partial.exists() ? u"a partial update1.zip of %1 bytes"_s.arg(partial.size())
                                         : u"nothing"_s));
        delete window.data();
        while (const std::uint32_t id = find_process_by_name(main_name))
            if (!terminate_process(id))
                break;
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
