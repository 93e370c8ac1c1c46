// The byte-level INI reader of the settings files.
#include "gbk.h"
#include "ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void value_data();
    void value();
    void read_file();
    void only_small_regular_files_are_settings_data();
    void only_small_regular_files_are_settings();
};

void TestIniFile::value_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("value");

    const QByteArray settings =
        "[database server]\r\nServeraddress=10.1.2.3\r\nusername=root\r\npassword=\r\n"
        "database=qtlw\r\nport=3306\r\nvs=1.0\r\n"_ba;
    const QByteArray ds = "database server"_ba;
    const QByteArray gbk_password = unicode_to_gbk(u"口令淺嘰錦"_s); // trail bytes 0x5C
    QTest::newRow("CR LF") << settings << ds << "Serveraddress"_ba << true << "10.1.2.3"_ba;
    QTest::newRow("CR LF, last key") << settings << ds << "vs"_ba << true << "1.0"_ba;
    QTest::newRow("LF") << "[database server]\nport=3306\nvs=1.0\n"_ba << ds << "port"_ba << true
                        << "3306"_ba;
    QTest::newRow("no line end at the end") << "[s]\r\nk=v"_ba
                                            << "s"_ba
                                            << "k"_ba << true << "v"_ba;
    QTest::newRow("empty value") << settings << ds << "password"_ba << true << QByteArray();
    QTest::newRow("section case") << "[Database SERVER]\r\nport=1\r\n"_ba << ds << "port"_ba << true
                                  << "1"_ba;
    QTest::newRow("key case") << settings << ds << "SERVERADDRESS"_ba << true << "10.1.2.3"_ba;
    QTest::newRow("blanks around key, before value") << "[s]\r\n  \tport \t=  3306\r\n"_ba
                                                     << "s"_ba
                                                     << "port"_ba << true << "3306"_ba;
    QTest::newRow("blanks after value kept") << "[s]\r\nk=v  \r\n"_ba
                                             << "s"_ba
                                             << "k"_ba << true << "v  "_ba;
    QTest::newRow("blanks around section name") << "  [ s ]  \r\nk=1\r\n"_ba
                                                << "s"_ba
                                                << "k"_ba << true << "1"_ba;
    QTest::newRow("blank lines") << "\r\n[s]\r\n\r\n   \r\nk=1\r\n"_ba
                                 << "s"_ba
                                 << "k"_ba << true << "1"_ba;
    QTest::newRow("= inside value") << "[s]\r\npassword=a=b==\r\n"_ba
                                    << "s"_ba
                                    << "password"_ba << true << "a=b=="_ba;
    QTest::newRow(", and ; inside value") << "[s]\r\npassword=a,b;c ;d\r\n"_ba
                                          << "s"_ba
                                          << "password"_ba << true << "a,b;c ;d"_ba;
    QTest::newRow("quotes and backslash kept") << "[s]\r\np=\"x\\y\" 'z'\r\n"_ba
                                               << "s"_ba
                                               << "p"_ba << true << "\"x\\y\" 'z'"_ba;
    QTest::newRow("GBK value byte for byte") << "[s]\r\npassword=" + gbk_password + "\r\n"
                                             << "s"_ba
                                             << "password"_ba << true << gbk_password;
    QTest::newRow("GBK section and key")
        << "[" + unicode_to_gbk(u"数据库"_s) + "]\r\n" + unicode_to_gbk(u"地址"_s) + "=x\r\n"
        << unicode_to_gbk(u"数据库"_s) << unicode_to_gbk(u"地址"_s) << true << "x"_ba;
    QTest::newRow("comment line") << "[s]\r\n;k=9\r\nk=1\r\n"_ba
                                  << "s"_ba
                                  << "k"_ba << true << "1"_ba;
    QTest::newRow("first of two") << "[s]\r\nk=1\r\nk=2\r\n"_ba
                                  << "s"_ba
                                  << "k"_ba << true << "1"_ba;
    QTest::newRow("key in the later section") << "[a]\r\nk=1\r\n[b]\r\nk=2\r\n"_ba
                                              << "b"_ba
                                              << "k"_ba << true << "2"_ba;
    QTest::newRow("key in the earlier section") << "[a]\r\nk=1\r\n[b]\r\nk=2\r\n"_ba
                                                << "a"_ba
                                                << "k"_ba << true << "1"_ba;
    QTest::newRow("key of another section") << "[a]\r\nk=1\r\n[b]\r\nj=2\r\n"_ba
                                            << "b"_ba
                                            << "k"_ba << false << QByteArray();
    QTest::newRow("key before any section") << "k=1\r\n[s]\r\nj=2\r\n"_ba
                                            << "s"_ba
                                            << "k"_ba << false << QByteArray();
    QTest::newRow("line without =") << "[s]\r\nk\r\nk2=3\r\n"_ba
                                    << "s"_ba
                                    << "k"_ba << false << QByteArray();
    QTest::newRow("key is a prefix") << "[s]\r\nkey=1\r\n"_ba
                                     << "s"_ba
                                     << "ke"_ba << false << QByteArray();
    QTest::newRow("missing key") << settings << ds << "host"_ba << false << QByteArray();
    QTest::newRow("missing section") << settings << "database"_ba
                                     << "port"_ba << false << QByteArray();
    QTest::newRow("empty contents") << QByteArray() << ds << "port"_ba << false << QByteArray();
}

