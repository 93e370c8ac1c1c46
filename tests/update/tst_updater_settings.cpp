// The updater's settings file: the download's bounds with their defaults, and values that are not
// whole numbers in range falling back to them.
#include "program.h"
#include "update_test_util.h"
#include "updater_settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace updatetest;

// Each row of both tests rewrites one settings file under program_ and reads it back with
// read_updater_settings(), so a row must write the file before reading and can't rely on what an
// earlier row left.
class TestUpdaterSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir program_;

private Q_SLOTS:
    // Qt Test calls this once before the test functions, so the program folder is the temporary
    // one before updater_settings_path() is first used.
    void initTestCase() { set_program_folder(program_.path()); }

    void download_bounds_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<qint64>("max_bytes");
        QTest::addColumn<int>("deadline_s");
        QTest::addColumn<qint64>("min_speed");
        QTest::addColumn<int>("min_speed_time_s");
        QTest::newRow("defaults") << QByteArray() << (qint64(512) << 20) << 3600 << qint64(1024) << 60;
        // The spaces around 600 must not spoil the number. 64 MiB is expected as 64 << 20 =
        // 67108864 bytes.
        QTest::newRow("set") << QByteArray("archive_max_mib=64\r\ndownload_deadline= 600 \r\n"
                                           "download_min_speed=4096\r\ndownload_min_speed_time=20\r\n")
                             << (qint64(64) << 20) << 600 << qint64(4096) << 20;
        // The upper limits are themselves accepted. 1048576 MiB is 2^40 bytes, which needs the
        // 64-bit column.
        QTest::newRow("largest") << QByteArray(
                                        "archive_max_mib=1048576\r\ndownload_deadline=604800\r\n"
                                        "download_min_speed=1073741824\r\ndownload_min_speed_time=3600\r\n")
                                 << (qint64(1) << 40) << 604800 << (qint64(1) << 30) << 3600;
        // Two values lie one past their upper limit, the others are zero and negative; the
        // defaults are expected, not the nearest limit.
        QTest::newRow("out of range")
            << QByteArray("archive_max_mib=0\r\ndownload_deadline=604801\r\n"
                          "download_min_speed=-5\r\ndownload_min_speed_time=3601\r\n")
            << (qint64(512) << 20) << 3600 << qint64(1024) << 60;
        // A number must not be taken from part of the text: reading 1e3 as 1 or as 1000 would give
        // another max_bytes than 512 << 20.
        QTest::newRow("not numbers") << QByteArray("archive_max_mib=1e3\r\ndownload_deadline=one hour\r\n"
                                                   "download_min_speed=0x400\r\ndownload_min_speed_time=\r\n")
                                     << (qint64(512) << 20) << 3600 << qint64(1024) << 60;
    }
    void download_bounds()
    {
        QFETCH(QByteArray, lines);
        QFETCH(qint64, max_bytes);
        QFETCH(int, deadline_s);
        QFETCH(qint64, min_speed);
        QFETCH(int, min_speed_time_s);
        write_file(updater_settings_path(), "[update]\r\nftp_host=127.0.0.1\r\n" + lines, 0600);
        const UpdaterSettings s = read_updater_settings();
        // The host shows that the file was really read, so expected defaults come from the bounds'
        // own lines and not from a refused file.
        QCOMPARE(s.ftp.host, QByteArray("127.0.0.1"));
        QCOMPARE(s.ftp.max_file_bytes, max_bytes);
        QCOMPARE(s.ftp.deadline_s, deadline_s);
        QCOMPARE(s.ftp.min_speed, min_speed);
        QCOMPARE(s.ftp.min_speed_time_s, min_speed_time_s);
    }

    // The user's own file is made owner-only and read; one that group or others may write is
    // refused as it is: nothing read from it, its mode not changed.
    void owner_only_or_refused_data()
    {
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("read");
        QTest::newRow("0600") << 0600u << true;
        // Others may read this file but not write it, so it is accepted and tightened.
        QTest::newRow("0644, made 0600") << 0644u << true;
        QTest::newRow("0620") << 0620u << false;
        QTest::newRow("0602") << 0602u << false;
        QTest::newRow("0666") << 0666u << false;
    }
    void owner_only_or_refused()
    {
        QFETCH(uint, mode);
        QFETCH(bool, read);
        write_file(updater_settings_path(), "[update]\r\nftp_host=127.0.0.1\r\nftp_password=pw\r\n", mode);
        const UpdaterSettings s = read_updater_settings();
        QCOMPARE(s.refusal.has_value(), !read);
        QCOMPARE(s.ftp.host, read ? QByteArray("127.0.0.1") : QByteArray());
        QCOMPARE(s.ftp.password, read ? QByteArray("pw") : QByteArray());
        struct stat st = {};
        // The mode is taken after the read, because reading is what may change it.
        QCOMPARE(::stat(QFile::encodeName(updater_settings_path()).constData(), &st), 0);
        // The mask drops the file type bits. 0644 must have become 0600, while a refused 0620 must
        // still be 0620.
        QCOMPARE(uint(st.st_mode & 0777), read ? 0600u : mode);
    }
};

QTEST_GUILESS_MAIN(TestUpdaterSettings)
#include "tst_updater_settings.moc"
