// The updater from end to end against the loopback HTTP and FTP servers: it ends the running main
// program, compares the version files, shows the notes, downloads, checks, unpacks and deletes the
// archive and starts the main program again, or fails with its message and starts nothing. Runs
// in a PID namespace of its own, so that it only ever ends its own test's copies of the main program.
#include "dialogs.h"
#include "ftp_download.h"
#include "gbk.h"
#include "ini_file.h"
#include "process_finder.h"
#include "program.h"
#include "test_support.h"
#include "update_test_util.h"
#include "updater.h"
#include "updater_window.h"
#include "version_file.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace testsupport;
using namespace updatetest;

namespace {

const QString main_name = QString::fromUtf8(main_program_file_name);
const QString connection_message = QStringLiteral("温馨提示|无法连接到更新服务器！请检查网络连接");
const QString download_message = QStringLiteral("提示|下载文件失败！请联系管理员！");
const QString unpack_message = QStringLiteral("提示|下载文件解压失败！请联系管理员！");
const QString done_message = QStringLiteral("温馨提示|更新完毕！请重新启动软件！");
const QByteArray notes_gbk = "\xb8\xfc\xd0\xc2\xcb\xb5\xc3\xf7\r\n1. new"; // 更新说明

QLabel* status_label(const QWidget* w)
{
    return w->findChild<QLabel*>(QStringLiteral("标签1"));
}

QPlainTextEdit* notes_box(const QWidget* w)
{
    return w->findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"));
}

// One test's program folder beside a folder that must never change, and its own files on the
// HTTP and FTP test servers.
struct Setup
{
    QTemporaryDir base;
    QString program = base.filePath(QStringLiteral("program"));
    QString outside = base.filePath(QStringLiteral("outside"));
    std::optional<Mount> disk; // the program folder's own small file system, when asked for
    QString name;              // of the FTP user: its end chooses how the FTP server behaves
    QString http = http_files_dir(name) + QStringLiteral("/update");
    QString ftp = ftp_user_root(name) + QStringLiteral("/wwwroot/morvalen/update");
    const Signer& signer;
    QByteArray bounds; // further lines of update.ini
    std::vector<std::unique_ptr<QProcess>> mains;

    // `tmpfs`: the options of a tmpfs for the program folder; none when empty.
    explicit Setup(const Signer& s, const QString& suffix = {}, const QByteArray& tmpfs = {})
        : name(QStringLiteral("upd_") + QUuid::createUuid().toString(QUuid::Id128).left(12) + suffix),
          signer(s)
    {
        if (!tmpfs.isEmpty())
            disk.emplace(Mount::tmpfs(program, tmpfs));
        QDir().mkpath(program + QStringLiteral("/update"));
        write_file(outside + QStringLiteral("/keep.txt"), "outside");
        write_file(program + QStringLiteral("/vs.txt"), "\r\nvs=1.0\r\n");
        write_file(program + QStringLiteral("/数据/说明.txt"), "old notes file");
        QFile::copy(fake_main_program(), program + u'/' + main_name);
        write_file(program + QStringLiteral("/system/config/service.ini"),
                   "[service]\r\nupdate_server=127.0.0.1:" + QByteArray::number(http_port()) + "/files/" +
                       name.toUtf8() + "\r\n");
        settings(ftp_password());
        write_file(http + QStringLiteral("/vs.txt"), "x\r\nvs=2.0\r\n");
        write_file(http + QStringLiteral("/Updated.txt"), notes_gbk);
        publish(good_archive(), "file:update1.zip version:2.0");
    }
    ~Setup()
    {
        for (auto& p : mains) {
            p->kill();
            p->waitForFinished();
        }
    }

    void settings(const QByteArray& password, const QByteArray& key = {}, mode_t mode = 0600) const
    {
        write_file(program + QStringLiteral("/system/config/update.ini"),
                   "[update]\r\nftp_host=127.0.0.1\r\nftp_port=" + QByteArray::number(ftp_port()) +
                       "\r\nftp_user=" + name.toUtf8() + "\r\nftp_password=" + password +
                       "\r\npublic_key=" + (key.isEmpty() ? signer.public_key() : key) + "\r\n" + bounds,
                   mode);
    }

