// Unpacking into a folder and nowhere else, whole or not at all: names, kinds and modes of the
// entries, links inside the folder, damaged data, entries in each other's way, full file systems, a
// move that fails, a left install folder, and files that are in use. Runs in a mount namespace of
// its own.
#include "archive_unpack.h"
#include "staged_install.h"
#include "test_support.h"
#include "update_test_util.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace updatetest;

Q_DECLARE_METATYPE(UnpackStatus)
Q_DECLARE_METATYPE(updatetest::ZipEntry)
Q_DECLARE_METATYPE(std::vector<updatetest::ZipEntry>)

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
        // No temporary file and no install folder is left behind.
        QDirIterator it(program_, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            QVERIFY2(!p.contains(QStringLiteral(".yh-unpack-")) &&
                         !p.contains(QStringLiteral(".update-install")),
                     qPrintable(p));
        }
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

    // The last entry's data is damaged: nothing is written, the earlier entries included.
    void damaged_entry_changes_nothing_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << true;
        QTest::newRow("deflated") << false;
    }
    void damaged_entry_changes_nothing()
    {
        QFETCH(bool, stored);
        // Noise: its deflated data is as long as the data itself.
        QByteArray data(200000, '\0');
        QRandomGenerator noise(11);
        noise.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        ZipEntry e = file("data.bin", data);
        e.stored = stored;
        const QString path = archive({file("first.txt", "first"), file("old.txt", "new"), e});
        QByteArray bytes = read_file(path);
        // Alter a byte in the middle of the last entry's data.
        const qsizetype at = bytes.indexOf("data.bin") + 8 + 100000;
        bytes[at] = char(bytes[at] ^ 0x55);
        write_file(path, bytes);
        const QStringList before = snapshot(base_->path());
        const UnpackResult r = unpack_archive(path, program_);
        QCOMPARE(r.status, UnpackStatus::damaged_entry);
        QCOMPARE(r.entry, QStringLiteral("data.bin"));
        QVERIFY(!QFile::exists(program_ + QStringLiteral("/data.bin")));
        QCOMPARE(QDir(program_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u','),
                 QStringLiteral("old.txt"));
        QCOMPARE(snapshot(base_->path()), before);
    }

    // An entry that has no place, in the archive or in the folder, is found before the first write.
    void entries_in_each_others_way_data()
    {
        QTest::addColumn<std::vector<ZipEntry>>("entries");
        QTest::addColumn<QStringList>("files"); // in the folder before the unpack
        QTest::addColumn<UnpackStatus>("status");
        QTest::addColumn<QString>("entry");
        const ZipEntry good = file("old.txt", "new");
        const ZipEntry fresh = file("fresh/fresh.txt", "fresh");
        QTest::newRow("a file and a folder of one name")
            << std::vector<ZipEntry>{good, fresh, file("keep.txt", "k"), file("keep.txt/sub", "s")}
            << QStringList() << UnpackStatus::refused_entry << QStringLiteral("keep.txt/sub");
        QTest::newRow("a folder entry and a file entry of one name")
            << std::vector<ZipEntry>{good, of_kind("keep.txt/", ZipEntry::folder), file("keep.txt", "k")}
            << QStringList() << UnpackStatus::refused_entry << QStringLiteral("keep.txt");
        // libzip writes no name twice: "old.tx_" becomes "old.txt" in the archive's bytes. Reading,
        // libzip refuses such an archive whole.
        QTest::newRow("one file twice") << std::vector<ZipEntry>{good, fresh, file("old.tx_", "again")}
                                        << QStringList() << UnpackStatus::unreadable_archive << QString();
        QTest::newRow("a file of the folder on the way")
            << std::vector<ZipEntry>{good, fresh, file("keep.txt/sub", "s")}
            << QStringList{QStringLiteral("keep.txt")} << UnpackStatus::write_failed
            << QStringLiteral("keep.txt/sub");
        QTest::newRow("a folder entry where a file is")
            << std::vector<ZipEntry>{good, fresh, of_kind("keep.txt/", ZipEntry::folder)}
            << QStringList{QStringLiteral("keep.txt")} << UnpackStatus::write_failed
            << QStringLiteral("keep.txt");
        QTest::newRow("an entry in the install folder")
            << std::vector<ZipEntry>{good, file(".update-install/staged/x", "x")} << QStringList()
            << UnpackStatus::refused_entry << QStringLiteral(".update-install/staged/x");
    }
    void entries_in_each_others_way()
    {
        QFETCH(std::vector<ZipEntry>, entries);
        QFETCH(QStringList, files);
        QFETCH(UnpackStatus, status);
        QFETCH(QString, entry);
        for (const QString& f : files)
            write_file(program_ + u'/' + f, "there before");
        const QString path = archive(entries);
        write_file(path, read_file(path).replace("old.tx_", "old.txt"));
        const QStringList before = snapshot(base_->path());
        const UnpackResult r = unpack_archive(path, program_);
        QCOMPARE(r.status, status);
        QCOMPARE(r.entry, entry);
        QCOMPARE(snapshot(base_->path()), before);
    }

    // Unpacked files that do not fit the free space are refused before the first write; a file
    // system that fills up while the files are staged (here: no inode left) is left as it was.
    void full_file_system_changes_nothing_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<int>("files");
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("too little space") << QByteArray("size=1m") << 2 << (qsizetype(1) << 20);
        QTest::newRow("no inode left while staging")
            << QByteArray("size=8m,nr_inodes=24") << 40 << qsizetype(100);
    }
    void full_file_system_changes_nothing()
    {
        QFETCH(QByteArray, options);
        QFETCH(int, files);
        QFETCH(qsizetype, size);
        const QString path = archive({}); // beside the mount, not on it
        std::vector<ZipEntry> entries{file("old.txt", "new")};
        for (int i = 0; i < files; ++i)
            entries.push_back(file("data/f" + QByteArray::number(i), QByteArray(size, char('a' + i % 26))));
        QVERIFY(write_zip(path, entries));
        const Mount disk = Mount::tmpfs(program_, options);
        QVERIFY(disk.ok());
        write_file(program_ + QStringLiteral("/old.txt"), "old");
        const QStringList before = snapshot(program_);
        const QString free_before = free_space(program_);
        const UnpackResult r = unpack_archive(path, program_);
        QCOMPARE(r.status, UnpackStatus::no_space);
        QCOMPARE(snapshot(program_), before);
        QCOMPARE(free_space(program_), free_before);
    }

    // A file that cannot be moved into place once every file is staged (a mount point cannot be
    // renamed): the files moved before it are put back and the new ones removed.
    void failed_move_puts_everything_back()
    {
        write_file(program_ + QStringLiteral("/a.txt"), "old a");
        write_file(program_ + QStringLiteral("/b.txt"), "old b");
        write_file(program_ + QStringLiteral("/vs.txt"), "\r\nvs=1.0\r\n");
        write_file(base_->filePath(QStringLiteral("bound.txt")), "bound");
        const Mount bound =
            Mount::bind(base_->filePath(QStringLiteral("bound.txt")), program_ + QStringLiteral("/b.txt"));
        QVERIFY(bound.ok());
        const QString path = archive({file("vs.txt", "\r\nvs=2.0\r\n"), file("a.txt", "new a"),
                                      file("new/c.txt", "new c", 0755), of_kind("empty/", ZipEntry::folder),
                                      file("b.txt", "new b"), file("d.txt", "new d")});
        const QStringList before = snapshot(base_->path());
        const UnpackResult r = unpack_archive(path, program_);
        QCOMPARE(r.status, UnpackStatus::write_failed);
        QCOMPARE(r.entry, QStringLiteral("b.txt"));
        QCOMPARE(snapshot(base_->path()), before);
        QCOMPARE(read_file(program_ + QStringLiteral("/vs.txt")), QByteArray("\r\nvs=1.0\r\n"));
    }

    // An install folder that an earlier run left before its first move is removed, and nothing else.
    void install_folder_left_before_the_first_move_is_removed()
    {
        write_file(program_ + QStringLiteral("/.update-install/staged/data/x.bin"), "staged");
        QVERIFY(QDir().mkpath(program_ + QStringLiteral("/.update-install/replaced")));
        QVERIFY(QFile::link(outside_, program_ + QStringLiteral("/.update-install/staged/out")));
        // Its journal is made with the folder, and holds nothing until the first move.
        write_file(program_ + QStringLiteral("/.update-install/moves"), QByteArray());
        const QStringList outside_before = snapshot(outside_);
        QCOMPARE(recover_interrupted_install(program_), Recovery::removed);
        QCOMPARE(QDir(program_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u','),
                 QStringLiteral("old.txt"));
        QCOMPARE(snapshot(outside_), outside_before);
        QCOMPARE(recover_interrupted_install(program_), Recovery::nothing);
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

int main(int argc, char** argv)
{
    // A mount namespace of its own, for the small file systems and the bound file.
    testsupport::enter_own_pid_namespace(argc, argv);
    QCoreApplication app(argc, argv);
    TestArchiveUnpack test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_archive_unpack.moc"
