// GBK <-> Unicode conversion.
#include "gbk.h"

#include <QTest>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

// Converts text to GBK and back and checks the bytes, the returned text and the refusals of the
// strict variant. Each method ending in _data fills a table, and Qt Test runs the method of the
// same name without that ending once per row. The cases share nothing but the converters
// themselves, so a conversion that kept state between calls would show up in the truncation or the
// thread case.
class TestGbk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void round_trip_data();
    void round_trip();
    void truncated_text_does_not_spoil_the_next();
    void threads_convert_side_by_side();
    void strict_conversion_refuses_what_gbk_lacks_data();
    void strict_conversion_refuses_what_gbk_lacks();
};

void TestGbk::round_trip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ASCII") << u"select * from yiqi"_s << "select * from yiqi"_ba;
    QTest::newRow("name") << u"砚衡"_s << "\xD1\xE2\xBA\xE2"_ba;
    // Each of the three characters ends in 0x5C, the ASCII backslash, so a converter that treats
    // bytes singly would break them.
    QTest::newRow("trail byte 0x5C") << u"淺嘰錦"_s << "\x9C\x5C\x87\x5C\xE5\x5C"_ba;
    QTest::newRow("trail byte 0x5C before quote") << u"錦'"_s << "\xE5\x5C'"_ba;
    QTest::newRow("symbols") << u"℃±"_s << "\xA1\xE6\xA1\xC0"_ba;
    // Empty bytes beside a non-empty text make round_trip skip the byte comparison and check only
    // the way back.
    QTest::newRow("mixed") << u"产品名称 CAS号 64-17-5"_s << QByteArray();
}

void TestGbk::round_trip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);
    const QByteArray bytes = unicode_to_gbk(text);
    if (!gbk.isEmpty() || text.isEmpty())
        QCOMPARE(bytes.toHex(), gbk.toHex());
    QCOMPARE(gbk_to_unicode(bytes), text);
    QCOMPARE(gbk_to_unicode(std::string_view(bytes.constData(), size_t(bytes.size()))), text);
}

// A text cut inside a character (a lead byte at its end) does not leave state behind.
void TestGbk::truncated_text_does_not_spoil_the_next()
{
    // The four bytes D1 E2 BA E2 are cut to D1 E2 BA, which leaves the lead byte BA without its
    // trail byte.
    const QByteArray cut = unicode_to_gbk(u"砚衡"_s).left(3);
    const QString first = gbk_to_unicode(cut);
    QVERIFY(first.startsWith(u"砚"_s));
    QCOMPARE(gbk_to_unicode(unicode_to_gbk(u"衡"_s)), u"衡"_s);
    // Had BA stayed pending, this 0x5C would be taken as its trail byte and no backslash would
    // come out.
    QCOMPARE(gbk_to_unicode("\x5C"_ba), u"\\"_s);
}

void TestGbk::threads_convert_side_by_side()
{
    const QString text = u"无水乙醇 淺嘰錦 ℃"_s;
    const QByteArray bytes = unicode_to_gbk(text);
    // One counter per thread, so no two threads write the same element; they are read only after
    // the joins.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (gbk_to_unicode(bytes) != text || unicode_to_gbk(text) != bytes)
                    ++wrong[size_t(t)];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QCOMPARE(wrong, std::vector<int>(4, 0));
}

void TestGbk::strict_conversion_refuses_what_gbk_lacks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("held");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("Chinese and 0x5C trail bytes") << u"砚衡 淺嘰錦 \\ '"_s << true;
    // A real question mark must pass, so a refusal cannot be decided by finding '?' in the output.
    QTest::newRow("question mark itself") << u"a?b"_s << true;
    QTest::newRow("emoji") << u"a\U0001F600b"_s << false;
    QTest::newRow("inverted question mark") << u"\u00BF"_s << false;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << false;
    QTest::newRow("euro sign of code page 936") << u"\u20AC"_s << true;
    QTest::newRow("no-break space") << u"a\u00A0b"_s << false;
}

void TestGbk::strict_conversion_refuses_what_gbk_lacks()
{
    QFETCH(QString, text);
    QFETCH(bool, held);
    const std::optional<QByteArray> bytes = unicode_to_gbk_strict(text);
    QCOMPARE(bytes.has_value(), held);
    if (held)
        QCOMPARE(*bytes, unicode_to_gbk(text));
}

QTEST_GUILESS_MAIN(TestGbk)
#include "tst_gbk.moc"