    std::vector<ZipEntry> good_archive() const
    {
        // Names in GBK, not flagged UTF-8, as an archiver on the supplier's side writes them.
        return {zip_file("vs.txt", "\r\nvs=2.0\r\n"),
                zip_file(unicode_to_gbk(main_name), read_file(fake_main_program()), 0755),
                zip_file("\xca\xfd\xbe\xdd/\xcb\xb5\xc3\xf7.txt", "new notes file")}; // 数据/说明.txt in GBK
    }

    QString archive() const { return ftp + QStringLiteral("/update1.zip"); }

    // Writes the archive to the FTP site and signs it (unless `comment` is empty).
    void publish(const std::vector<ZipEntry>& entries, const QByteArray& comment) const
    {
        QDir().mkpath(ftp);
        QFile::remove(archive() + QStringLiteral(".minisig"));
        write_zip(archive(), entries);
        if (!comment.isEmpty())
            signer.sign(archive(), comment);
    }

    QProcess* start_main()
    {
        auto p = std::make_unique<QProcess>();
        p->start(program + u'/' + main_name, {});
        p->waitForStarted();
        const qsizetype before = started_log(program).size();
        for (int i = 0; i < 1000 && started_log(program).size() == before; ++i)
            QTest::qWait(10);
        mains.push_back(std::move(p));
        return mains.back().get();
    }
};

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

    std::unique_ptr<Signer> signer_;
    std::unique_ptr<Signer> stranger_;
    bool ended_ = false;
    QPointer<UpdaterWindow> window_;
    QStringList messages_; // "title|text"
    QStringList statuses_; // 标签1 when each message came
    QString last_status_;
    QString notes_;
    qint64 elapsed_ = 0;

    // Runs the updater in `s` until it ends, or until `until` holds, for at most `ms`.
    void run(Setup& s, const std::function<bool()>& until = {}, int ms = 30000)
    {
        set_program_folder(s.program);
        ended_ = false;
        messages_.clear();
        statuses_.clear();
        last_status_.clear();
        reset_program_ending();
        dialogs_script([this](const DialogCall& c) {
            messages_ << c.title + u'|' + c.text;
            statuses_ << (window_ ? status_label(window_)->text() : QString());
            return DialogAnswer{};
        });
        window_ = new UpdaterWindow;
        set_main_window(window_);
        QElapsedTimer t;
        t.start();
        on_updater_created(window_);
        window_->show();
        while (!ended_ && !(until && until()) && t.elapsed() < ms) {
            QTest::qWait(10);
            if (window_) {
                last_status_ = status_label(window_)->text();
                notes_ = notes_box(window_)->toPlainText();
            }
        }
        elapsed_ = t.elapsed();
    }

