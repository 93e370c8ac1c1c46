// Unpacking into a folder and nowhere else: names, kinds and modes of the entries, links inside the
// folder, damaged data, and files that are in use.
#include "archive_unpack.h"
#include "update_test_util.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace updatetest;

Q_DECLARE_METATYPE(UnpackStatus)
Q_DECLARE_METATYPE(updatetest::ZipEntry)

namespace {

ZipEntry file(const QByteArray& name, const QByteArray& data, mode_t mode = 0)
{
    return zip_file(name, data, mode);
}

ZipEntry of_kind(const QByteArray& name, ZipEntry::Kind kind, const QByteArray& data = {})
{
    ZipEntry e;
    e.name = name;
    e.kind = kind;
    e.data = data;
    return e;
}

mode_t mode_of(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

class TestArchiveUnpack : public QObject
{
    Q_OBJECT

    QTemporaryDir* base_ = nullptr;
    QString program_; // the destination
    QString outside_; // a sibling folder that must never change

    QString archive(const std::vector<ZipEntry>& entries)
    {
        const QString path = base_->filePath(QStringLiteral("archive.zip"));
        if (!write_zip(path, entries))
            qWarning("archive not written");
        return path;
    }

private Q_SLOTS:
    void init()
    {
        base_ = new QTemporaryDir;
        program_ = base_->filePath(QStringLiteral("program"));
        outside_ = base_->filePath(QStringLiteral("outside"));
        QDir().mkpath(program_);
        write_file(outside_ + QStringLiteral("/keep.txt"), "outside");
        write_file(program_ + QStringLiteral("/old.txt"), "old");
    }
    void cleanup()
    {
        delete base_;
        base_ = nullptr;
    }

    void unpacks_files_folders_and_modes()
    {
        const QByteArray big(3 << 20, 'z');
        const QString path = archive({
            file("vs.txt", "\r\nvs=2.0\r\n"),
            file("old.txt", "new"),
            file("bin/tool", "#!/bin/sh\n", 0755),
            file("bin/setuid", "x", 04755),
            file("bin/private", "p", 0600),
            file("bin/world", "w", 0666),
            file("bin/none", "n"),
            of_kind("empty/", ZipEntry::folder),
            file("data/big.bin", big),
            file("data/empty.bin", QByteArray()),
            file("data/a/b/c/deep.txt", "deep"),
        });
        QDir().mkpath(program_ + QStringLiteral("/data/a")); // folders that exist already
        const QStringList outside_before = snapshot(outside_);
        const UnpackResult r = unpack_archive(path, program_);
        QCOMPARE(r.status, UnpackStatus::done);
        QCOMPARE(read_file(program_ + QStringLiteral("/vs.txt")), QByteArray("\r\nvs=2.0\r\n"));
        QCOMPARE(read_file(program_ + QStringLiteral("/old.txt")), QByteArray("new"));
        QCOMPARE(read_file(program_ + QStringLiteral("/data/big.bin")), big);
        QVERIFY(QFileInfo(program_ + QStringLiteral("/data/empty.bin")).isFile());
        QCOMPARE(read_file(program_ + QStringLiteral("/data/a/b/c/deep.txt")), QByteArray("deep"));
        QVERIFY(QFileInfo(program_ + QStringLiteral("/empty")).isDir());
        // Modes from the archive, masked to 0755; 0644 when the archive gives none.
        QCOMPARE(mode_of(program_ + QStringLiteral("/bin/tool")) & 07777, mode_t(0755));
        QCOMPARE(mode_of(program_ + QStringLiteral("/bin/setuid")) & 07777, mode_t(0755));
        QCOMPARE(mode_of(program_ + QStringLiteral("/bin/private")) & 07777, mode_t(0600));
        QCOMPARE(mode_of(program_ + QStringLiteral("/bin/world")) & 07777, mode_t(0644));
        QCOMPARE(mode_of(program_ + QStringLiteral("/bin/none")) & 07777, mode_t(0644));
        QCOMPARE(mode_of(program_ + QStringLiteral("/bin")) & 07777, mode_t(0755));
        // No temporary file is left behind.
        QDirIterator it(program_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            QVERIFY2(!it.next().contains(QStringLiteral(".yh-unpack-")), qPrintable(it.filePath()));
        QCOMPARE(snapshot(outside_), outside_before);
    }

    void names_data()
    {
        QTest::addColumn<ZipEntry>("entry");
        QTest::addColumn<QString>("written");
        ZipEntry gbk = file("\xca\xfd\xbe\xdd/\xb8\xfc\xd0\xc2.txt", "gbk"); // 数据/更新.txt
        QTest::newRow("GBK name, not flagged") << gbk << QStringLiteral("数据/更新.txt");
        // 乗 is 0x81 0x5C in GBK: its second byte is no backslash.
        QTest::newRow("GBK trail byte 0x5C") << file("\x81\x5c.txt", "x") << QStringLiteral("乗.txt");
        ZipEntry utf8 = file("数据/说明.txt", "utf8");
        utf8.utf8_flag = true;
        QTest::newRow("UTF-8 flagged") << utf8 << QStringLiteral("数据/说明.txt");
        QTest::newRow("dot parts dropped") << file("./a/./b.txt", "x") << QStringLiteral("a/b.txt");
        QTest::newRow("double slash") << file("a//b.txt", "x") << QStringLiteral("a/b.txt");
        QTest::newRow("dots inside a name") << file("a..b/..c", "x") << QStringLiteral("a..b/..c");
    }
    void names()
    {
        QFETCH(ZipEntry, entry);
        QFETCH(QString, written);
        QCOMPARE(unpack_archive(archive({entry}), program_).status, UnpackStatus::done);
        QCOMPARE(read_file(program_ + u'/' + written), entry.data);
    }

    void refused_entries_data()
    {
        QTest::addColumn<ZipEntry>("entry");
        QTest::addColumn<QByteArray>("stored_name"); // written over the name in the archive's bytes
        QTest::addColumn<UnpackStatus>("status");
        QTest::newRow("parent folder")
            << file("../escape.txt", "x") << QByteArray() << UnpackStatus::refused_entry;
        QTest::newRow("parent folder inside")
            << file("a/../../escape.txt", "x") << QByteArray() << UnpackStatus::refused_entry;
        QTest::newRow("parent folder alone")
            << file("a/..", "x") << QByteArray() << UnpackStatus::refused_entry;
        QTest::newRow("absolute") << file("/tmp/escape.txt", "x") << QByteArray()
                                  << UnpackStatus::refused_entry;
        QTest::newRow("backslash") << file("..\\escape.txt", "x") << QByteArray()
                                   << UnpackStatus::refused_entry;
        QTest::newRow("backslash inside")
            << file("a\\b.txt", "x") << QByteArray() << UnpackStatus::refused_entry;
        QTest::newRow("link") << of_kind("link", ZipEntry::link, "../outside/keep.txt") << QByteArray()
                              << UnpackStatus::refused_entry;
        QTest::newRow("link to a folder")
            << of_kind("sub", ZipEntry::link, "/etc") << QByteArray() << UnpackStatus::refused_entry;
        QTest::newRow("FIFO") << of_kind("fifo", ZipEntry::fifo) << QByteArray()
                              << UnpackStatus::refused_entry;
        QTest::newRow("not GBK") << file("\xff\xfe.txt", "x") << QByteArray() << UnpackStatus::refused_entry;
        // libzip writes only valid UTF-8 under the flag: the name is changed in the bytes afterwards.
        ZipEntry bad_utf8 = file("\xe6\x95\xb0.txt", "x"); // 数.txt
        bad_utf8.utf8_flag = true;
        QTest::newRow("flagged UTF-8 that is not") << bad_utf8 << QByteArray("\xe6\x95\x41.txt")
                                                   << UnpackStatus::unreadable_archive; // libzip refuses it
        QTest::newRow("only dots") << file("./", "x") << QByteArray() << UnpackStatus::refused_entry;
    }
    void refused_entries()
    {
        QFETCH(ZipEntry, entry);
        QFETCH(QByteArray, stored_name);
        QFETCH(UnpackStatus, status);
        // A good entry comes first: nothing at all is written when any entry is refused.
        const QString path = archive({file("old.txt", "new"), file("fresh.txt", "fresh"), entry});
        if (!stored_name.isEmpty()) {
            QCOMPARE(stored_name.size(), entry.name.size());
            write_file(path, read_file(path).replace(entry.name, stored_name));
        }
        const QStringList before = snapshot(base_->path());
        const UnpackResult r = unpack_archive(path, program_);
        QCOMPARE(r.status, status);
        QCOMPARE(snapshot(base_->path()), before);
    }

    // A link inside the folder leads nowhere: the program folder's own links are not followed.
    void links_in_the_folder_are_not_followed()
    {
        QVERIFY(QFile::link(outside_, program_ + QStringLiteral("/sub")));
        const QStringList outside_before = snapshot(outside_);
        QCOMPARE(unpack_archive(archive({file("sub/keep.txt", "changed")}), program_).status,
                 UnpackStatus::write_failed);
        QCOMPARE(unpack_archive(archive({file("sub/new.txt", "new")}), program_).status,
                 UnpackStatus::write_failed);
        QCOMPARE(snapshot(outside_), outside_before);

        // A link in the place of a file is replaced by the file; what it pointed at stays.
        QVERIFY(
            QFile::link(outside_ + QStringLiteral("/keep.txt"), program_ + QStringLiteral("/pointer.txt")));
        QCOMPARE(unpack_archive(archive({file("pointer.txt", "mine")}), program_).status, UnpackStatus::done);
        QVERIFY(!QFileInfo(program_ + QStringLiteral("/pointer.txt")).isSymLink());
        QCOMPARE(read_file(program_ + QStringLiteral("/pointer.txt")), QByteArray("mine"));
        QCOMPARE(snapshot(outside_), outside_before);
    }

    void damaged_data_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << true;
        QTest::newRow("deflated") << false;
    }
    void damaged_data()
    {
        QFETCH(bool, stored);
        QByteArray data(200000, '\0');
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char((i * 7919) % 253);
        ZipEntry e = file("data.bin", data);
        e.stored = stored;
        const QString path = archive({file("first.txt", "first"), e});
        QByteArray bytes = read_file(path);
        // Alter a byte in the middle of the second entry's data.
        const qsizetype at = bytes.indexOf("data.bin") + 8 + 100000;
        bytes[at] = char(bytes[at] ^ 0x55);
        write_file(path, bytes);
        const UnpackResult r = unpack_archive(path, program_);
        QCOMPARE(r.status, UnpackStatus::damaged_entry);
        QCOMPARE(r.entry, QStringLiteral("data.bin"));
        QVERIFY(!QFile::exists(program_ + QStringLiteral("/data.bin")));
        QCOMPARE(QDir(program_).entryList(QDir::Files | QDir::Hidden).join(u','),
                 QStringLiteral("first.txt,old.txt"));
    }

    void not_an_archive_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello, not a zip");
        QTest::newRow("zip header only") << QByteArray("PK\x03\x04", 4) + QByteArray(100, '\0');
    }
    void not_an_archive()
    {
        QFETCH(QByteArray, bytes);
        const QString path = base_->filePath(QStringLiteral("bad.zip"));
        write_file(path, bytes);
        QCOMPARE(unpack_archive(path, program_).status, UnpackStatus::unreadable_archive);
    }

    void truncated_archive()
    {
        const QString path =
            archive({file("a.txt", QByteArray(10000, 'a')), file("b.txt", QByteArray(10000, 'b'))});
        QByteArray bytes = read_file(path);
        bytes.chop(30);
        write_file(path, bytes);
        const QStringList before = snapshot(base_->path());
        QCOMPARE(unpack_archive(path, program_).status, UnpackStatus::unreadable_archive);
        QCOMPARE(snapshot(base_->path()), before);
    }

    // A program that runs is replaced, not written over ("Text file busy").
    void running_program_is_replaced()
    {
        const QString program = program_ + QStringLiteral("/runner");
        QVERIFY(QFile::copy(fake_main_program(), program));
        QProcess p;
        p.start(program, {});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY(!started_log(program_).isEmpty());
        QCOMPARE(unpack_archive(archive({file("runner", "#!/bin/sh\necho new\n", 0755)}), program_).status,
                 UnpackStatus::done);
        QCOMPARE(read_file(program), QByteArray("#!/bin/sh\necho new\n"));
        QVERIFY(running(p.processId()));
        p.kill();
        p.waitForFinished();
    }

    void destination_missing()
    {
        QCOMPARE(
            unpack_archive(archive({file("a.txt", "a")}), base_->filePath(QStringLiteral("nowhere"))).status,
            UnpackStatus::write_failed);
    }

    void file_where_a_folder_is()
    {
        QDir().mkpath(program_ + QStringLiteral("/folder"));
        QCOMPARE(unpack_archive(archive({file("folder", "x")}), program_).status, UnpackStatus::write_failed);
        QVERIFY(QFileInfo(program_ + QStringLiteral("/folder")).isDir());
    }
};

QTEST_GUILESS_MAIN(TestArchiveUnpack)
#include "tst_archive_unpack.moc"
