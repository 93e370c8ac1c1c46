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

// Checks how a value is found in INI bytes and which files may supply one. The first cases pass
// contents straight to ini_value; the later ones build a file, link, FIFO or folder in a temporary
// directory and go through ini_read, read_settings_file and read_own_settings_file. Two strictness
// levels meet here: read_settings_file accepts a link to a regular file, while ini_read and
// read_own_settings_file do not. The last case also follows make_owner_only and
// open_settings_folder, which must come to the same verdict as the reader. Each row makes its own
// directory, so rows do not depend on each other.
class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void value_data();
    void value();
    void read_file();
    void only_small_regular_files_are_settings_data();
    void only_small_regular_files_are_settings();
    void values_as_windows_reads_them_data();
    void values_as_windows_reads_them();
    void only_own_files_are_trusted_data();
    void only_own_files_are_trusted();
};

void TestIniFile::value_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("value");

    // Several rows share this text; its empty password and its last key, vs, serve as edge cases
    // of their own.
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
    // An empty value still counts as found, which is what tells it from the missing key further
    // down, where the value is empty too but found is false.
    QTest::newRow("empty value") << settings << ds << "password"_ba << true << QByteArray();
    QTest::newRow("section case") << "[Database SERVER]\r\nport=1\r\n"_ba << ds << "port"_ba << true
                                  << "1"_ba;
    QTest::newRow("key case") << settings << ds << "SERVERADDRESS"_ba << true << "10.1.2.3"_ba;
    QTest::newRow("blanks around key, before value") << "[s]\r\n  \tport \t=  3306\r\n"_ba
                                                     << "s"_ba
                                                     << "port"_ba << true << "3306"_ba;
    QTest::newRow("blanks after value dropped") << "[s]\r\nk=v  \r\n"_ba
                                                << "s"_ba
                                                << "k"_ba << true << "v"_ba;
    QTest::newRow("server address with blanks after it")
        << "[database server]\r\nServeraddress=db.host  \r\n"_ba << ds << "Serveraddress"_ba << true
        << "db.host"_ba;
    QTest::newRow("password in quotes")
        << "[database server]\r\npassword=\"pw\"\r\n"_ba << ds << "password"_ba << true << "pw"_ba;
    // Blanks are dropped both outside the brackets and inside them, so "  [ s ]  " names the
    // section "s".
    QTest::newRow("blanks around section name") << "  [ s ]  \r\nk=1\r\n"_ba
                                                << "s"_ba
                                                << "k"_ba << true << "1"_ba;
    QTest::newRow("blank lines") << "\r\n[s]\r\n\r\n   \r\nk=1\r\n"_ba
                                 << "s"_ba
                                 << "k"_ba << true << "1"_ba;
    // Only the first = separates key from value: "password=a=b==" gives the key "password" and the
    // value "a=b==".
    QTest::newRow("= inside value") << "[s]\r\npassword=a=b==\r\n"_ba
                                    << "s"_ba
                                    << "password"_ba << true << "a=b=="_ba;
    // A semicolon starts a comment only at the head of a line; here it belongs to the password,
    // and so does the blank before it.
    QTest::newRow(", and ; inside value") << "[s]\r\npassword=a,b;c ;d\r\n"_ba
                                          << "s"_ba
                                          << "password"_ba << true << "a,b;c ;d"_ba;
    // The value begins with a double quote and ends with a single one, so the two are no pair and
    // nothing is stripped.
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
    // The first of two equal keys wins, so a line appended later in the same section does not
    // override an earlier one.
    QTest::newRow("first of two") << "[s]\r\nk=1\r\nk=2\r\n"_ba
                                  << "s"_ba
                                  << "k"_ba << true << "1"_ba;
    QTest::newRow("key in the later section") << "[a]\r\nk=1\r\n[b]\r\nk=2\r\n"_ba
                                              << "b"_ba
                                              << "k"_ba << true << "2"_ba;
    QTest::newRow("key in the earlier section") << "[a]\r\nk=1\r\n[b]\r\nk=2\r\n"_ba
                                                << "a"_ba
                                                << "k"_ba << true << "1"_ba;
    // The search must stop at the end of its section: k exists in [a], but asking [b] for it finds
    // nothing.
    QTest::newRow("key of another section") << "[a]\r\nk=1\r\n[b]\r\nj=2\r\n"_ba
                                            << "b"_ba
                                            << "k"_ba << false << QByteArray();
    QTest::newRow("key before any section") << "k=1\r\n[s]\r\nj=2\r\n"_ba
                                            << "s"_ba
                                            << "k"_ba << false << QByteArray();
    // A line without = is no key with an empty value; it is passed over.
    QTest::newRow("line without =") << "[s]\r\nk\r\nk2=3\r\n"_ba
                                    << "s"_ba
                                    << "k"_ba << false << QByteArray();
    // Keys are compared in full length, so "ke" does not match the line "key=1".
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
    // Starts as the opposite of the expected result, so the comparison below fails if ini_value
    // leaves the flag untouched.
    bool was_found = !found;
    // Compared as hex so that a failure prints readable bytes even for GBK values.
    QCOMPARE(ini_value(contents, section, key, &was_found).toHex(), value.toHex());
    QCOMPARE(was_found, found);
    // The found flag is optional; the value must be the same without it.
    QCOMPARE(ini_value(contents, section, key), value);
}