    // Runs the updater in `s` to its failure and checks what every failure leaves: its one message,
    // the main program ended and not started again, the archive kept or not, the program folder
    // and the folder beside it as they were (and the free space of the program folder's own file
    // system, once a kept archive is removed), and the update offered again.
    void run_to_failure(Setup& s, const QString& message, bool archive_kept)
    {
        QProcess* main = s.start_main();
        const QStringList skip{QStringLiteral("started.log"), QStringLiteral("update/update1.zip"),
                               QStringLiteral("system/config/update.ini")};
        const QStringList program_before = snapshot(s.program, skip);
        const QStringList outside_before = snapshot(s.outside);
        const QString free_before = free_space(s.program);
        run(s);
        QVERIFY(ended_);
        QCOMPARE(messages_, QStringList{message});
        QCOMPARE(statuses_, QStringList{QStringLiteral("文件更新中..请稍后！")});
        QVERIFY(!running(main->processId()));
        const QString archive = s.program + QStringLiteral("/update/update1.zip");
        QCOMPARE(QFile::exists(archive), archive_kept);
        // Without the kept archive (a file system's folder sizes count it), all is as it was.
        QFile::remove(archive);
        QCOMPARE(snapshot(s.program, skip), program_before);
        QCOMPARE(snapshot(s.outside), outside_before);
        if (s.disk)
            QCOMPARE(free_space(s.program), free_before);
        QVERIFY(remote_version_is_newer(read_file(s.http + QStringLiteral("/vs.txt")),
                                        read_file(s.program + QStringLiteral("/vs.txt"))));
        // The main program stays stopped.
        QTest::qWait(200);
        QCOMPARE(started_log(s.program).size(), 1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(::getpid(), pid_t(1)); // the first process of its own namespace
        QVERIFY(http_port() > 0 && ftp_port() > 0);
        signer_ = std::make_unique<Signer>();
        stranger_ = std::make_unique<Signer>();
        QVERIFY(signer_->ok() && stranger_->ok());
        set_end_program_hook([this] { ended_ = true; });
    }

    void cleanup()
    {
        delete window_.data();
        dialogs_unscript();
        // Restarted copies of the main program of this test end here, before the next test looks.
        while (const std::uint32_t id = find_process_by_name(main_name))
            if (!terminate_process(id))
                break;
    }

    void window_definition()
    {
        UpdaterWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("版本更新器"));
        QCOMPARE(w.size(), QSize(439, 256));
        QCOMPARE(w.pos(), QPoint(50, 50));
        const QLabel* label = status_label(&w);
        const auto* group = w.findChild<QGroupBox*>(QStringLiteral("分组框1"));
        const QPlainTextEdit* notes = notes_box(&w);
        QVERIFY(label && group && notes);
        QCOMPARE(label->geometry(), QRect(32, 16, 288, 24));
        QCOMPARE(group->geometry(), QRect(16, 56, 400, 152));
        QCOMPARE(group->title(), QStringLiteral("版本信息"));
        QCOMPARE(notes->parentWidget(), group);
        QCOMPARE(notes->geometry(), QRect(8, 16, 384, 128));
        QVERIFY(!notes->isReadOnly());
        QVERIFY(label->text().isEmpty());
    }

