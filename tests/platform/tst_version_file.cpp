// The version file rule that the start-up check and the updater share: lines split at CR LF only,
// the byte at position 4 of line 2 as the version number, newer only by more than 1e-7.
#include "version_file.h"

#include "test_support.h"

#include <QTest>

using namespace testsupport;

class TestVersionFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newer_data()
    {
        QTest::addColumn<QByteArray>("remote");
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<bool>("newer");
        const QByteArray v10 = "\r\nvs=1.0\r\n";
        QTest::newRow("2.0 over 1.0") << QByteArray("\r\nvs=2.0\r\n") << v10 << true;
        QTest::newRow("1.9 over 1.0: only the first digit counts")
            << QByteArray("\r\nvs=1.9\r\n") << v10 << false;
        QTest::newRow("1.0 over 2.0") << v10 << QByteArray("\r\nvs=2.0\r\n") << false;
        QTest::newRow("equal") << v10 << v10 << false;
        QTest::newRow("9 over 8") << QByteArray("x\r\nvs=9\r\n") << QByteArray("y\r\nvs=8") << true;
        QTest::newRow("line 1 is not read") << QByteArray("vs=9.0\r\nvs=1.0\r\n") << v10 << false;
        QTest::newRow("prefix is not read") << QByteArray("\r\nab:2\r\n") << v10 << true;
        QTest::newRow("letter counts 0")
            << QByteArray("\r\nvs=A.0\r\n") << QByteArray("\r\nvs=0.0\r\n") << false;
        QTest::newRow("digit over letter")
            << QByteArray("\r\nvs=1.0\r\n") << QByteArray("\r\nvs=x\r\n") << true;
        QTest::newRow("GBK byte counts 0") << QByteArray("\r\nvs=\xb0\xe6"
                                                         "9\r\n")
                                           << QByteArray("\r\nvs=0\r\n") << false;
        QTest::newRow("remote line 2 of 3 bytes")
            << QByteArray("\r\nvs=\r\n") << QByteArray("\r\nvs=0\r\n") << false;
        QTest::newRow("local line 2 of 3 bytes")
            << QByteArray("\r\nvs=1\r\n") << QByteArray("\r\nvs=\r\n") << true;
        QTest::newRow("remote with lone LF has no line 2") << QByteArray("x\nvs=2.0\n") << v10 << false;
        QTest::newRow("lone LF inside line 2") << QByteArray("x\r\nvs=3\nz\r\n") << v10 << true;
        QTest::newRow("remote of one line") << QByteArray("vs=2.0") << v10 << false;
        QTest::newRow("empty remote (failed fetch)") << QByteArray() << v10 << false;
        QTest::newRow("empty local") << QByteArray("\r\nvs=2.0\r\n") << QByteArray() << false;
        QTest::newRow("local of one line") << QByteArray("\r\nvs=2.0\r\n") << QByteArray("vs=1.0\r") << false;
        QTest::newRow("empty line 2 locally") << QByteArray("\r\nvs=2.0\r\n") << QByteArray("x\r\n") << true;
    }
    void newer()
    {
        QFETCH(QByteArray, remote);
        QFETCH(QByteArray, local);
        QFETCH(bool, newer);
        QCOMPARE(remote_version_is_newer(remote, local), newer);
    }

    void number_and_text_data()
    {
        QTest::addColumn<QByteArray>("line2");
        QTest::addColumn<double>("number");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("vs=1.0") << QByteArray("vs=1.0") << 1.0 << QByteArray("1.0");
        QTest::newRow("vs=1.9") << QByteArray("vs=1.9") << 1.0 << QByteArray("1.9");
        QTest::newRow("vs=") << QByteArray("vs=") << 0.0 << QByteArray();
        QTest::newRow("empty") << QByteArray() << 0.0 << QByteArray();
        QTest::newRow("cut at 10") << QByteArray("vs=71234567890") << 7.0 << QByteArray("7123456789");
        QTest::newRow("blank") << QByteArray("vs= 5") << 0.0 << QByteArray(" 5");
    }
    void number_and_text()
    {
        QFETCH(QByteArray, line2);
        QFETCH(double, number);
        QFETCH(QByteArray, text);
        QCOMPARE(version_number(line2), number);
        QCOMPARE(version_text(line2), text);
    }

    void update_server_address()
    {
        ProgramFolder folder;
        folder.install();
        QCOMPARE(update_server_url("vs.txt"), QByteArray());
        folder.write_service(QStringLiteral("update_server= 127.0.0.1:8080 "));
        QCOMPARE(update_server_url("vs.txt"), QByteArray("http://127.0.0.1:8080/update/vs.txt"));
        QCOMPARE(update_server_url("Updated.txt"), QByteArray("http://127.0.0.1:8080/update/Updated.txt"));
    }
};

QTEST_GUILESS_MAIN(TestVersionFile)
#include "tst_version_file.moc"