void TestIniFile::read_file()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"config.ini"_s);
    // In GBK the end of this password is E5 5C 3D 87 5C: a backslash byte directly before the =
    // sign and another at the very end. Neither may act as an escape, and the = must stay in the
    // value.
    const QByteArray password = "p,w;" + unicode_to_gbk(u"錦=嘰"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[database server]\r\nServeraddress=db.example.invalid\r\npassword=" + password + "\r\n");
    // Closing flushes the buffered bytes; before that, ini_read could see an empty or partial
    // file.
    f.close();

    bool found = false;
    QCOMPARE(ini_read(path, "database server"_ba, "password"_ba, &found), password);
    QVERIFY(found);
    QCOMPARE(ini_read(path, "database server"_ba, "Serveraddress"_ba), "db.example.invalid"_ba);
    QCOMPARE(ini_read(path, "database server"_ba, "port"_ba, &found), QByteArray());
    QVERIFY(!found);

    // Set to true first, so that the check after the call proves that a missing file resets the
    // flag.
    found = true;
    QCOMPARE(ini_read(dir.filePath(u"missing.ini"_s), "database server"_ba, "password"_ba, &found),
             QByteArray());
    QVERIFY(!found);
}

void TestIniFile::only_small_regular_files_are_settings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("setting"); // read as a settings file (which is never a link)
    QTest::newRow("regular file") << u"regular"_s << true << true;
    // The one row where the two levels part: read_settings_file returns the text, ini_read and
    // read_own_settings_file do not.
    QTest::newRow("link to a regular file") << u"link"_s << true << false;
    QTest::newRow("exactly at the limit") << u"at limit"_s << true << true;
    QTest::newRow("one byte over the limit") << u"over limit"_s << false << false;
    QTest::newRow("sparse 40 GB") << u"sparse"_s << false << false;
    QTest::newRow("link to /dev/zero") << u"zero"_s << false << false;
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that opens it
    // in the plain way would hang here instead of failing.
    QTest::newRow("FIFO without a writer") << u"fifo"_s << false << false;
    QTest::newRow("folder") << u"folder"_s << false << false;
    QTest::newRow("missing") << u"missing"_s << false << false;
}

void TestIniFile::only_small_regular_files_are_settings()
{
    QFETCH(QString, kind);
    QFETCH(bool, read);
    QFETCH(bool, setting);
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
        // The text is 53 bytes long, so the padding is the limit less 53, and the comparison adds
        // 1 for the row over the limit. The text ends with a line end, so the semicolons form one
        // comment line and the address can still be read from the file at the limit.
        expected = text + QByteArray(settings_file_limit - text.size() + (kind == u"over limit"), ';');
        QVERIFY(write(path, expected));
    } else if (kind == u"sparse") {
        QVERIFY(write(path, text));
        // Extends the file to 40 GiB without writing the blocks. The cast comes before the shift
        // because 40 << 30 does not fit an int.
        QCOMPARE(::truncate(native.constData(), qint64(40) << 30), 0);
    } else if (kind == u"zero") {
        // The device reports no useful size and never reaches an end, so a check of the size alone
        // would not stop a read of it.
        QVERIFY(QFile::link(u"/dev/zero"_s, path));
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    }
    // No branch above handles "missing", so for that row nothing exists at the path and the reader
    // must return no value.
    const std::optional<QByteArray> contents = read_settings_file(path);
    QCOMPARE(contents.has_value(), read);
    if (read)
        QCOMPARE(*contents, expected);
    // ini_read follows the stricter column: for the linked file it gives an empty value although
    // the read above succeeded.
    QCOMPARE(ini_read(path, "database server"_ba, "Serveraddress"_ba),
             setting ? "db.example.invalid"_ba : QByteArray());
    // A file that is too large or of the wrong type yields neither contents nor a refusal, so a
    // caller has to expect both to be empty.
    const SettingsFile own = read_own_settings_file(path);
    QCOMPARE(own.contents.has_value(), setting);
    if (setting)
        QCOMPARE(*own.contents, expected);
    // Only the link is refused with a reason; the others are not settings files at all.
    QCOMPARE(own.refusal.has_value(), kind == u"link" || kind == u"zero");
}