    void newer_version_is_installed()
    {
        Setup s(*signer_);
        s.settings(ftp_password(), {}, 0644); // made owner-only by the updater
        QProcess* old = s.start_main();
        const qint64 old_pid = old->processId();
        run(s, [&] { return started_log(s.program).size() >= 2; });
        QCOMPARE(messages_, QStringList{done_message});
        QCOMPARE(statuses_, QStringList{QStringLiteral("文件更新中..请稍后！")});
        QCOMPARE(notes_, QStringLiteral("更新说明\n1. new"));
        QVERIFY(!ended_); // the window stays open
        // The running main program was ended by the updater.
        QVERIFY(!running(old_pid));
        QTRY_COMPARE(old->state(), QProcess::NotRunning);
        QCOMPARE(old->exitStatus(), QProcess::CrashExit);
        // Unpacked over the program folder, the archive deleted.
        QCOMPARE(read_file(s.program + QStringLiteral("/vs.txt")), QByteArray("\r\nvs=2.0\r\n"));
        QCOMPARE(read_file(s.program + QStringLiteral("/数据/说明.txt")), QByteArray("new notes file"));
        QVERIFY(!QFile::exists(s.program + QStringLiteral("/update/update1.zip")));
        QVERIFY(QFileInfo(s.program + QStringLiteral("/update")).isDir());
        QCOMPARE(QFileInfo(s.program + QStringLiteral("/system/config/update.ini")).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        // The new main program started, read the new vs.txt, and would offer nothing.
        const QList<QByteArray> log = started_log(s.program);
        QCOMPARE(log.size(), 2);
        QVERIFY(log[1].endsWith(" vs vs=2.0"));
        QVERIFY(!log[1].startsWith("pid " + QByteArray::number(old_pid) + ' '));
        QVERIFY(!remote_version_is_newer(read_file(s.http + QStringLiteral("/vs.txt")),
                                         read_file(s.program + QStringLiteral("/vs.txt"))));
    }

    void not_newer_restarts_after_three_seconds_data()
    {
        QTest::addColumn<QByteArray>("remote"); // "-" for no remote file
        QTest::addColumn<QByteArray>("local");  // "-" for no local file
        QTest::newRow("same version digit") << QByteArray("\r\nvs=1.9\r\n") << QByteArray("\r\nvs=1.0\r\n");
        QTest::newRow("older on the server") << QByteArray("\r\nvs=0.9\r\n") << QByteArray("\r\nvs=1.0\r\n");
        QTest::newRow("no remote file") << QByteArray("-") << QByteArray("\r\nvs=1.0\r\n");
        QTest::newRow("remote of one line") << QByteArray("vs=2.0") << QByteArray("\r\nvs=1.0\r\n");
        QTest::newRow("remote with LF line ends")
            << QByteArray("x\nvs=2.0\n") << QByteArray("\r\nvs=1.0\r\n");
        QTest::newRow("no local file") << QByteArray("\r\nvs=2.0\r\n") << QByteArray("-");
        QTest::newRow("local of one line") << QByteArray("\r\nvs=2.0\r\n") << QByteArray("vs=1.0");
    }
    void not_newer_restarts_after_three_seconds()
    {
        QFETCH(QByteArray, remote);
        QFETCH(QByteArray, local);
        Setup s(*signer_);
        if (remote == "-")
            QFile::remove(s.http + QStringLiteral("/vs.txt"));
        else
            write_file(s.http + QStringLiteral("/vs.txt"), remote);
        if (local == "-")
            QFile::remove(s.program + QStringLiteral("/vs.txt"));
        else
            write_file(s.program + QStringLiteral("/vs.txt"), local);
        // Two copies run: only the first is ended.
        QProcess* first = s.start_main();
        QProcess* second = s.start_main();
        const QStringList before = snapshot(s.program, {QStringLiteral("started.log")});
        run(s);
        QVERIFY(ended_);
        QVERIFY(messages_.isEmpty());
        QCOMPARE(last_status_, QStringLiteral("该软件还没有提供最新版本！"));
        QVERIFY(notes_.isEmpty());
        QVERIFY2(elapsed_ >= 3000 && elapsed_ < 8000, qPrintable(QString::number(elapsed_)));
        QVERIFY(!running(first->processId()));
        QVERIFY(running(second->processId()));
        // The main program was started again; nothing was downloaded or changed.
        QTRY_COMPARE(started_log(s.program).size(), 3);
        QCOMPARE(snapshot(s.program, {QStringLiteral("started.log")}), before);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("archive_kept");
        QTest::newRow("wrong password") << QStringLiteral("wrong password") << connection_message << false;
        QTest::newRow("wrong password, no update folder")
            << QStringLiteral("wrong password, no folder") << connection_message << false;
        QTest::newRow("no FTP settings") << QStringLiteral("no settings") << connection_message << false;
        // Settings that another user could have written: named, and no login with them (the
        // account in them is the right one, so a login would have gone on to install).
        QTest::newRow("update.ini 0620") << QStringLiteral("update.ini 0620") << QString() << false;
        QTest::newRow("update.ini 0602") << QStringLiteral("update.ini 0602") << QString() << false;
        QTest::newRow("update.ini of another user")
            << QStringLiteral("update.ini other owner") << QString() << false;
        QTest::newRow("update.ini a link") << QStringLiteral("update.ini link") << QString() << false;
        QTest::newRow("no update folder") << QStringLiteral("no folder") << download_message << false;
        QTest::newRow("no archive on the server")
            << QStringLiteral("no archive") << download_message << false;
        QTest::newRow("tampered archive") << QStringLiteral("tampered") << unpack_message << true;
        QTest::newRow("truncated archive") << QStringLiteral("truncated") << unpack_message << true;
        QTest::newRow("unsigned archive") << QStringLiteral("unsigned") << unpack_message << true;
        QTest::newRow("replayed older archive") << QStringLiteral("replayed") << unpack_message << true;
        QTest::newRow("signed for another file") << QStringLiteral("other file") << unpack_message << true;
        QTest::newRow("signed by another key") << QStringLiteral("stranger") << unpack_message << true;
        QTest::newRow("no public key set") << QStringLiteral("no key") << unpack_message << true;
        QTest::newRow("entry leading out") << QStringLiteral("dot dot") << unpack_message << true;
        QTest::newRow("absolute entry") << QStringLiteral("absolute") << unpack_message << true;
        QTest::newRow("entry with backslash") << QStringLiteral("backslash") << unpack_message << true;
        QTest::newRow("link entry") << QStringLiteral("link") << unpack_message << true;
        QTest::newRow("link inside the program folder")
            << QStringLiteral("folder link") << unpack_message << true;
        QTest::newRow("signed but not an archive") << QStringLiteral("not zip") << unpack_message << true;
    }
    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, archive_kept);
        Setup s(*signer_);
        const QByteArray comment = "file:update1.zip version:2.0";
        std::vector<ZipEntry> hostile = s.good_archive();
        const QString update_ini = s.program + QStringLiteral("/system/config/update.ini");
        if (kind.startsWith(u"update.ini")) {
            SettingsRefusal refusal;
            refusal.path = update_ini;
            const QByteArray native = QFile::encodeName(update_ini);
            if (kind == u"update.ini link") {
                QVERIFY(QFile::rename(update_ini, s.outside + QStringLiteral("/update.ini")));
                QVERIFY(QFile::link(s.outside + QStringLiteral("/update.ini"), update_ini));
                refusal.reason = SettingsRefusal::link;
            } else if (kind == u"update.ini other owner") {
                if (::chown(native.constData(), 54321, 54321) != 0)
                    QSKIP("giving a file to another user (chown) needs root outside a user namespace");
                refusal.reason = SettingsRefusal::foreign_owner;
                refusal.owner = 54321;
                refusal.mode = 0600;
            } else {
                refusal.reason = SettingsRefusal::writable_by_others;
                refusal.mode = kind.endsWith(u"0620") ? 0620 : 0602;
                QCOMPARE(::chmod(native.constData(), refusal.mode), 0);
            }
            message = QStringLiteral("错误|") + settings_refusal_text(refusal);
        }
        if (kind == u"wrong password") {
            s.settings("wrong");
        } else if (kind == u"wrong password, no folder") {
            s.settings("wrong");
            QDir(s.program + QStringLiteral("/update")).removeRecursively();
        } else if (kind == u"no settings") {
            QFile::remove(s.program + QStringLiteral("/system/config/update.ini"));
        } else if (kind == u"no folder") {
            QDir(s.program + QStringLiteral("/update")).removeRecursively();
        } else if (kind == u"no archive") {
            QFile::remove(s.archive());
        } else if (kind == u"tampered" || kind == u"truncated") {
            QByteArray bytes = read_file(s.archive());
            if (kind == u"tampered")
                bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
            else
                bytes.chop(100);
            write_file(s.archive(), bytes);
        } else if (kind == u"unsigned") {
            s.publish(s.good_archive(), {});
        } else if (kind == u"replayed") {
            // An archive the supplier really signed, for an older version.
            s.publish({zip_file("vs.txt", "\r\nvs=1.5\r\n")}, "file:update1.zip version:1.5");
        } else if (kind == u"other file") {
            s.publish(s.good_archive(), "file:update2.zip version:2.0");
        } else if (kind == u"stranger") {
            s.settings(ftp_password(), stranger_->public_key());
        } else if (kind == u"no key") {
            write_file(s.program + QStringLiteral("/system/config/update.ini"),
                       "[update]\r\nftp_host=127.0.0.1\r\nftp_port=" + QByteArray::number(ftp_port()) +
                           "\r\nftp_user=" + s.name.toUtf8() + "\r\nftp_password=" + ftp_password() + "\r\n",
                       0600);
        } else if (kind == u"not zip") {
            write_file(s.archive(), "signed, but no archive");
            signer_->sign(s.archive(), comment);
        } else {
            // Signed archives with a hostile entry after good ones: nothing is written at all.
            if (kind == u"dot dot")
                hostile.push_back(zip_file("../outside/keep.txt", "changed"));
            else if (kind == u"absolute")
                hostile.push_back(zip_file(QFile::encodeName(s.outside) + "/keep.txt", "changed"));
            else if (kind == u"backslash")
                hostile.push_back(zip_file("..\\outside\\keep.txt", "changed"));
            else if (kind == u"link") {
                ZipEntry link = zip_file("sub", "../outside");
                link.kind = ZipEntry::link;
                hostile.push_back(link);
                hostile.push_back(zip_file("sub/keep.txt", "changed"));
            } else if (kind == u"folder link") {
                // The program folder holds a link to the outside: it is not followed.
                QFile::link(s.outside, s.program + QStringLiteral("/sub"));
                hostile = {zip_file("sub/keep.txt", "changed"), zip_file("sub/new.txt", "new")};
            }
            s.publish(hostile, comment);
        }
        run_to_failure(s, message, archive_kept);
        if (kind == u"update.ini 0620" || kind == u"update.ini 0602") {
            // Refused as it is, not made owner-only: its contents may already be someone else's.
            struct stat st = {};
            QCOMPARE(::stat(QFile::encodeName(update_ini).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, kind.endsWith(u"0620") ? 0620u : 0602u);
        }
    }

