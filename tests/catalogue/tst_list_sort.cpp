// The keys and the order of the column sort, without widgets: text to number and to date-time,
// the text comparison, the substitution table, the position search, the order's edge cases, and
// the fast order against the literal bisection on many random lists with ties and tolerance chains.
#include "gbk.h"
#include "list_sort.h"
#include "sort_keys.h"

#include <QTest>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <random>
#include <span>

using namespace Qt::StringLiterals;

namespace {
// Checks the column sort from its parts up to whole lists: key conversion, text comparison,
// substitution and position search first, then the row order. The order comes from inserting rows
// one after another by a bisection that treats nearly equal numbers as equal, so the place of ties
// depends on the input order. Hand-worked cases fix this for both the fast order and the literal
// bisection; random lists then compare the two with each other. Keys are passed as views, so the
// bytes behind them have to stay alive during each call.
QByteArray g(const QString& text)
{
    return unicode_to_gbk(text);
}

// Borrows the bytes without copying: the array must outlive the view and stay unmodified. Embedded
// zero bytes are kept, since the size is passed along.
std::string_view view(const QByteArray& b)
{
    return std::string_view(b.constData(), size_t(b.size()));
}

// Keys as GBK in a list that owns them, and their views.
struct Cells
{
    // Converts all texts before taking the first view, so views[i] belongs to row i and points to
    // bytes that no longer change.
    explicit Cells(const QStringList& texts)
    {
        for (const QString& t : texts)
            bytes.push_back(g(t));
        for (const QByteArray& b : bytes)
            views.push_back(view(b));
    }
    // Takes keys that are GBK bytes already. The views may be made only once the vector is
    // complete: short strings keep their characters inside the string object, so growth of the
    // vector would move them and leave earlier views dangling. For the same reason the views of a
    // copied Cells would still point into the strings of its source.
    explicit Cells(std::vector<std::string> texts) : raw(std::move(texts))
    {
        for (const std::string& t : raw)
            views.emplace_back(t);
    }
    std::deque<QByteArray> bytes;
    std::vector<std::string> raw;
    std::vector<std::string_view> views;
};

// Rows as R1, R2, ... (1-based).
QString rows_of(const std::vector<int>& order)
{
    // The order lists 0-based row indexes in their sorted sequence: {2, 0, 1} gives "R3 R1 R2",
    // meaning that the third row comes first.
    QStringList names;
    for (int r : order)
        names << u"R%1"_s.arg(r + 1);
    return names.join(u' ');
}

// Text for a failure message. Brackets make empty keys and outer blanks visible, and the limit of
// 60 keeps lists of many thousand rows readable.
std::string describe(const std::vector<std::string_view>& keys)
{
    std::string s;
    if (keys.size() > 60)
        s = std::to_string(keys.size()) + " keys, the first 60: ";
    for (std::string_view k : keys.size() > 60 ? std::span(keys).first(60) : std::span(keys)) {
        s += '[';
        s += k;
        s += "] ";
    }
    return s;
}
} // namespace