// What follows "k=" on its line, and the value that the Windows profile functions give for it.
void TestIniFile::values_as_windows_reads_them_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("value");
    const QByteArray gbk = unicode_to_gbk(u"口令 淺嘰"_s);
    QTest::newRow("blanks after") << "a  "_ba
                                  << "a"_ba;
    QTest::newRow("blanks before") << "  a"_ba
                                   << "a"_ba;
    QTest::newRow("tabs around") << "\ta b\t"_ba
                                 << "a b"_ba;
    QTest::newRow("double quotes") << "\"pw\""_ba
                                   << "pw"_ba;
    QTest::newRow("single quotes") << "'pw'"_ba
                                   << "pw"_ba;
    // Quotes go only as a pair; a single one at either end is part of the value.
    QTest::newRow("opening quote only") << "\"a"_ba
                                        << "\"a"_ba;
    QTest::newRow("closing quote only") << "a\""_ba
                                        << "a\""_ba;
    QTest::newRow("empty quotes") << "\"\""_ba << QByteArray();
    // The one character is both first and last, so a check that only compares the two ends would
    // take it for a pair and strip it.
    QTest::newRow("one quote") << "\""_ba
                               << "\""_ba;
    // Blanks go first and quotes second: " \"a\" " becomes "\"a\"" and then "a". In the opposite
    // order the quotes would not be at the ends and would stay.
    QTest::newRow("quotes, then blanks") << " \"a\" "_ba
                                         << "a"_ba;
    QTest::newRow("different quotes") << "'a\""_ba
                                      << "'a\""_ba;
    // Nothing is trimmed after the quotes are removed, so quoting is the way to keep blanks at the
    // ends of a value.
    QTest::newRow("blanks inside quotes kept") << "\" a \""_ba
                                               << " a "_ba;
    // Stripping happens once: ''x'' loses its outer pair and keeps 'x'.
    QTest::newRow("one pair only") << "''x''"_ba
                                   << "'x'"_ba;
    QTest::newRow("inner blanks and quotes") << "a  \"b\" 'c'  d"_ba
                                             << "a  \"b\" 'c'  d"_ba;
    // Only the first and last characters decide; the quotes between them are neither matched nor
    // removed.
    QTest::newRow("inner quotes in quotes") << "\"a \"b\" c\""_ba
                                            << "a \"b\" c"_ba;
    // The last character is b, so the quotes at the front stay although they would form a pair by
    // themselves.
    QTest::newRow("quote at one end, text after") << "\"a\" b"_ba
                                                  << "\"a\" b"_ba;
    QTest::newRow("GBK bytes") << " " + gbk + " "_ba << gbk;
    QTest::newRow("GBK in quotes") << "\"" + gbk + "\""_ba << gbk;
    // A line ends at LF, with or without a CR before it; a CR elsewhere is an ordinary byte of the
    // value.
    QTest::newRow("lone CR inside") << "a\rb"_ba
                                    << "a\rb"_ba;
    QTest::newRow("blanks only") << "   "_ba << QByteArray();
}

void TestIniFile::values_as_windows_reads_them()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, value);
    // Each row runs with both kinds of line end and with none. In the last run the contents stop
    // right after the value, so there is no line j.
    for (const char* end : {"\r\n", "\n", ""}) {
        // The value runs to the line end, or to the end of a file without one.
        const QByteArray contents = "[s]\r\nk=" + written + (*end ? end + "j=next\r\n"_ba : QByteArray());
        bool found = false;
        // The found flag must be true even where the value is empty, as for blanks only or empty
        // quotes.
        QCOMPARE(ini_value(contents, "s"_ba, "k"_ba, &found).toHex(), value.toHex());
        QVERIFY(found);
        // Reading the next key shows that the value before it, with its odd quotes or lone CR, did
        // not swallow the following line.
        if (*end)
            QCOMPARE(ini_value(contents, "s"_ba, "j"_ba), "next"_ba);
    }
}