void TestIniFile::value()
{
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(bool, found);
    QFETCH(QByteArray, value);
    bool was_found = !found;
    QCOMPARE(ini_value(contents, section, key, &was_found).toHex(), value.toHex());
    QCOMPARE(was_found, found);
    QCOMPARE(ini_value(contents, section, key), value);
}

void TestIniFile::read_file()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"config.ini"_s);
    const QByteArray password = "p,w;" + unicode_to_gbk(u"錦=嘰"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[database server]\r\nServeraddress=db.example.invalid\r\npassword=" + password + "\r\n");
    f.close();

    bool found = false;
    QCOMPARE(ini_read(path, "database server"_ba, "password"_ba, &found), password);
    QVERIFY(found);
    QCOMPARE(ini_read(path, "database server"_ba, "Serveraddress"_ba), "db.example.invalid"_ba);
    QCOMPARE(ini_read(path, "database server"_ba, "port"_ba, &found), QByteArray());
    QVERIFY(!found);

    found = true;
    QCOMPARE(ini_read(dir.filePath(u"missing.ini"_s), "database server"_ba, "password"_ba, &found),
             QByteArray());
    QVERIFY(!found);
}

void TestIniFile::only_small_regular_files_are_settings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");
    QTest::newRow("regular file") << u"regular"_s << true;
    QTest::newRow("link to a regular file") << u"link"_s << true;
    QTest::newRow("exactly at the limit") << u"at limit"_s << true;
    QTest::newRow("one byte over the limit") << u"over limit"_s << false;
    QTest::newRow("sparse 40 GB") << u"sparse"_s << false;
    QTest::newRow("link to /dev/zero") << u"zero"_s << false;
    QTest::newRow("FIFO without a writer") << u"fifo"_s << false;
    QTest::newRow("folder") << u"folder"_s << false;
    QTest::newRow("missing") << u"missing"_s << false;
}

void TestIniFile::only_small_regular_files_are_settings()
{
    QFETCH(QString, kind);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"config.ini"_s);
    const QByteArray native = QFile::encodeName(path);
    const QByteArray text = "[database server]\r\nServeraddress=db.example.invalid\r\n";
    auto write = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QByteArray expected = text;
    if (kind == u"regular") {
        QVERIFY(write(path, text));
    } else if (kind == u"link") {
        QVERIFY(write(dir.filePath(u"elsewhere.ini"_s), text));
        QVERIFY(QFile::link(dir.filePath(u"elsewhere.ini"_s), path));
    } else if (kind == u"at limit" || kind == u"over limit") {
        expected = text + QByteArray(settings_file_limit - text.size() + (kind == u"over limit"), ';');
        QVERIFY(write(path, expected));
    } else if (kind == u"sparse") {
        QVERIFY(write(path, text));
        QCOMPARE(::truncate(native.constData(), qint64(40) << 30), 0);
    } else if (kind == u"zero") {
        QVERIFY(QFile::link(u"/dev/zero"_s, path));
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    }
    const std::optional<QByteArray> contents = read_settings_file(path);
    QCOMPARE(contents.has_value(), read);
    if (read)
        QCOMPARE(*contents, expected);
    QCOMPARE(ini_read(path, "database server"_ba, "Serveraddress"_ba),
             read ? "db.example.invalid"_ba : QByteArray());
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"
