// Start-up from the main window's creation to a ready window, and its ending paths.
#include "build_settings.h"
#include "db.h"
#include "dialogs.h"
#include "ini_file.h"
#include "loading_window.h"
#include "main_window.h"
#include "program.h"
#include "service_mode.h"
#include "skin.h"
#include "startup.h"
#include "test_support.h"
#include "window_controls.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using namespace Qt::StringLiterals;

// Plays the program's start in a prepared folder and judges it by the dialogs shown, the files
// left behind and the state of the connection. Most tests set up a ProgramFolder, call start_in()
// and then read messages(). Scripted answers replace the user, and a hook replaces the end of the
// process by setting ended_, which start_in() waits for. The dialogs script, the main window,
// service_mode and the database connection belong to the whole process. Hence cleanup() after each
// test, and hence the successful start comes last: its open connection would break the checks
// elsewhere that none is open.
class TestStartup : public QObject
{
    Q_OBJECT

    bool ended_ = false;
    // The reply to dialogs that offer more than an OK button; see the script in start_in().
    bool answer_ok_ = true;
    // Ending the program can destroy the window during a test; the QPointer then becomes null,
    // which several tests check.
    QPointer<MainWindow> main_;
    // The two label texts of the loading window as they stood at the latest dialog shown while
    // that window existed.
    QStringList loading_texts_;

    // Runs the main window's creation in `folder` and waits for the end (or until `ms` passed).
    void start_in(const ProgramFolder& folder, int ms = 2000)
    {
        folder.install();
        // Earlier tests have already taken the program to its end in this process, so the flag and
        // the ending state are put back before the next start.
        ended_ = false;
        reset_program_ending();
        dialogs_script([this](const DialogCall& c) {
            // Read while the dialog is being answered, because the loading window is still there
            // at that moment and may be gone once the start has returned.
            if (auto* w = qobject_cast<LoadingWindow*>(loading_window()))
                loading_texts_ = {control<QLabel>(w, QStringLiteral("透明标签1"))->text(),
                                  control<QLabel>(w, QStringLiteral("标签1"))->text()};
            // A dialog with only an OK button is confirmed whatever answer_ok_ says; an OK/Cancel
            // offer follows answer_ok_.
            return DialogAnswer{c.buttons == DialogButtons::Ok || answer_ok_, {}};
        });
        // The window has no parent. Either the program's end destroys it or cleanup() does.
        main_ = new MainWindow;
        set_main_window(main_);
        on_main_created(main_);
        // Returns as soon as the hook has set ended_; `ms` is only the upper limit. Tests that go
        // through a failing connection pass 15000 to leave time for the failure.
        QTRY_VERIFY_WITH_TIMEOUT(ended_, ms);
    }

    // Joins title and text as "title|text" in the order shown, so that one comparison covers
    // wording, number and order of the dialogs.
    QStringList messages() const
    {
        QStringList out;
        for (const DialogCall& c : dialogs_calls())
            out << c.title + u'|' + c.text;
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // successful_start() measures against this time; change both together.
        set_loading_linger_ms(3000);
        // Stands in for the real end of the process. Closing the loading dialog is needed as well,
        // because on_main_created() returns only when that window has closed.
        set_end_program_hook([this] {
            ended_ = true;
            if (auto* w = qobject_cast<QDialog*>(loading_window()))
                w->done(0);
        });
    }

    void cleanup()
    {
        // Does nothing when the program's end has already destroyed the window, since the pointer
        // is null then.
        delete main_.data();
        dialogs_unscript();
        // version_check() may have set this to false; the other tests count on true.
        answer_ok_ = true;
    }