// The folder and the file must be this user's own (or root's), written by no one else, and no
// links; a refusal names the path and the reason, and a refused file keeps its mode.
void TestIniFile::only_own_files_are_trusted_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<uint>("file_mode");
    QTest::addColumn<uint>("folder_mode");
    QTest::addColumn<int>("reason");  // -1: read
    QTest::addColumn<bool>("folder"); // the refusal names the folder
    QTest::addColumn<QString>("says");
    const int none = -1;
    // The first three rows pass, because others being able to read the file is no ground for
    // refusal; only their being able to write it is.
    QTest::newRow("own file 0600") << u"plain"_s << 0600u << 0700u << none << false << QString();
    QTest::newRow("own file 0644, folder 0755") << u"plain"_s << 0644u << 0755u << none << false << QString();
    QTest::newRow("own file 0400") << u"plain"_s << 0400u << 0700u << none << false << QString();
    // The group write bit, 020, is enough for a refusal, and in the next row the write bit for
    // others, 002. The message must show the mode in octal.
    QTest::newRow("file 0620") << u"plain"_s << 0620u << 0700u << int(SettingsRefusal::writable_by_others)
                               << false << u"0620"_s;
    QTest::newRow("file 0602") << u"plain"_s << 0602u << 0700u << int(SettingsRefusal::writable_by_others)
                               << false << u"0602"_s;
    QTest::newRow("file 0666") << u"plain"_s << 0666u << 0755u << int(SettingsRefusal::writable_by_others)
                               << false << u"0666"_s;
    // The file itself would pass with 0600, but whoever may write to the folder can replace the
    // file, so the folder decides and is the one named.
    QTest::newRow("folder 0777") << u"plain"_s << 0600u << 0777u << int(SettingsRefusal::writable_by_others)
                                 << true << u"0777"_s;
    QTest::newRow("folder 0770") << u"plain"_s << 0600u << 0770u << int(SettingsRefusal::writable_by_others)
                                 << true << u"0770"_s;
    // The sticky bit limits who may delete or rename entries, but others can still create files
    // there, so 1777 is refused like 0777.
    QTest::newRow("folder 1777 (sticky)")
        << u"plain"_s << 0600u << 01777u << int(SettingsRefusal::writable_by_others) << true << u"1777"_s;
    QTest::newRow("folder a link") << u"folder link"_s << 0600u << 0700u << int(SettingsRefusal::link) << true
                                   << u"符号链接"_s;
    QTest::newRow("file a link") << u"file link"_s << 0600u << 0700u << int(SettingsRefusal::link) << false
                                 << u"符号链接"_s;
    // A link to nothing is refused as a link and not reported as a missing file, so the path
    // itself has to be examined without following it.
    QTest::newRow("file a dangling link")
        << u"dangling link"_s << 0600u << 0700u << int(SettingsRefusal::link) << false << u"符号链接"_s;
    QTest::newRow("file of another user") << u"other owner"_s << 0600u << 0700u
                                          << int(SettingsRefusal::foreign_owner) << false << u"uid 54321"_s;
    QTest::newRow("folder of another user") << u"other folder owner"_s << 0600u << 0755u
                                            << int(SettingsRefusal::foreign_owner) << true << u"uid 54321"_s;
    // Absence is no refusal: in the two missing rows both the contents and the refusal stay empty.
    QTest::newRow("missing file") << u"missing"_s << 0600u << 0700u << none << false << QString();
    QTest::newRow("missing folder") << u"no folder"_s << 0600u << 0700u << none << false << QString();
}