    // A service settings file that another user could have written names no update server: the
    // updater says so and goes on as with no newer version.
    void refused_service_settings_name_no_server()
    {
        Setup s(*signer_);
        const QString service = s.program + QStringLiteral("/system/config/service.ini");
        QCOMPARE(::chmod(QFile::encodeName(service).constData(), 0666), 0);
        s.start_main();
        run(s);
        QVERIFY(ended_);
        SettingsRefusal refusal;
        refusal.reason = SettingsRefusal::writable_by_others;
        refusal.path = service;
        refusal.mode = 0666;
        QCOMPARE(messages_, QStringList{QStringLiteral("错误|") + settings_refusal_text(refusal)});
        QCOMPARE(last_status_, QStringLiteral("该软件还没有提供最新版本！"));
        QVERIFY(notes_.isEmpty());
        QTRY_COMPARE(started_log(s.program).size(), 2);
        QCOMPARE(read_file(s.program + QStringLiteral("/vs.txt")), QByteArray("\r\nvs=1.0\r\n"));
    }

    // A hostile or broken update server cannot fill the disk or keep the updater waiting; an
    // archive that cannot be unpacked whole changes nothing. Each ends with its message, and the
    // program folder as it was (its own small file system with the same free space, once a kept
    // archive is removed), so that the next check offers the update again.
    void bounded_download_and_whole_unpack_data()
    {
        QTest::addColumn<QString>("suffix");   // of the FTP user
        QTest::addColumn<QByteArray>("tmpfs"); // for the program folder
        QTest::addColumn<QByteArray>("bounds");
        QTest::addColumn<QString>("kind"); // of the archive, or of the program folder
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("archive_kept");
        const QByteArray disk = "size=16m";
        QTest::newRow("10^12 bytes announced, then sent without end")
            << QStringLiteral("_endless") << disk << QByteArray() << QString() << download_message << false;
        QTest::newRow("10^12 bytes announced, within the maximum, above the free space")
            << QStringLiteral("_endless") << disk << QByteArray("archive_max_mib=2000000\r\n") << QString()
            << download_message << false;
        QTest::newRow("no size announced, sent until the disk is full")
            << QStringLiteral("_nosize") << disk << QByteArray() << QString() << download_message << false;
        QTest::newRow("no size announced, sent past the maximum")
            << QStringLiteral("_nosize") << QByteArray() << QByteArray("archive_max_mib=1\r\n") << QString()
            << download_message << false;
        QTest::newRow("a few bytes a second, past the deadline")
            << QStringLiteral("_trickle") << QByteArray() << QByteArray("download_deadline=2\r\n")
            << QString() << download_message << false;
        QTest::newRow("a few bytes a second, below the minimum speed")
            << QStringLiteral("_trickle") << QByteArray()
            << QByteArray("download_min_speed=100\r\ndownload_min_speed_time=2\r\n") << QString()
            << download_message << false;
        QTest::newRow("signed, with a damaged last entry")
            << QString() << disk << QByteArray() << QStringLiteral("damaged last") << unpack_message << true;
        QTest::newRow("signed, with a file and a folder of one name")
            << QString() << disk << QByteArray() << QStringLiteral("file and folder") << unpack_message
            << true;
        QTest::newRow("signed, with a folder where the program has a file")
            << QString() << disk << QByteArray() << QStringLiteral("file in the way") << unpack_message
            << true;
        QTest::newRow("signed, unpacked larger than the free space")
            << QString() << QByteArray("size=4m") << QByteArray() << QStringLiteral("large") << unpack_message
            << true;
        QTest::newRow("signed, the disk full while unpacking (no inode left)")
            << QString() << QByteArray("size=16m,nr_inodes=40") << QByteArray()
            << QStringLiteral("many files") << unpack_message << true;
        QTest::newRow("signed, a file that cannot be moved into place")
            << QString() << QByteArray() << QByteArray() << QStringLiteral("mount point") << unpack_message
            << true;
    }
    void bounded_download_and_whole_unpack()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, tmpfs);
        QFETCH(QByteArray, bounds);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, archive_kept);
        Setup s(*signer_, suffix, tmpfs);
        QVERIFY(tmpfs.isEmpty() || s.disk->ok());
        s.bounds = bounds;
        s.settings(ftp_password());
        std::vector<ZipEntry> entries = s.good_archive();
        std::optional<Mount> bound;
        if (kind == u"damaged last") {
            QByteArray noise(300000, '\0');
            QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            entries.push_back(zip_file("data.bin", noise));
        } else if (kind == u"file and folder") {
            entries.push_back(zip_file("keep.txt", "k"));
            entries.push_back(zip_file("keep.txt/sub", "s"));
        } else if (kind == u"file in the way") {
            write_file(s.program + QStringLiteral("/keep.txt"), "a file of the program");
            entries.push_back(zip_file("keep.txt/sub", "s"));
        } else if (kind == u"large") {
            entries.push_back(zip_file("large.bin", QByteArray(8 << 20, '\0')));
        } else if (kind == u"many files") {
            for (int i = 0; i < 60; ++i)
                entries.push_back(zip_file("many/f" + QByteArray::number(i), "x"));
        } else if (kind == u"mount point") {
            // 数据/说明.txt comes after the main program, which is moved into place before it.
            write_file(s.base.filePath(QStringLiteral("bound.txt")), "old notes file");
            bound.emplace(Mount::bind(s.base.filePath(QStringLiteral("bound.txt")),
                                      s.program + QStringLiteral("/数据/说明.txt")));
            QVERIFY(bound->ok());
        }
        s.publish(entries, "file:update1.zip version:2.0");
        if (kind == u"damaged last") {
            // Damaged in the middle of the last entry's data, then signed as it is.
            QByteArray bytes = read_file(s.archive());
            const qsizetype at = bytes.indexOf("data.bin") + 8 + 150000;
            bytes[at] = char(bytes[at] ^ 0x55);
            write_file(s.archive(), bytes);
            QVERIFY(signer_->sign(s.archive(), "file:update1.zip version:2.0"));
        }
        run_to_failure(s, message, archive_kept);
    }

    // The updater killed between two moves into place leaves a half-updated program; its next run
    // puts back what was moved, so that the program folder is as it was, and removes the install
    // folder; the run after that installs the update.
    void install_killed_half_way_is_rolled_back_by_the_next_run()
    {
        Setup s(*signer_);
        write_file(s.program + QStringLiteral("/a.txt"), "old a");
        write_file(s.program + QStringLiteral("/b.txt"), "old b");
        s.publish(
            {zip_file("vs.txt", "\r\nvs=2.0\r\n"), zip_file("a.txt", "new a"), zip_file("b.txt", "new b")},
            "file:update1.zip version:2.0");
        s.start_main();
        const QStringList skip{QStringLiteral("started.log"), QStringLiteral("update/update1.zip"),
                               QStringLiteral("system/config/update.ini")};
        const QStringList before = snapshot(s.program, skip);

        // a.txt is moved aside and the new one into place (two renames); the third kills it.
        QProcess updater;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("YH_PROGRAM_FOLDER"), s.program);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(YH_CRASH_AT_RENAME_LIBRARY));
        env.insert(QStringLiteral("YH_CRASH_AT_RENAME"), QStringLiteral("3"));
        // The sanitizers' runtime is then not the first library loaded.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        updater.setProcessEnvironment(env);
        updater.setProcessChannelMode(QProcess::ForwardedChannels);
        updater.start(QStringLiteral(YH_UPDATER_PROGRAM), {});
        QVERIFY(updater.waitForStarted());
        QVERIFY(updater.waitForFinished(30000));
        QCOMPARE(updater.exitStatus(), QProcess::CrashExit);
        QCOMPARE(read_file(s.program + QStringLiteral("/a.txt")), QByteArray("new a"));
        QCOMPARE(read_file(s.program + QStringLiteral("/b.txt")), QByteArray("old b"));
        QVERIFY(QFileInfo(s.program + QStringLiteral("/.update-install")).isDir());

        // The next run, here with nothing newer on the server, only puts the program back.
        write_file(s.http + QStringLiteral("/vs.txt"), "\r\nvs=1.0\r\n");
        run(s);
        QVERIFY(ended_);
        QVERIFY(messages_.isEmpty());
        QCOMPARE(snapshot(s.program, skip), before);
        QTRY_COMPARE(started_log(s.program).size(), 2);

        // With the newer version offered again, the update is installed.
        write_file(s.http + QStringLiteral("/vs.txt"), "x\r\nvs=2.0\r\n");
        run(s, [&] { return started_log(s.program).size() >= 3; });
        QCOMPARE(messages_, QStringList{done_message});
        QCOMPARE(read_file(s.program + QStringLiteral("/a.txt")), QByteArray("new a"));
        QCOMPARE(read_file(s.program + QStringLiteral("/b.txt")), QByteArray("new b"));
        QCOMPARE(read_file(s.program + QStringLiteral("/vs.txt")), QByteArray("\r\nvs=2.0\r\n"));
        QVERIFY(!QFileInfo::exists(s.program + QStringLiteral("/.update-install")));
    }

    // The window closed while the archive downloads: the part downloaded so far is removed as the
    // updater ends (what the updater program does once its window is gone).
    void unfinished_download_is_removed_at_the_end()
    {
        Setup s(*signer_, QStringLiteral("_trickle"));
        s.bounds = "download_deadline=4\r\n";
        s.settings(ftp_password());
        const QString archive = s.program + QStringLiteral("/update/update1.zip");
        run(s, [&] { return QFileInfo(archive).size() > 0; });
        QVERIFY(QFileInfo(archive).size() > 0);
        remove_unfinished_downloads();
        QVERIFY(!QFileInfo::exists(archive));
        QTRY_VERIFY_WITH_TIMEOUT(ended_, 20000);
        QCOMPARE(messages_, QStringList{download_message});
        QVERIFY(!QFileInfo::exists(archive));
    }

    void empty_notes_leave_the_box_empty()
    {
        Setup s(*signer_);
        QFile::remove(s.http + QStringLiteral("/Updated.txt"));
        write_file(s.http + QStringLiteral("/Updated.txt"), QByteArray());
        run(s, [&] { return started_log(s.program).size() >= 1; });
        QCOMPARE(messages_, QStringList{done_message});
        QVERIFY(notes_.isEmpty());
    }

    // The program itself, started as the main program starts it: no arguments, its own folder.
    void updater_program_restarts_the_main_program()
    {
        Setup s(*signer_);
        write_file(s.http + QStringLiteral("/vs.txt"), "\r\nvs=1.0\r\n");
        QProcess* main = s.start_main();
        QDir().mkpath(s.program);
        QProcess updater;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("YH_PROGRAM_FOLDER"), s.program);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        updater.setProcessEnvironment(env);
        updater.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer t;
        t.start();
        updater.start(QStringLiteral(YH_UPDATER_PROGRAM), {});
        QVERIFY(updater.waitForStarted());
        QVERIFY(updater.waitForFinished(15000));
        QVERIFY2(t.elapsed() >= 3000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
        QCOMPARE(updater.exitCode(), 0);
        QVERIFY(!running(main->processId()));
        QTRY_COMPARE(started_log(s.program).size(), 2);
    }
};

int main(int argc, char** argv)
{
    enter_own_pid_namespace(argc, argv);
    QApplication app(argc, argv);
    TestUpdater test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_updater.moc"