class TestListSort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The number is read from the longest usable beginning: sign, digits, one point, digits.
    // Whatever follows is ignored, and a text without a digit there gives 0, so unreadable keys
    // tie with a real 0.
    void text_to_number_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal") << QByteArray("12.5") << 12.5;
        QTest::newRow("sign and point") << QByteArray("-3.25") << -3.25;
        QTest::newRow("plus") << QByteArray("+7") << 7.0;
        QTest::newRow("point first") << QByteArray(".5") << 0.5;
        QTest::newRow("point last") << QByteArray("5.") << 5.0;
        QTest::newRow("prefix only") << QByteArray("42kg") << 42.0;
        // Reading stops at the "e", so this is 1 and not 100000.
        QTest::newRow("no exponent") << QByteArray("1e5") << 1.0;
        QTest::newRow("comma is not a point") << QByteArray("1,5") << 1.0;
        QTest::newRow("hex reads its 0") << QByteArray("0x1A") << 0.0;
        QTest::newRow("word starting with nan") << QByteArray("Nandrolone") << 0.0;
        QTest::newRow("inf") << QByteArray("inf") << 0.0;
        QTest::newRow("infinity") << QByteArray("-Infinity") << 0.0;
        QTest::newRow("nan") << QByteArray("nan") << 0.0;
        QTest::newRow("empty") << QByteArray() << 0.0;
        QTest::newRow("sign alone") << QByteArray("-") << 0.0;
        QTest::newRow("point alone") << QByteArray(".") << 0.0;
        // The conversion does not skip blanks itself. The sort trims keys beforehand, which is why
        // " 3" ties with "3" in edge_cases.
        QTest::newRow("leading blank") << QByteArray(" 3") << 0.0;
        QTest::newRow("Chinese") << g(u"面议"_s) << 0.0;
        QTest::newRow("many digits") << QByteArray("12345678901234567890.125") << 12345678901234567890.125;
        QTest::newRow("many decimals") << QByteArray("0.1000000000000000000000000001") << 0.1;
        // A value beyond the range of double is held at the largest finite one. An infinity would
        // be risky in a comparison by difference, because infinity minus infinity is NaN.
        QTest::newRow("too large") << QByteArray(400, '9') << std::numeric_limits<double>::max();
        QTest::newRow("too large, negative")
            << QByteArray("-" + QByteArray(400, '9')) << -std::numeric_limits<double>::max();
        QTest::newRow("too small") << QByteArray("0." + QByteArray(400, '0') + "1") << 0.0;
    }

    void text_to_number()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, value);
        const double v = key_to_number(view(text));
        // NaN or infinity must never come out, whatever the text. QCOMPARE on doubles accepts a
        // tiny relative difference; exact rounding is tested separately below with a plain
        // comparison.
        QVERIFY(std::isfinite(v));
        QCOMPARE(v, value);
    }

    void text_to_number_rounds_as_the_c_library()
    {
        // The quick path (few digits) gives the correctly rounded value, as from_chars does.
        std::mt19937 rng(11);
        for (int i = 0; i < 200000; ++i) {
            // Up to 8 digits before the point and 0 to 11 after it, so up to 19 in all. That is
            // more than a double can hold exactly, which makes the rounding matter.
            std::string s = std::to_string(rng() % 100000000u);
            const int decimals = int(rng() % 12);
            if (decimals > 0) {
                s += '.';
                for (int d = 0; d < decimals; ++d)
                    s += char('0' + rng() % 10);
            }
            // The fixed format makes from_chars accept no exponent, like the function under test.
            // The comparison is exact on purpose: a difference in the last bit counts as a
            // failure.
            double expected = 0;
            std::from_chars(s.data(), s.data() + s.size(), expected, std::chars_format::fixed);
            if (key_to_number(s) != expected)
                QFAIL(("differs for " + s).c_str());
        }
    }

    // A date-time is a count of days from 1899-12-30 with the time as a fraction: 2024-02-29 is
    // day 45351, and 06:00 adds 0.25. A time alone gives just its fraction, so 18:00 is 0.75. A
    // text that cannot be read gives 0, the same as day zero, and so sorts before later dates.
    void text_to_date_time_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("days");
        QTest::newRow("day zero") << QByteArray("1899-12-30") << 0.0;
        QTest::newRow("1900-01-01") << QByteArray("1900-01-01") << 2.0;
        QTest::newRow("2000-01-01") << QByteArray("2000-01-01") << 36526.0;
        QTest::newRow("leap day") << QByteArray("2024-02-29") << 45351.0;
        QTest::newRow("no such day") << QByteArray("2023-02-29") << 0.0;
        QTest::newRow("month 13") << QByteArray("2023-13-01") << 0.0;
        QTest::newRow("slashes and time") << QByteArray("2024/2/29 12:00") << 45351.5;
        QTest::newRow("dots") << QByteArray("2024.02.29") << 45351.0;
        QTest::newRow("Chinese date") << g(u"2024年2月29日"_s) << 45351.0;
        QTest::newRow("T and seconds") << QByteArray("2024-02-29T06:00:00") << 45351.25;
        QTest::newRow("time alone") << QByteArray("18:00") << 0.75;
        QTest::newRow("hour 24") << QByteArray("24:00") << 0.0;
        QTest::newRow("mixed separators") << QByteArray("2024-02/29") << 0.0;
        // Unlike a number, a date has to fit as a whole; a readable beginning does not count.
        QTest::newRow("trailing text") << QByteArray("2024-02-29x") << 0.0;
        QTest::newRow("two-digit year") << QByteArray("24-02-29") << 0.0;
        QTest::newRow("not a date") << QByteArray("soon") << 0.0;
        QTest::newRow("empty") << QByteArray() << 0.0;
    }

    void text_to_date_time()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, days);
        QCOMPARE(key_to_date_time(view(text)), days);
    }

    void text_comparison_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<int>("sensitive");
        QTest::addColumn<int>("insensitive");
        // By bytes "a" (0x61) comes after "A" (0x41), hence 1; without case they are equal.
        QTest::newRow("case") << QByteArray("abc") << QByteArray("ABC") << 1 << 0;
        QTest::newRow("prefix first") << QByteArray("ab") << QByteArray("abc") << -1 << -1;
        QTest::newRow("empty first") << QByteArray() << QByteArray("a") << -1 << -1;
        QTest::newRow("bytes above 0x7F after ASCII") << g(u"乙"_s) << QByteArray("z") << 1 << 1;
        // 0x81 0x41 and 0x81 0x61 are two GBK characters, not a letter in two cases.
        QTest::newRow("trail bytes keep their case")
            << QByteArray("\x81\x41") << QByteArray("\x81\x61") << -1 << -1;
        // Folding has to step over both bytes of a GBK character and then treat the next letter
        // normally. The literals are split because a hex escape takes in every hex digit that
        // follows, and "A" and "a" are hex digits.
        QTest::newRow("letter after a GBK character") << QByteArray("\x81\x41"
                                                                    "A")
                                                      << QByteArray("\x81\x41"
                                                                    "a")
                                                      << -1 << 0;
        // Shows that folding goes to lower case: the underscore (0x5F) lies after "A" (0x41) but
        // before "a" (0x61), so the result changes sign.
        QTest::newRow("underscore against letters") << QByteArray("_") << QByteArray("A") << 1 << -1;
    }

    void text_comparison()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(int, sensitive);
        QFETCH(int, insensitive);
        // Only the sign of the comparison is promised, its size is not.
        auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
        QCOMPARE(sign(compare_key_texts(view(a), view(b), true)), sensitive);
        // Swapping the arguments must turn the sign round, otherwise the order would depend on
        // which key is on the left.
        QCOMPARE(sign(compare_key_texts(view(b), view(a), true)), -sensitive);
        QCOMPARE(sign(compare_key_texts(view(a), view(b), false)), insensitive);
        // The folded forms compare as the texts do without case.
        std::string fa, fb;
        fold_key_case(view(a), fa);
        fold_key_case(view(b), fb);
        QCOMPARE(sign(compare_key_texts(fa, fb, true)), insensitive);
        // The quick check has to agree exactly with folding: true if and only if folding would
        // change the bytes. A wrong "no" would leave a key unfolded.
        QCOMPARE(key_needs_folding(view(a)), fa != view(a));
    }

    // An entry matches when it begins with the key followed by a colon, and the first matching
    // entry wins. The result is the entry with every "key:" taken out: key "x" turns "x:y:x:z"
    // into "y:z". As keys may hold colons themselves, "a:b:3" serves both "a" (giving "b:3") and
    // "a:b" (giving "3").
    void substitution_data()
    {
        QTest::addColumn<QByteArrayList>("table");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<QByteArray>("result");
        const QByteArrayList table{"abc:9", "ab:1", "ab:2", "x:y:x:z", "a:b:3", ":empty"};
        QTest::newRow("first match") << table << QByteArray("ab") << true << QByteArray("1");
        QTest::newRow("longer prefix is another key")
            << table << QByteArray("abc") << true << QByteArray("9");
        QTest::newRow("no match") << table << QByteArray("q") << false << QByteArray();
        QTest::newRow("shorter key, later entry") << table << QByteArray("a") << true << QByteArray("b:3");
        QTest::newRow("every occurrence removed") << table << QByteArray("x") << true << QByteArray("y:z");
        QTest::newRow("key with a colon") << table << QByteArray("a:b") << true << QByteArray("3");
        QTest::newRow("empty key") << table << QByteArray() << true << QByteArray("empty");
        QTest::newRow("empty table") << QByteArrayList() << QByteArray("ab") << false << QByteArray();
    }

    void substitution()
    {
        QFETCH(QByteArrayList, table);
        QFETCH(QByteArray, key);
        QFETCH(bool, matched);
        QFETCH(QByteArray, result);
        const std::vector<QByteArray> entries(table.begin(), table.end());
        const KeySubstitutions s(entries);
        std::string out;
        // The output is compared only after a match; what it holds otherwise is left open.
        QCOMPARE(s.substitute(view(key), out), matched);
        if (matched)
            QCOMPARE(QByteArray::fromStdString(out), result);
    }

    // Positions are 1-based, and one more than the number of keys means after the last. The last
    // key is looked at before the first: with "5", "5" and key "5" the answer is 3, not 1. The
    // mode column is the number of a KeyComparison value; the rows use 0 for numbers, 1 for text
    // and 2 for date-time.
    void insert_position_data()
    {
        QTest::addColumn<QByteArrayList>("sorted");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("position");
        QTest::newRow("empty") << QByteArrayList() << QByteArray("5") << 0 << 1;
        QTest::newRow("equal to the last: after it") << QByteArrayList{"1", "5"} << QByteArray("5") << 0 << 3;
        QTest::newRow("equal to first and last: last")
            << QByteArrayList{"5", "5"} << QByteArray("5") << 0 << 3;
        QTest::newRow("equal to the first: before it")
            << QByteArrayList{"5", "9"} << QByteArray("5") << 0 << 1;
        // The probe meets the first 5 at position 2 and answers 3, between the two equal keys.
        // Equal keys are therefore not simply added at the end of their run, and a stable sort
        // would give another order.
        QTest::newRow("equal to a probed middle key: right after it")
            << QByteArrayList{"1", "5", "5", "9"} << QByteArray("5") << 0 << 3;
        QTest::newRow("between") << QByteArrayList{"1", "3", "5", "7", "9"} << QByteArray("6") << 0 << 4;
        QTest::newRow("within the tolerance")
            << QByteArrayList{"1", "2"} << QByteArray("2.00000009") << 0 << 3;
        // The difference to 2 is 0.0000002, too much to be equal, so the key goes before the 2.
        QTest::newRow("beyond the tolerance")
            << QByteArrayList{"1", "2"} << QByteArray("1.9999998") << 0 << 2;
        QTest::newRow("text") << QByteArrayList{"a", "c", "e"} << QByteArray("d") << 1 << 3;
        QTest::newRow("date-time") << QByteArrayList{"2020-01-01", "2021-01-01"}
                                   << QByteArray("2020-06-01 12:00") << 2 << 2;
    }

    void insert_position()
    {
        QFETCH(QByteArrayList, sorted);
        QFETCH(QByteArray, key);
        QFETCH(int, mode);
        QFETCH(int, position);
        std::vector<std::string_view> keys;
        for (const QByteArray& k : sorted)
            keys.push_back(view(k));
        QCOMPARE(find_insert_position(keys, view(key), KeyComparison(mode), true), position);
    }

    // Every descending result is the exact reverse of the ascending one, ties included. Sorting
    // with a reversed comparison would not give that.
    void edge_cases_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<QString>("ascending");
        QTest::addColumn<QString>("descending");
        // The kinds are kept as int so that a row can also pass a number that has no kind of its
        // own, such as 7 below.
        const int number = int(SortKeyKind::Number), text = int(SortKeyKind::Text),
                  date = int(SortKeyKind::DateTime), logical = int(SortKeyKind::Logical),
                  image = int(SortKeyKind::CellImage);
        // Rows go in one by one: R1, then R2 after it. R3 differs from the last key (7) but equals
        // the first (5), so it goes before R1.
        QTest::newRow("5 7 5") << number << QStringList{u"5"_s, u"7"_s, u"5"_s} << true << u"R3 R1 R2"_s
                               << u"R2 R1 R3"_s;
        // R1 to R4 line up as 1 5 5 9. R5 equals neither end; the probe finds the first 5, and R5
        // lands right behind it, ahead of R3.
        QTest::newRow("1 5 5 9 5") << number << QStringList{u"1"_s, u"5"_s, u"5"_s, u"9"_s, u"5"_s} << true
                                   << u"R1 R2 R5 R3 R4"_s << u"R4 R3 R5 R2 R1"_s;
        QTest::newRow("all equal") << number << QStringList{u"3"_s, u"3.0"_s, u" 3"_s, u"3"_s} << true
                                   << u"R1 R2 R3 R4"_s << u"R4 R3 R2 R1"_s;
        QTest::newRow("within the tolerance: equal")
            << number << QStringList{u"1.00000005"_s, u"1"_s} << true << u"R1 R2"_s << u"R2 R1"_s;
        // R2 goes before R1, being 0.00000016 smaller. R3 is within the tolerance of the last key,
        // R1, and goes after it. The values then read 1, 1.00000016, 1.00000008, which no sort by
        // plain value would produce.
        QTest::newRow("chain: equal to neighbours, not to each other")
            << number << QStringList{u"1.00000016"_s, u"1"_s, u"1.00000008"_s} << true << u"R2 R1 R3"_s
            << u"R3 R1 R2"_s;
        // R2 goes before R1, R3 equals the first key (R2) and goes before it, and R4 equals the
        // last (R1) and goes after it. R5 is too far from R4 but equals R3, now the first, and
        // goes in front.
        QTest::newRow("longer chain")
            << number
            << QStringList{u"1.00000024"_s, u"1"_s, u"1.00000008"_s, u"1.00000016"_s, u"1.00000004"_s} << true
            << u"R5 R3 R2 R1 R4"_s << u"R4 R1 R2 R3 R5"_s;
        QTest::newRow("texts that are no numbers are 0")
            << number << QStringList{u"Nandrolone"_s, u"inf"_s, u"0x1A"_s, u"-1"_s} << true
            << u"R4 R1 R2 R3"_s << u"R3 R2 R1 R4"_s;
        QTest::newRow("upper and lower case differ")
            << text << QStringList{u"abc"_s, u"ABC"_s} << true << u"R2 R1"_s << u"R1 R2"_s;
        QTest::newRow("upper and lower case alike when told")
            << text << QStringList{u"abc"_s, u"ABC"_s} << false << u"R1 R2"_s << u"R2 R1"_s;
        QTest::newRow("text with blanks trimmed")
            << text << QStringList{u" b"_s, u"a\t"_s, u"b"_s} << true << u"R2 R1 R3"_s << u"R3 R1 R2"_s;
        QTest::newRow("Chinese text in GBK byte order")
            << text << QStringList{u"乙醇"_s, u"丙酮"_s, u"乙醇"_s, u"苯"_s} << true << u"R4 R2 R1 R3"_s
            << u"R3 R1 R2 R4"_s;
        // Rows are split into just two groups: 假, with outer blanks ignored, comes last when
        // ascending, and all other texts count as equal. R3 therefore ties with R1 and goes before
        // it as the first key.
        QTest::newRow("logical 假 rows") << logical << QStringList{u"真"_s, u"假"_s, u"其他"_s, u" 假 "_s}
                                         << true << u"R3 R1 R2 R4"_s << u"R4 R2 R1 R3"_s;
        QTest::newRow("date-time") << date
                                   << QStringList{u"2024-01-02"_s, u"2023-12-31 23:59:59"_s, u"garbage"_s}
                                   << true << u"R3 R2 R1"_s << u"R1 R2 R3"_s;
        QTest::newRow("cell image") << image << QStringList{u"-1"_s, u"2"_s, u"0"_s} << true << u"R1 R3 R2"_s
                                    << u"R2 R3 R1"_s;
        QTest::newRow("other kinds are text")
            << 7 << QStringList{u"9"_s, u"10"_s} << true << u"R2 R1"_s << u"R1 R2"_s;
        QTest::newRow("one row") << number << QStringList{u"1"_s} << true << u"R1"_s << u"R1"_s;
        QTest::newRow("no rows") << text << QStringList{} << true << QString() << QString();
    }

    void edge_cases()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, keys);
        QFETCH(bool, case_sensitive);
        QFETCH(QString, ascending);
        QFETCH(QString, descending);
        const Cells cells(keys);
        const auto k = static_cast<SortKeyKind>(kind);
        // Both implementations are held against the same literal results. Without this, the random
        // test would only show that they agree with each other, not that the bisection is right.
        QCOMPARE(rows_of(list_sort_order(cells.views, {}, k, case_sensitive, true)), ascending);
        QCOMPARE(rows_of(list_sort_order(cells.views, {}, k, case_sensitive, false)), descending);
        QCOMPARE(rows_of(list_sort_order_by_bisection(cells.views, {}, k, case_sensitive, true)), ascending);
        QCOMPARE(rows_of(list_sort_order_by_bisection(cells.views, {}, k, case_sensitive, false)),
                 descending);
    }

    void substituted_keys()
    {
        // Displayed texts with keys of their own.
        const std::vector<QByteArray> table{g(u"高:1"_s), g(u"低:3"_s), g(u"中:2"_s)};
        // The third text has a trailing blank and still finds its entry, so keys are trimmed
        // before the lookup. The fourth has no entry and keeps its own text, which reads as 0. The
        // numbers are thus 1, 3, 2, 0.
        const Cells cells(QStringList{u"高"_s, u"低"_s, u"中 "_s, u"无"_s});
        QCOMPARE(rows_of(list_sort_order(cells.views, table, SortKeyKind::Number)), u"R4 R1 R3 R2"_s);
        QCOMPARE(rows_of(list_sort_order_by_bisection(cells.views, table, SortKeyKind::Number)),
                 u"R4 R1 R3 R2"_s);
    }

    // A chain takes at least three values: neighbours within the tolerance, but the outer two
    // beyond it. Pairs alone, or two values too far apart, are none. Without a chain, "equal"
    // splits the values into clear groups; with one, the result depends on the order of insertion.
    void chain_check()
    {
        QVERIFY(!has_tolerance_chain({}));
        QVERIFY(!has_tolerance_chain({1, 1.00000005, 3, 3.0000001}));
        QVERIFY(has_tolerance_chain({1, 1.00000008, 1.00000016}));
        QVERIFY(!has_tolerance_chain({1, 1.00000016}));
    }

    // Kinds below 0 are no SortKeyKind values but select a mix of keys in the test. The columns
    // lists and max_rows trade the number of lists against their length.
    void fast_order_equals_bisection_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("lists");
        QTest::addColumn<int>("max_rows");
        QTest::newRow("number") << int(SortKeyKind::Number) << 1500 << 300;
        QTest::newRow("text") << int(SortKeyKind::Text) << 1500 << 300;
        QTest::newRow("date-time") << int(SortKeyKind::DateTime) << 800 << 200;
        QTest::newRow("logical") << int(SortKeyKind::Logical) << 400 << 100;
        QTest::newRow("cell image") << int(SortKeyKind::CellImage) << 800 << 200;
        QTest::newRow("long lists") << -1 << 15 << 6000;
        QTest::newRow("many rows, many values") << -2 << 2 << 20000;
        QTest::newRow("many rows, mostly distinct values") << -3 << 3 << 30000;
    }

    // Random keys with many ties, tolerance chains, texts with long shared beginnings, keys that
    // are no numbers or dates; every list in both directions and both case rules.
    void fast_order_equals_bisection()
    {
        QFETCH(int, kind);
        QFETCH(int, lists);
        QFETCH(int, max_rows);
        // A fixed seed per data row makes a failure repeatable, also when that row is run alone.
        std::mt19937 rng(20240 + kind);
        // Gives 0 to n - 1; n must be above 0, since it is the divisor.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        // The second entry for "x" can never win, so using it would show up as 9 instead of 7. The
        // keys "x" and "y" occur in the odd texts below; without the table they read as 0.
        const std::vector<std::string> table_entries{"x:7", "y:1.00000005", "x:9"};
        std::vector<QByteArray> table;
        for (const std::string& e : table_entries)
            table.push_back(QByteArray::fromStdString(e));

        auto number_key = [&](int style) -> std::string {
            switch (style) {
            case 0: // few values, many ties
                return std::to_string(pick(5));
            // The digits after six zeros vary in length: "12" gives 0.00000012, but "7" gives
            // 0.0000007. Keys of one base thus lie both within and beyond the tolerance of each
            // other.
            case 1: { // chains: steps under the tolerance
                const int base = pick(3);
                return std::to_string(base) + "." + std::string(6, '0') + std::to_string(pick(40));
            }
            // Neighbouring values are 0.00000006 apart, while the whole span is about 0.000024, so
            // equality reaches from neighbour to neighbour but not from end to end.
            case 2: { // a long chain with ties
                char b[32];
                std::snprintf(b, sizeof b, "%.9f", 5 + pick(400) * 0.6e-7);
                return b;
            }
            // Different spellings of one number (" 2 ", "2.0" and "+2") and texts without a
            // number, which tie with 0. The count given to pick has to match the array length,
            // here and in the other tables.
            default: {
                static const char* odd[] = {"", " 2 ", "abc", "inf", "-0", "0", "2.0", "x", "y", "+2", "1e3"};
                return odd[pick(11)];
            }
            }
        };
        // Prices from a range a little larger than the list, so that most keys are distinct and some
        // come two or three times; negative ones, zeros of both signs, a few far larger keys, and in
        // one list a value spread so narrow that the keys differ only in their last bits.
        auto mostly_distinct_key = [&](int list) -> std::string {
            char b[48];
            if (pick(100) == 0) {
                static const char* odd[] = {"-0", "0", "99999999999999999999999", "-1234567890123", "x"};
                return odd[pick(5)];
            }
            // The values spread over less than 0.00000000004, so the tolerance makes them all
            // equal although they differ as doubles. 17 significant digits are needed for the text
            // to read back as the same double.
            if (list == 2) {
                std::snprintf(b, sizeof b, "%.17g", 1 + pick(40000) * 1e-15);
                return b;
            }
            // The sign is written separately because integer division would lose it: -5 cents
            // gives "-0.05", whereas -5 / 100 is just 0.
            const int cents = pick(40000) - (list == 1 ? 20000 : 0);
            std::snprintf(b, sizeof b, "%s%d.%02d", cents < 0 ? "-" : "", std::abs(cents) / 100,
                          std::abs(cents) % 100);
            return b;
        };
        // Keys are put together from whole characters, so a lead byte is never parted from its
        // trail byte. A length of 0 is possible and gives an empty key, and the blank among the
        // parts also yields keys that need trimming.
        auto text_key = [&](int style) -> std::string {
            static const char* parts[] = {"a", "A", "b", "B", "\x81\x41", "\x81\x61", "\xD2\xD2", " ", "_"};
            std::string s;
            if (style == 1)
                s = "shared-beginning-longer-than-one-chunk/"; // more than 7 bytes alike
            const int len = pick(style == 2 ? 9 : 4);
            for (int i = 0; i < len; ++i)
                s += parts[pick(9)];
            return s;
        };
        // Several spellings of the same day give ties, and the texts that are no date fall
        // together on 0.
        auto date_key = [&]() -> std::string {
            static const char* dates[] = {
                "2024-01-01", "2024-01-01 00:00:00", "2023-12-31 23:59:59", "2024/1/1", "12:00",
                "no date",    "2024-02-30",          "2024年1月1日"};
            std::string d = dates[pick(8)];
            // The Chinese spelling is converted from UTF-8 first, because keys are expected in GBK
            // like the other texts.
            if (d == "2024年1月1日")
                d = unicode_to_gbk(QString::fromUtf8(d.c_str())).toStdString();
            return d;
        };
        auto logical_key = [&]() -> std::string {
            static const char* l[] = {"\xBC\xD9", " \xBC\xD9", "\xD5\xE6", "", "\xBC\xD9x"};
            return l[pick(5)];
        };

        int compared = 0;
        for (int list = 0; list < lists; ++list) {
            // Long lists: one long chain, few values (long runs of equal keys), or texts; many-value
            // lists: number keys.
            const SortKeyKind k = kind >= 0 ? static_cast<SortKeyKind>(kind)
                                  : kind == -2 || kind == -3
                                      ? SortKeyKind::Number
                                      : (list % 3 != 2 ? SortKeyKind::Number : SortKeyKind::Text);
            // Short lists have 0 to max_rows rows, so empty and one-row lists come up too. Long
            // ones stay within the last thousand: 5001 to 6000 for a maximum of 6000.
            const int rows = kind >= 0 ? pick(max_rows + 1) : max_rows - pick(1000);
            // Drawn once per list, so that most keys of a list share a character.
            const int style = pick(4);
            std::vector<std::string> keys;
            for (int r = 0; r < rows; ++r) {
                switch (k) {
                // In the long mixed lists 2 * (list % 3) gives style 0 (few values) for list 0 and
                // style 2 (the long chain) for list 1; list 2 holds texts. In short lists about
                // one key in four draws a style of its own, which mixes odd texts into chains and
                // ties.
                case SortKeyKind::Number:
                    if (kind == -2)
                        keys.push_back(std::to_string(pick(1500)) + (pick(2) ? ".5" : ""));
                    else if (kind == -3)
                        keys.push_back(mostly_distinct_key(list));
                    else
                        keys.push_back(
                            number_key(kind < 0 ? 2 * (list % 3) : (pick(4) == 0 ? pick(4) : style)));
                    break;
                // Long lists always use the shared beginning, so that comparisons have to go far
                // into the text. In short lists styles 0 and 3 both give short keys.
                case SortKeyKind::Text:
                    keys.push_back(text_key(kind < 0 ? 1 : style % 3));
                    break;
                case SortKeyKind::DateTime:
                    keys.push_back(date_key());
                    break;
                case SortKeyKind::Logical:
                    keys.push_back(logical_key());
                    break;
                case SortKeyKind::CellImage:
                    keys.push_back(std::to_string(pick(5) - 1));
                    break;
                }
            }
            // The strings move into the Cells, which has to live through all four variants because
            // the views point into it.
            const Cells cells(std::move(keys));
            const std::vector<QByteArray> substitutions = list % 5 == 0 ? table : std::vector<QByteArray>{};
            // The two low bits are the switches: bit 0 the direction, bit 1 the case rule. Variant
            // 2, for example, is descending and case-sensitive.
            for (int variant = 0; variant < 4; ++variant) {
                const bool ascending = variant & 1, case_sensitive = variant & 2;
                const std::vector<int> fast =
                    list_sort_order(cells.views, substitutions, k, case_sensitive, ascending);
                const std::vector<int> reference =
                    list_sort_order_by_bisection(cells.views, substitutions, k, case_sensitive, ascending);
                // Whole orders are compared, so two equal keys in exchanged places count as a
                // difference too.
                if (fast != reference) {
                    // Printed before QFAIL, which leaves the function at once.
                    qWarning("list %d, kind %d, ascending %d, case-sensitive %d: keys %s", list, int(k),
                             ascending, case_sensitive, describe(cells.views).c_str());
                    QFAIL("the fast order differs from the bisection");
                }
                ++compared;
            }
        }
        // Makes sure that no list or variant was skipped: 1500 lists have to give 6000
        // comparisons.
        QVERIFY(compared == lists * 4);
    }
};

QTEST_GUILESS_MAIN(TestListSort)
#include "tst_list_sort.moc"