void TestIniFile::only_own_files_are_trusted()
{
    QFETCH(QString, kind);
    QFETCH(uint, file_mode);
    QFETCH(uint, folder_mode);
    QFETCH(int, reason);
    QFETCH(bool, folder);
    QFETCH(QString, says);
    // Covers "other owner" and "other folder owner". Without root these rows are skipped before
    // anything is created.
    const bool other_owner = kind.startsWith(u"other");
    if (other_owner && ::geteuid() != 0)
        QSKIP("giving a file to another user (chown) needs root");

    QTemporaryDir dir;
    const QString real = dir.filePath(u"real"_s);
    const QString config = dir.filePath(u"config"_s);
    const QString path = config + u"/service.ini"_s;
    const QByteArray text = "[service]\r\nbrowser=/usr/bin/true\r\n";
    auto native = [](const QString& p) { return QFile::encodeName(p); };
    // For the folder link only the real folder is made, since a link cannot be created where
    // config already exists.
    QVERIFY(QDir().mkpath(kind == u"folder link" ? real : config));
    if (kind == u"folder link")
        QVERIFY(QFile::link(real, config));
    // The setup and the later stat use the real location, while the functions under test are
    // always given path, which may lead through the link.
    const QString file = kind == u"folder link" ? real + u"/service.ini"_s : path;
    if (kind == u"file link" || kind == u"dangling link") {
        QFile target(dir.filePath(u"target.ini"_s));
        if (kind == u"file link") {
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write(text);
            target.close();
        }
        // For the dangling row the target was never opened for writing, so the link points to a
        // name that does not exist.
        QVERIFY(QFile::link(target.fileName(), path));
    } else if (kind == u"no folder") {
        QVERIFY(QDir(config).removeRecursively());
    } else if (kind != u"missing") {
        // Written first and restricted afterwards: with 0400 already set, an ordinary user could
        // not open the file for writing. The explicit chmod also makes the mode independent of the
        // umask.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QCOMPARE(::chmod(native(file).constData(), mode_t(file_mode)), 0);
    }
    // The folder's mode comes after its file is in place, and is set on the real folder when
    // config is a link.
    if (kind != u"no folder")
        QCOMPARE(::chmod(native(kind == u"folder link" ? real : config).constData(), mode_t(folder_mode)), 0);
    // Only the owner changes here; the modes 0600 and 0700 would pass, so the refusal can come
    // only from the foreign uid.
    if (kind == u"other owner")
        QCOMPARE(::chown(native(path).constData(), 54321, 54321), 0);
    if (kind == u"other folder owner")
        QCOMPARE(::chown(native(config).constData(), 54321, 54321), 0);

    const SettingsFile read = read_own_settings_file(path);
    // Contents are expected only if there is no reason to refuse and a file is there; reason alone
    // cannot tell a readable file from a missing one.
    const bool exists = kind != u"missing" && kind != u"no folder";
    QCOMPARE(read.contents.has_value(), reason < 0 && exists);
    QCOMPARE(read.refusal.has_value(), reason >= 0);
    // ini_read must obey the same ownership rules and give an empty value for a refused file, not
    // the text in it.
    QCOMPARE(ini_read(path, "service"_ba, "browser"_ba),
             reason < 0 && exists ? "/usr/bin/true"_ba : QByteArray());
    if (reason >= 0) {
        // The comparison of has_value above ends the case on a mismatch, so a refusal is present
        // when it is dereferenced here.
        QCOMPARE(int(read.refusal->reason), reason);
        QCOMPARE(read.refusal->folder, folder);
        // The path in the refusal is the one the caller used: for a linked folder it is config,
        // not the folder the link leads to.
        QCOMPARE(read.refusal->path, folder ? config : path);
        const QString message = settings_refusal_text(*read.refusal);
        QVERIFY2(message.contains(folder ? config : path), qPrintable(message));
        QVERIFY2(message.contains(says), qPrintable(message));
        // The two phrases differ by one character in the middle and neither contains the other, so
        // this check tells a folder's message from a file's.
        QVERIFY2(message.contains(folder ? u"配置文件夹不安全"_s : u"配置文件不安全"_s), qPrintable(message));
    }

    // Only a file that passes is made owner-only; one that others may write keeps its mode, and no
    // folder that breaks the rule gets a descriptor for a new file.
    make_owner_only(path);
    // The rows with a linked or missing file are left out, as there is no regular file at the path
    // whose mode could be compared.
    if (kind == u"plain" || kind == u"folder link" || other_owner) {
        struct stat st = {};
        QCOMPARE(::stat(native(file).constData(), &st), 0);
        // The mask drops the file type and keeps the permission bits. A file that passes ends as
        // 0600, whether it began as 0644 or 0400; the one with 0666 keeps 0666.
        QCOMPARE(uint(st.st_mode & 07777), reason < 0 ? 0600u : file_mode);
    }
    std::optional<SettingsRefusal> folder_refusal;
    // The caller owns the returned descriptor and closes it; a negative value means that none was
    // opened.
    const int fd = open_settings_folder(path, &folder_refusal);
    if (fd >= 0)
        ::close(fd);
    // Only the folder counts here: a 0666 file in a 0755 folder still gets a descriptor, a 0777
    // folder does not. A missing folder gives no descriptor and, by the next check, no refusal
    // either.
    QCOMPARE(fd >= 0, kind != u"no folder" && !(reason >= 0 && folder));
    QCOMPARE(folder_refusal.has_value(), reason >= 0 && folder);
}

// No case needs a window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"