    void version_label_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("label");
        QTest::newRow("vs=1.0") << QByteArray("\r\nvs=1.0\r\n") << QStringLiteral("version:1.0");
        QTest::newRow("last line without end")
            << QByteArray("x\r\nvs=2.3.1") << QStringLiteral("version:2.3.1");
        QTest::newRow("three bytes") << QByteArray("\r\nvs=\r\n") << QStringLiteral("version:");
        QTest::newRow("four bytes") << QByteArray("\r\nvs=9\r\n") << QStringLiteral("version:9");
        // Thirteen characters follow "vs=", and the last three, ABC, are cut off.
        QTest::newRow("long tail cut at 10")
            << QByteArray("\r\nvs=1234567890ABC\r\n") << QStringLiteral("version:1234567890");
        QTest::newRow("one line only") << QByteArray("vs=1.0") << QStringLiteral("version:");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("version:");
        // Only CR LF separates lines: a file with bare LF ends has one line, and a lone LF or CR
        // inside line 2 is part of its text.
        QTest::newRow("LF line ends") << QByteArray("x\nvs=1.0\n") << QStringLiteral("version:");
        QTest::newRow("lone LF in line 2")
            << QByteArray("x\r\nvs=1.0\nold\r\nz") << QStringLiteral("version:1.0\nold");
        QTest::newRow("lone CR in line 2")
            << QByteArray("x\r\nvs=2\r3\r\n") << QStringLiteral("version:2\r3");
        // The literal is split before the 2 because a hex escape takes in every hex digit that
        // follows: "\xbe2" would be read as one escape.
        QTest::newRow("GBK text") << QByteArray("\r\nvs=\xb0\xe6\xb1\xbe"
                                                "2\r\n")
                                  << QStringLiteral("version:版本2");
    }
    void version_label()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, label);
        QCOMPARE(version_label_text(file), label);
    }

    void placement()
    {
        // left = screen width - window width - right margin, truncated; top from the build.
        QCOMPARE(main_window_left(1280, 361), 1280 - 361 - kMainWindowRightMargin);
        // Builds come in two placements, top 20 with margin 30 or top 5 with margin 10. The margin
        // tells which one this is, and the checks below make sure that the two constants belong
        // together.
        const bool second = kMainWindowRightMargin == 30;
        QCOMPARE(kMainWindowTop, second ? 20 : 5);
        QCOMPARE(kMainWindowRightMargin, second ? 30 : 10);
        // 1920 - 361 = 1559, less a margin of 30 or 10, gives 1529 or 1549.
        QCOMPARE(main_window_left(1920, 361), second ? 1529 : 1549);
    }

    void first_start_creates_settings_file()
    {
        ProgramFolder folder;
        start_in(folder, 15000);
        QFile f(folder.file(QStringLiteral("system/config/config.ini")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), default_config_text());
        // The comparison above only shows that the file equals the built-in text. This one pins
        // the text itself, including its CR LF line ends and the order of the keys.
        QCOMPARE(default_config_text(),
                 QByteArray("[database server]\r\nServeraddress=") + kDefaultServerAddress +
                     "\r\nusername=root\r\npassword=\r\ndatabase=qtlw\r\nport=3306\r\nvs=1.0\r\n");
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(f.fileName()).constData(), &st), 0);
        // Only the owner may read or write the file, which has a place for the database password.
        QCOMPARE(st.st_mode & 0777, 0600u);
        // No message about the file; the default settings reach no server.
        QCOMPARE(messages(),
                 QStringList{QStringLiteral("错误| 数据库服务器通讯故障！请检查网络链接是否正常！")});
        QCOMPARE(dialogs_calls().front().icon, DialogIcon::None);
        QCOMPARE(loading_texts_,
                 (QStringList{QStringLiteral("加载配置中..请稍后！"), QStringLiteral("version:1.0")}));
        QVERIFY(!main_); // the end destroyed the main window
        QFile marker(folder.file(QStringLiteral("system/config/configfiles.ini")));
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), QByteArray("There's nothing"));
    }

    void existing_settings_file_is_not_rewritten()
    {
        ProgramFolder folder;
        // The password contains a semicolon and a comma and some keys are absent, so a start that
        // parsed the file and wrote it back would probably change its bytes.
        const QByteArray mine = "[database server]\r\nServeraddress=\r\nusername=u\r\npassword=p;a,b\r\n";
        folder.write(QStringLiteral("system/config/config.ini"), mine);
        // Longer than the new marker text, so overwriting without truncating would leave a tail
        // that the comparison below finds.
        folder.write(QStringLiteral("system/config/configfiles.ini"), "old contents, longer than the marker");
        start_in(folder, 15000);
        QFile f(folder.file(QStringLiteral("system/config/config.ini")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), mine);
        // The contents stay as they were, but group and others must have no read permission after
        // the start.
        QCOMPARE(QFile::permissions(f.fileName()) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        QFile marker(folder.file(QStringLiteral("system/config/configfiles.ini")));
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), QByteArray("There's nothing"));
        // An empty server address fails at once instead of falling back to a local socket.
        QCOMPARE(messages(),
                 QStringList{QStringLiteral("错误| 数据库服务器通讯故障！请检查网络链接是否正常！")});
    }

    void missing_config_folder()
    {
        // With false the folder system/config is absent. The start reports this first, then goes
        // on to the connection failure, and does not create the settings file.
        ProgramFolder folder(false);
        start_in(folder, 15000);
        QCOMPARE(messages(),
                 (QStringList{QStringLiteral("错误|配置文件不存在！"),
                              QStringLiteral("错误| 数据库服务器通讯故障！请检查网络链接是否正常！")}));
        QCOMPARE(dialogs_calls().front().icon, DialogIcon::Error);
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("system/config/config.ini"))));
    }

    void unusual_settings_files_are_connection_failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sparse 40 GB") << QStringLiteral("sparse");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void unusual_settings_files_are_connection_failures()
    {
        QFETCH(QString, kind);
        ProgramFolder folder;
        const QString path = folder.file(QStringLiteral("system/config/config.ini"));
        const QByteArray native = QFile::encodeName(path);
        if (kind == u"sparse") {
            folder.write(QStringLiteral("system/config/config.ini"),
                         "[database server]\r\nServeraddress=x\r\n");
            // 40 << 30 is 42,949,672,960 bytes. The file takes almost no disk space, but a start
            // that read it whole would run out of time or memory.
            QCOMPARE(::truncate(native.constData(), qint64(40) << 30), 0);
        } else if (kind == u"zero") {
            // Reading /dev/zero never reaches an end, so following this link without a limit would
            // not finish.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == u"fifo") {
            // Opening a FIFO for reading normally blocks until a writer comes, and none comes
            // here.
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        start_in(folder, 15000);
        QStringList want{QStringLiteral("错误| 数据库服务器通讯故障！请检查网络链接是否正常！")};
        // A link is never a settings file: it is named, and nothing is read through it.
        if (kind == u"zero")
            want.prepend(QStringLiteral("错误|") +
                         settings_refusal_text({SettingsRefusal::link, path, false}));
        QCOMPARE(messages(), want);
    }

    // Settings that another user could have written: named with the reason (once for a folder that
    // both files share), nothing read from them, so nothing connects, even where the file holds the
    // test server's good settings; the file keeps its mode, and no settings file is created in such
    // a folder. Start-up then ends as with a missing file.
    void refused_settings_are_not_used_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("refused"); // relative path that the message names
        const QString config = QStringLiteral("system/config/config.ini");
        const QString folder = QStringLiteral("system/config");
        QTest::newRow("config.ini 0620")
            << u"config 0620"_s << int(SettingsRefusal::writable_by_others) << config;
        QTest::newRow("config.ini 0602")
            << u"config 0602"_s << int(SettingsRefusal::writable_by_others) << config;
        QTest::newRow("config.ini of another user")
            << u"config other owner"_s << int(SettingsRefusal::foreign_owner) << config;
        QTest::newRow("config.ini a link to good settings")
            << u"config link"_s << int(SettingsRefusal::link) << config;
        QTest::newRow("folder 0777 with good settings")
            << u"folder 0777"_s << int(SettingsRefusal::writable_by_others) << folder;
        QTest::newRow("folder 0777 without config.ini")
            << u"folder 0777 empty"_s << int(SettingsRefusal::writable_by_others) << folder;
        QTest::newRow("folder a link") << u"folder link"_s << int(SettingsRefusal::link) << folder;
        QTest::newRow("service.ini 0666") << u"service 0666"_s << int(SettingsRefusal::writable_by_others)
                                          << QStringLiteral("system/config/service.ini");
    }
    void refused_settings_are_not_used()
    {
        QFETCH(QString, kind);
        QFETCH(int, reason);
        QFETCH(QString, refused);
        // Only this row needs chown; the others also run without root.
        if (kind.contains(u"other owner") && ::geteuid() != 0)
            QSKIP("giving a file to another user (chown) needs root");
        ProgramFolder folder;
        QTemporaryDir outside;
        const QString config = folder.file(QStringLiteral("system/config/config.ini"));
        const QByteArray native = QFile::encodeName(config);
        // The settings written are ones that work, so a start that used them despite the refusal
        // would connect and fail the db_is_open() check. Two rows go without: one needs the folder
        // empty of config.ini, the other is about service.ini.
        const bool good_config = kind != u"folder 0777 empty" && kind != u"service 0666";
        if (good_config)
            folder.write_settings(test_db());
        if (kind == u"config 0620" || kind == u"config 0602")
            QCOMPARE(::chmod(native.constData(), kind.endsWith(u"0620") ? 0620 : 0602), 0);
        if (kind == u"config other owner")
            QCOMPARE(::chown(native.constData(), 54321, 54321), 0);
        if (kind == u"config link") {
            // The good file moves outside and a link takes its place, so its settings remain
            // reachable by anything that follows links.
            QVERIFY(QFile::rename(config, outside.filePath(QStringLiteral("config.ini"))));
            QVERIFY(QFile::link(outside.filePath(QStringLiteral("config.ini")), config));
        }
        const auto chmod_in = [&](const QString& relative, mode_t mode) {
            return ::chmod(QFile::encodeName(folder.file(relative)).constData(), mode) == 0;
        };
        // Covers both rows with an open folder. The mode is changed after the settings are
        // written, so the good file is already inside.
        if (kind.startsWith(u"folder 0777"))
            QVERIFY(chmod_in(QStringLiteral("system/config"), 0777));
        if (kind == u"folder link") {
            const QString real = outside.filePath(QStringLiteral("config"));
            QVERIFY(QDir().rename(folder.file(QStringLiteral("system/config")), real));
            QVERIFY(QFile::link(real, folder.file(QStringLiteral("system/config"))));
        }
        if (kind == u"service 0666") {
            folder.write_service(QStringLiteral("update_server=127.0.0.1:%1/files/none").arg(http_port()));
            QVERIFY(chmod_in(QStringLiteral("system/config/service.ini"), 0666));
        }
        // The refused file (config.ini, or service.ini in the last row) keeps its mode.
        const QByteArray watched = kind == u"service 0666" ? QFile::encodeName(folder.file(refused)) : native;
        // lstat() looks at a link itself, not at its target. Where no config.ini exists the call
        // fails and the structure stays zeroed, before and after alike, so the mode comparison
        // holds and the file's absence is checked separately.
        struct stat before = {};
        ::lstat(watched.constData(), &before);

        start_in(folder, 15000);
        QVERIFY(!db_is_open());
        const QStringList got = messages();
        // One refusal and one connection failure. For a refused folder this also shows that it is
        // named once and not again for each file in it.
        QCOMPARE(got.size(), 2);
        QVERIFY2(got[0].startsWith(QStringLiteral("错误|")), qPrintable(got[0]));
        // The CR LF after the path makes the match exact: for a refused folder, a message naming
        // system/config/config.ini would not do.
        QVERIFY2(got[0].contains(folder.file(refused) + QStringLiteral("\r\n")), qPrintable(got[0]));
        // The expected wording follows the reason: symbolic link, the foreign owner's uid (54321
        // as set by chown above), or write access for the group or others.
        const QString says = reason == int(SettingsRefusal::link) ? QStringLiteral("符号链接")
                             : reason == int(SettingsRefusal::foreign_owner)
                                 ? QStringLiteral("uid 54321")
                                 : QStringLiteral("同组用户或其他用户");
        QVERIFY2(got[0].contains(says), qPrintable(got[0]));
        QCOMPARE(dialogs_calls().front().icon, DialogIcon::Error);
        QCOMPARE(got[1], QStringLiteral("错误| 数据库服务器通讯故障！请检查网络链接是否正常！"));
        // Not made safe behind the user's back, and not created where others may write.
        struct stat after = {};
        ::lstat(watched.constData(), &after);
        QCOMPARE(after.st_mode, before.st_mode);
        if (kind == u"folder 0777 empty")
            QVERIFY(!QFileInfo::exists(config));
        // Nor is the marker written into a folder that others may write, or through a linked one.
        if (kind.startsWith(u"folder"))
            QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("system/config/configfiles.ini"))));
    }

    void settings_are_never_written_through_links()
    {
        ProgramFolder folder;
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("target.ini"));
        const QString marker_target = outside.filePath(QStringLiteral("marker-target"));
        // Both targets start with the same contents and mode 0644, so that the loop after the
        // start can find a write or a change of mode made through either link.
        for (const QString& f : {target, marker_target}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[database server]\r\nServeraddress=\r\n");
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther));
        }
        QVERIFY(QFile::link(target, folder.file(QStringLiteral("system/config/config.ini"))));
        QVERIFY(QFile::link(marker_target, folder.file(QStringLiteral("system/config/configfiles.ini"))));
        start_in(folder, 15000);
        for (const QString& f : {target, marker_target}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("[database server]\r\nServeraddress=\r\n"));
            struct stat st
            {
            };
            QCOMPARE(::stat(QFile::encodeName(f).constData(), &st), 0);
            // Still 0644: the mode fixed for a new config.ini, 0600, must not have been applied
            // through the link.
            QCOMPARE(st.st_mode & 0777, 0644u);
        }
    }

    void new_files_get_fixed_modes_whatever_the_umask()
    {
        // With a umask of 0 nothing is masked out, so a file created with the usual 0666 would
        // show it. The old value returns right after the start, before any check can leave the
        // function.
        const mode_t old = ::umask(0);
        ProgramFolder folder;
        start_in(folder, 15000);
        ::umask(old);
        struct stat st
        {
        };
        QCOMPARE(
            ::stat(QFile::encodeName(folder.file(QStringLiteral("system/config/config.ini"))).constData(),
                   &st),
            0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(
            ::stat(
                QFile::encodeName(folder.file(QStringLiteral("system/config/configfiles.ini"))).constData(),
                &st),
            0);
        QCOMPARE(st.st_mode & 0777, 0644u);
    }

    // The start-up version check against the HTTP test server: the offer, the updater's start and
    // the end on OK, the database thread otherwise. No database settings are written, so the
    // database thread's start shows as its connection failure.
    void version_check_data()
    {
        // In `want`, the database message means that the start went on to the database thread; the
        // offer alone means that it ended with OK.
        QTest::addColumn<QByteArray>("remote"); // "-": no remote file
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("updater_present");
        QTest::addColumn<QStringList>("want");
        QTest::addColumn<bool>("updater_started");
        const QString offer = QStringLiteral("软件更新|发现软件的最新版本！是否更新？");
        const QString db = QStringLiteral("错误| 数据库服务器通讯故障！请检查网络链接是否正常！");
        const QByteArray v1 = "\r\nvs=1.0\r\n";
        const QByteArray v2 = "\r\nvs=2.0\r\n";
        QTest::newRow("newer, OK") << v2 << v1 << true << true << QStringList{offer} << true;
        QTest::newRow("newer, Cancel") << v2 << v1 << false << true << QStringList{offer, db} << false;
        // OK ends the start even when there is no updater to run: no database message follows.
        QTest::newRow("newer, OK, no updater") << v2 << v1 << true << false << QStringList{offer} << false;
        // 2.0 over 1.0 is offered but 1.9 over 1.0 is not, so a difference after the point alone
        // does not count as a newer version.
        QTest::newRow("1.9 over 1.0")
            << QByteArray("\r\nvs=1.9\r\n") << v1 << true << true << QStringList{db} << false;
        QTest::newRow("older on the server") << v1 << v2 << true << true << QStringList{db} << false;
        QTest::newRow("remote line 2 short") << QByteArray("x\r\nvs=\r\n") << QByteArray("\r\nvs=0\r\n")
                                             << true << true << QStringList{db} << false;
        QTest::newRow("remote with lone LF")
            << QByteArray("x\nvs=2.0\n") << v1 << true << true << QStringList{db} << false;
        QTest::newRow("remote of one line")
            << QByteArray("vs=2.0") << v1 << true << true << QStringList{db} << false;
        QTest::newRow("no remote file") << QByteArray("-") << v1 << true << true << QStringList{db} << false;
        QTest::newRow("local of one line")
            << v2 << QByteArray("vs=1.0") << true << true << QStringList{db} << false;
    }
    void version_check()
    {
        QFETCH(QByteArray, remote);
        QFETCH(QByteArray, local);
        QFETCH(bool, ok);
        QFETCH(bool, updater_present);
        QFETCH(QStringList, want);
        QFETCH(bool, updater_started);
        ProgramFolder folder;
        // A random name for each row keeps the served folders of rows and of separate runs apart.
        const QString name = QStringLiteral("startup_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString served = http_files_dir(name) + QStringLiteral("/update/vs.txt");
        if (remote != "-") {
            QDir().mkpath(QFileInfo(served).absolutePath());
            QFile f(served);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(remote);
        }
        folder.write(QStringLiteral("vs.txt"), local);
        folder.write_service(
            QStringLiteral("update_server=127.0.0.1:%1/files/%2").arg(http_port()).arg(name));
        const QString marker = folder.file(QStringLiteral("updater-started"));
        // The script writes to a relative path, so the marker appears in the program folder only
        // if the updater was started with that as its working folder.
        if (updater_present) {
            // Notes how it was started: the number of its arguments and its working folder.
            folder.write(QStringLiteral("update.exe"), "#!/bin/sh\necho \"$# $(pwd)\" > updater-started\n");
            // Without the execute permission the script could not be started as a program.
            QFile::setPermissions(folder.file(QStringLiteral("update.exe")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        answer_ok_ = ok;
        start_in(folder, 15000);
        QCOMPARE(messages(), want);
        if (want.first().startsWith(QStringLiteral("软件更新|"))) {
            QCOMPARE(dialogs_calls().front().icon, DialogIcon::Question);
            QCOMPARE(dialogs_calls().front().buttons, DialogButtons::OkCancel);
        }
        if (updater_started) {
            // The updater is a process of its own and may still be starting when the program has
            // ended, so its marker is waited for.
            QTRY_VERIFY(QFile::exists(marker));
            QFile f(marker);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // "0" stands for no arguments, followed by the working folder as pwd printed it.
            QCOMPARE(f.readAll(), "0 " + QFile::encodeName(folder.path()) + "\n");
        } else {
            // Gives an updater started by mistake some time to write its marker before the absence
            // is checked.
            QTest::qWait(100);
            QVERIFY(!QFile::exists(marker));
        }
        QVERIFY(!db_is_open());
        QVERIFY(!main_); // the program ended
    }

    void missing_version_file()
    {
        ProgramFolder folder;
        folder.write_settings(test_db());
        // The settings are good, so the missing vs.txt is the only reason for this start to stop.
        // As no connection is tried, the default time limit is enough.
        QFile::remove(folder.file(QStringLiteral("vs.txt")));
        start_in(folder);
        QCOMPARE(messages(), QStringList{QStringLiteral("错误|版本信息错误！")});
        QCOMPARE(dialogs_calls().front().icon, DialogIcon::Error);
        // No thread was started: nothing connects and no further message comes.
        QTest::qWait(300);
        QCOMPARE(dialogs_calls().size(), size_t(1));
        QVERIFY(!db_is_open());
    }

    // Last: it opens the process's one connection.
    void successful_start()
    {
        ProgramFolder folder;
        folder.write_settings(test_db());
        // start_in() is not used here because it waits for the program's end, which a successful
        // start does not reach.
        folder.install();
        reset_program_ending();
        dialogs_script({});
        main_ = new MainWindow;
        set_main_window(main_);
        // Set beforehand so that the check for 0 below shows that the start itself resets the
        // mode.
        service_mode = 1;
        QElapsedTimer t;
        t.start();
        on_main_created(main_); // returns when the loading window has closed
        const qint64 elapsed = t.elapsed();
        QVERIFY(db_is_open());
        // The loading window must have stayed for at least the linger time set in initTestCase(),
        // even though the connection succeeded.
        QVERIFY2(elapsed >= 3000, qPrintable(QString::number(elapsed)));
        QVERIFY(dialogs_calls().empty());
        const auto* tray = main_->findChild<QSystemTrayIcon*>(QStringLiteral("托盘图标"));
        QVERIFY(tray);
        QVERIFY(tray->toolTip().isEmpty());
        QCOMPARE(service_mode.load(), 0);
        QVERIFY(skin_attached());
        QVERIFY(skin_title_menu_bar_set(main_));
        QVERIFY(control<QAction>(main_, QStringLiteral("总在最前"))->isChecked());
        QVERIFY(main_->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(main_->y(), kMainWindowTop);
        // The right edge stands the build's margin left of the screen's right edge.
        QCOMPARE(main_->screen()->geometry().width() - (main_->x() + main_->width()), kMainWindowRightMargin);
        QVERIFY(!loading_window());
        // Deleted here so that the destroy handler runs within the test; cleanup() then finds a
        // null pointer and deletes nothing.
        delete main_.data(); // the destroy handler removes the tray icon
    }
};

// Qt Test runs the slots in the order of their declaration, which is what keeps successful_start()
// last.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
