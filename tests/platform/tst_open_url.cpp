// open_url_in_ie with a recording fake browser: what reaches the browser program, as how many
// arguments, and which addresses start nothing.
#include "gbk.h"
#include "open_url.h"
#include "recording_browser.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

// Drives open_url_in_ie against a fake browser and compares the log that the started process
// wrote. A test names the browser in the service settings, opens an address, then calls
// log_after_marker, which sends a known address the same way and so tells when the log can be
// read. Program folder, settings and log are shared by the tests: initTestCase creates the folder
// first, and init empties the log and restores the browser setting before each data row. Tests
// that change the settings can therefore run in any order.
class TestOpenUrl : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    // Each start of the fake browser appends "argc=N" and one "arg=..." line per argument.
    testsupport::RecordingBrowser browser_{testsupport::RecordingBrowser::Log::Records,
                                           QStringLiteral("fakebrowser")};

    QString log_path() const { return browser_.log(); }
    QString browser_path() const { return browser_.path(); }
    // The file that the `touch` rows of one_argument_data would create if a shell ran the address.
    QString bait_path() const { return browser_.folder() + QStringLiteral("/bait"); }
    QStringList read_log() const { return browser_.lines(); }

    // Needs folder_, which is null until initTestCase has run.
    void use_browser(const QString& setting) { folder_->write_service(QStringLiteral("browser=") + setting); }

    // Starts the browser once more with a marker address and waits until the marker's record and
    // `others` further records have arrived; returns the log without the marker's record. The
    // browsers are not waited for, so their records may arrive in any order; each record is written
    // in one piece.
    QStringList log_after_marker(int others)
    {
        // Must differ from the addresses under test, as the record to drop is found by this text.
        const QString marker = QStringLiteral("http://marker.test/");
        // The marker goes through the current setting, so the fake browser must be configured
        // here. On failure the returned text matches no expected log, and the caller's QCOMPARE
        // shows it as the reason.
        if (!open_url_in_ie(marker.toLatin1()))
            return {QStringLiteral("marker not started")};
        const QString marker_arg = QStringLiteral("arg=") + marker;
        // Counts records by their "argc=" line, since their length varies: a start without an
        // address logs one line, a start with one address two.
        const auto records = [this] {
            int n = 0;
            for (const QString& line : read_log())
                n += line.startsWith(QStringLiteral("argc="));
            return n;
        };
        // Both conditions are needed because the marker's record can arrive before the others.
        // With others = 1 the wait ends at two records; a surplus one also satisfies >= and then
        // shows up in the returned list.
        if (!QTest::qWaitFor([&] { return read_log().contains(marker_arg) && records() >= others + 1; },
                             10000))
            return {QStringLiteral("records missing")};
        QStringList lines = read_log();
        const qsizetype at = lines.indexOf(marker_arg);
        lines.remove(at - 1, 2);
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(browser_.valid());
        folder_ = std::make_unique<testsupport::ProgramFolder>();
        folder_->install();
    }

    void init()
    {
        // log_after_marker counts the records in the log, so one left from an earlier row would be
        // taken for this row's.
        browser_.clear();
        use_browser(browser_path());
    }

    void one_argument_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("want");
        const QString bait = bait_path();
        // The expected count stays at one argument even for addresses with blanks or quotes; an
        // address split on the way would give a higher argc and more "arg=" lines.
        auto row = [](const char* name, const QString& url, const QString& arrives) {
            QTest::newRow(name) << url
                                << QStringList{QStringLiteral("argc=1"), QStringLiteral("arg=") + arrives};
        };
        row("plain", QStringLiteral("http://www.example.test/p?id=1&x=2"),
            QStringLiteral("http://www.example.test/p?id=1&x=2"));
        row("blanks", QStringLiteral("http://a.test/x y  z"), QStringLiteral("http://a.test/x y  z"));
        row("quotes", QStringLiteral("http://a.test/\"q\" 'r'"), QStringLiteral("http://a.test/\"q\" 'r'"));
        row("semicolon", QStringLiteral("http://a.test/a;touch ") + bait,
            QStringLiteral("http://a.test/a;touch ") + bait);
        row("subshell", QStringLiteral("http://a.test/$(touch ") + bait + u')',
            QStringLiteral("http://a.test/$(touch ") + bait + u')');
        row("backquotes", QStringLiteral("http://a.test/`touch ") + bait + u'`',
            QStringLiteral("http://a.test/`touch ") + bait + u'`');
        row("chinese", QStringLiteral("http://a.test/产品?名称=硫酸"),
            QStringLiteral("http://a.test/产品?名称=硫酸"));
        row("https upper case", QStringLiteral("HTTPS://A.test/"), QStringLiteral("HTTPS://A.test/"));
        // Blanks around the address are dropped, while the row "blanks" keeps those inside it, two
        // in succession included.
        row("outer blanks", QStringLiteral("  http://a.test/  "), QStringLiteral("http://a.test/"));
        row("no scheme", QStringLiteral("www.a.test/page.html"),
            QStringLiteral("http://www.a.test/page.html"));
        // By its form "localhost:" could be read as a scheme; it has to be taken as a host with a
        // port.
        row("host and port", QStringLiteral("localhost:8080/x"), QStringLiteral("http://localhost:8080/x"));
        row("no scheme, dash inside", QStringLiteral("a-b.test/-x"), QStringLiteral("http://a-b.test/-x"));
        // The slashes are already there, so just "http:" is added in front.
        row("scheme-relative", QStringLiteral("//a.test/x"), QStringLiteral("http://a.test/x"));
    }

    void one_argument()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, want);
        QVERIFY(open_url_in_ie(unicode_to_gbk(url)));
        QCOMPARE(log_after_marker(1), want);
        // Checked after the log has arrived, when the browser has already been started with the
        // address.
        QVERIFY(!QFile::exists(bait_path()));
    }

    void empty_url_starts_without_address()
    {
        // An empty address is not refused: the browser starts with no argument, which logs
        // "argc=0" and no "arg=" line.
        QVERIFY(open_url_in_ie(QByteArray()));
        QCOMPARE(log_after_marker(1), QStringList{QStringLiteral("argc=0")});
    }

    void starts_nothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("option") << QStringLiteral("-x");
        QTest::newRow("long option") << QStringLiteral("--flag=http://a.test/");
        QTest::newRow("option after blanks") << QStringLiteral("  -x");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)");
        QTest::newRow("data") << QStringLiteral("data:text/html,<b>x</b>");
        QTest::newRow("ftp") << QStringLiteral("ftp://a.test/");
    }

    void starts_nothing()
    {
        QFETCH(QString, url);
        QVERIFY(open_url_in_ie(unicode_to_gbk(url))); // the browser is there; the address is refused
        // With no other record expected, the wait is for the marker alone, and nothing may remain
        // once it is removed.
        QCOMPARE(log_after_marker(0), QStringList());
    }

    // The one rule of every address that the program opens or loads: http and https only, one
    // without a scheme taken as http. "" stands for refused.
    void allowed_web_address_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString();
        QTest::newRow("data") << QStringLiteral("data:text/html,x") << QString();
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << QString();
        QTest::newRow("view-source") << QStringLiteral("view-source:http://x") << QString();
        QTest::newRow("ftp") << QStringLiteral("ftp://a.test/") << QString();
        QTest::newRow("a path") << QStringLiteral("/some/path") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks") << QStringLiteral("   ") << QString();
        QTest::newRow("no host") << QStringLiteral("http://") << QString();
        QTest::newRow("option") << QStringLiteral("-x") << QString();
        QTest::newRow("http") << QStringLiteral("http://ok") << QStringLiteral("http://ok");
        QTest::newRow("https") << QStringLiteral("https://ok") << QStringLiteral("https://ok");
        QTest::newRow("upper case") << QStringLiteral("HTTP://upper") << QStringLiteral("HTTP://upper");
        QTest::newRow("host without scheme")
            << QStringLiteral("www.a.test/p") << QStringLiteral("http://www.a.test/p");
        // Without a colon there is no scheme, so the name is a host despite its beginning.
        QTest::newRow("ftp.x is a host") << QStringLiteral("ftp.x") << QStringLiteral("http://ftp.x");
        QTest::newRow("host and port")
            << QStringLiteral("localhost:8080") << QStringLiteral("http://localhost:8080");
        QTest::newRow("outer blanks") << QStringLiteral(" https://ok/ ") << QStringLiteral("https://ok/");
    }

    void allowed_web_address()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        // The leading :: is needed because this slot has the same name and hides the free function
        // inside the class.
        const std::optional<QString> allowed = ::allowed_web_address(text);
        QCOMPARE(allowed.value_or(QString()), address);
        const QUrl url = allowed_web_url(text);
        QCOMPARE(url.isValid(), !address.isEmpty());
        if (url.isValid()) {
            QVERIFY(url.scheme() == u"http" || url.scheme() == u"https");
            QCOMPARE(url, QUrl(address));
        }
        // open_url_in_ie follows the same rule.
        QVERIFY(open_url_in_ie(unicode_to_gbk(text)));
        const QStringList opened = log_after_marker(text.trimmed().isEmpty() || !address.isEmpty() ? 1 : 0);
        if (!address.isEmpty())
            QCOMPARE(opened, (QStringList{QStringLiteral("argc=1"), QStringLiteral("arg=") + address}));
        else if (text.trimmed().isEmpty())
            QCOMPARE(opened, QStringList{QStringLiteral("argc=0")});
        else
            QCOMPARE(opened, QStringList());
    }

    void browser_not_found_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("no setting") << QString();
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/browser");
        // LOG and DIR are placeholders that browser_not_found replaces with paths known at run
        // time.
        QTest::newRow("not executable") << QStringLiteral("LOG");
        QTest::newRow("a folder") << QStringLiteral("DIR");
        QTest::newRow("name not in PATH") << QStringLiteral("yh-no-such-browser");
    }

    void browser_not_found()
    {
        QFETCH(QString, setting);
        // Makes sure the log exists, so that the LOG row meets a file that is present but not
        // executable, rather than a missing one.
        QFile(log_path()).open(QIODevice::WriteOnly);
        if (setting == u"LOG")
            setting = log_path();
        else if (setting == u"DIR")
            setting = browser_.folder();
        // This row needs settings without any browser line, which differs from a "browser=" line
        // with an empty value.
        if (setting.isEmpty())
            folder_->write_service(QString());
        else
            use_browser(setting);
        QVERIFY(!open_url_in_ie(QByteArrayLiteral("http://a.test/")));
        // False reports a missing browser, with or without an address; a refused address returns
        // true, as starts_nothing expects.
        QVERIFY(!open_url_in_ie(QByteArray()));
    }

    // A service settings file that another user could have written names no browser: a headline's
    // page starts nothing from it.
    void no_browser_from_a_refused_file_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("service.ini 0666") << QStringLiteral("file 0666");
        QTest::newRow("service.ini 0620") << QStringLiteral("file 0620");
        QTest::newRow("service.ini a link") << QStringLiteral("link");
        QTest::newRow("system/config 0777") << QStringLiteral("folder 0777");
    }

    void no_browser_from_a_refused_file()
    {
        QFETCH(QString, kind);
        const QString service = folder_->file(QStringLiteral("system/config/service.ini"));
        const QString config = folder_->file(QStringLiteral("system/config"));
        const QByteArray native = QFile::encodeName(service);
        if (kind == u"file 0666" || kind == u"file 0620") {
            // chmod sets the exact mode whatever the umask: 0666 lets everyone write the file,
            // 0620 its group.
            QCOMPARE(::chmod(native.constData(), kind.endsWith(u"0666") ? 0666 : 0620), 0);
        } else if (kind == u"link") {
            const QString real = browser_.folder() + QStringLiteral("/service.ini");
            // QFile::rename does not overwrite, so a file left at the target would make it fail.
            QFile::remove(real);
            QVERIFY(QFile::rename(service, real));
            // The link leads to the same settings, so their content gives no cause for a refusal.
            QVERIFY(QFile::link(real, service));
        } else {
            QCOMPARE(::chmod(QFile::encodeName(config).constData(), 0777), 0);
        }
        // The result is kept and checked after the clean-up, because a failing QVERIFY returns at
        // once and would leave the changed mode or link to later tests.
        const bool opened = open_url_in_ie(QByteArrayLiteral("http://a.test/"));
        ::chmod(QFile::encodeName(config).constData(), 0755);
        // Removes the file with its mode, or the link but not its target, so that use_browser
        // writes a new file. log_after_marker needs that working setting below.
        QFile::remove(service);
        use_browser(browser_path());
        QVERIFY(!opened);
        QCOMPARE(log_after_marker(0), QStringList());
    }

    void bare_name_from_path()
    {
        const QByteArray old_path = qgetenv("PATH");
        // The old entries stay behind the added folder, so other programs are still found.
        qputenv("PATH", QFile::encodeName(browser_.folder()) + ':' + old_path);
        use_browser(QStringLiteral("fakebrowser"));
        const bool opened = open_url_in_ie(QByteArrayLiteral("http://a.test/"));
        const bool recorded =
            QTest::qWaitFor([&] { return read_log().contains(QStringLiteral("arg=http://a.test/")); }, 10000);
        // Restored before the checks, since a failing one would leave the changed PATH to the rest
        // of the process.
        qputenv("PATH", old_path);
        QVERIFY(opened);
        QVERIFY(recorded);
    }
};

QTEST_GUILESS_MAIN(TestOpenUrl)
#include "tst_open_url.moc"
