// The catalogue connection against the real test server: GBK texts, literals, LIKE keywords, reads,
// failures and db_lock between threads.
#include "db.h"
#include "gbk.h"
#include "test_support.h"
#include "window_thread.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
QByteArray g(QStringView text)
{
    return unicode_to_gbk(text.toString());
}

ResultSet query(const QByteArray& statement)
{
    return db_fetch_result(db_execute(statement));
}

// Texts of one column over every row of a result, sorted.
QStringList column_texts(ResultSet& rs, const QByteArray& column)
{
    QStringList out;
    for (qint64 i = 0, n = db_row_count(rs); i < n; ++i) {
        out << gbk_to_unicode(db_read_text(rs, column));
        db_next_row(rs);
    }
    out.sort();
    return out;
}

// Waits on a worker without touching the window thread's events (the worker does not need them).
template <typename Pred> bool wait_plainly(Pred done, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}
} // namespace

class TestDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void gbk_round_trip_data();
    void gbk_round_trip();
    void quoted_literal_data();
    void quoted_literal();
    void quoted_value_finds_its_row_data();
    void quoted_value_finds_its_row();
    void like_keyword_as_typed_data();
    void like_keyword_as_typed();
    void like_wildcards_data();
    void like_wildcards();
    void reads_of_missing_null_and_past_end();
    void read_int_data();
    void read_int();
    void by_name_reads_follow_each_result();
    void failed_statement_data();
    void failed_statement();
    void statement_lifecycle();
    void unfetched_statement_gives_the_lock_back();
    void add_record();
    void holding_thread_cannot_start_a_second_statement();
    void window_thread_serves_events_while_waiting();
    void statements_of_many_threads_do_not_interleave();

private:
    testsupport::TestDb db_;
};

void TestDb::initTestCase()
{
    db_ = testsupport::make_database("db");
    QVERIFY(!db_is_open());

    // Before the connection exists every statement fails and reads as empty.
    DbStatement before_open = db_execute("select 1 as v");
    QVERIFY(!before_open);
    {
        ResultSet rs = db_fetch_result(std::move(before_open));
        QCOMPARE(db_row_count(rs), 0);
        QCOMPARE(db_read_int(rs, "v"_ba), 0);
    }
    QVERIFY(!db_add_record("bug"_ba, {{g(u"标题"), "x"_ba}}));

    // Refused settings leave the connection empty. An empty address would otherwise reach the
    // local socket.
    QVERIFY(!db_open(QByteArray(), db_.user, db_.password, db_.database, db_.port));
    QVERIFY(!db_open("  "_ba, db_.user, db_.password, db_.database, db_.port));
    QVERIFY(!db_open(db_.host, db_.user, "wrong-password"_ba, db_.database, db_.port));
    QVERIFY(!db_open(db_.host, db_.user, db_.password, "qtlw_no_such_database"_ba, db_.port));
    // A port outside 0..65535 reaches no server, not the one at its value modulo 65536.
    QVERIFY(!db_open(db_.host, db_.user, db_.password, db_.database, db_.port + 65536));
    QVERIFY(!db_open(db_.host, db_.user, db_.password, db_.database, db_.port - 65536));
    QVERIFY(!db_open(db_.host, db_.user, db_.password, db_.database, -1));
    QVERIFY(!db_is_open());

    QVERIFY(db_open(db_.host, db_.user, db_.password, db_.database, db_.port));
    QVERIFY(db_is_open());

    // "set names gbk" reached the server, and the client escapes in GBK.
    ResultSet rs = query("select @@character_set_client as c, @@character_set_connection as n, "
                         "@@character_set_results as r, database() as d");
    QCOMPARE(db_read_text(rs, "c"_ba), "gbk"_ba);
    QCOMPARE(db_read_text(rs, "n"_ba), "gbk"_ba);
    QCOMPARE(db_read_text(rs, "r"_ba), "gbk"_ba);
    QCOMPARE(db_read_text(rs, "d"_ba), db_.database);
}

void TestDb::gbk_round_trip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("name") << u"砚衡小助手(试剂、仪器查询工具)"_s;
    QTest::newRow("trail byte 0x5C") << u"淺嘰錦"_s;
    QTest::newRow("symbols") << u"℃ ± × ÷ Φ50mm μL ①②"_s;
    QTest::newRow("blanks kept") << u"  前后空格  "_s;
    QTest::newRow("long") << u"无水乙醇，分析纯。"_s.repeated(300);
}

void TestDb::gbk_round_trip()
{
    QFETCH(QString, text);
    const QByteArray bytes = g(text);
    QVERIFY(db_add_record("bug"_ba, {{g(u"标题"), "round trip"_ba}, {g(u"内容"), bytes}}));

    // The server holds the intended characters, not just the bytes: compare it with the same text
    // sent as UTF-8.
    const QByteArray utf8_hex = text.toUtf8().toHex();
    ResultSet rs = query(g(u"select 内容, char_length(内容) as chars, 内容 = convert(_utf8mb4 X'") +
                         utf8_hex + g(u"' using gbk) as same from bug where ID = last_insert_id()"));
    QCOMPARE(db_row_count(rs), 1);
    QCOMPARE(db_read_text(rs, g(u"内容")), bytes);
    QCOMPARE(gbk_to_unicode(db_read_text(rs, g(u"内容"))), text);
    QCOMPARE(db_read_int(rs, "chars"_ba), int(text.size()));
    QCOMPARE(db_read_int(rs, "same"_ba), 1);
}

void TestDb::quoted_literal_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("literal");
    QTest::newRow("single quote") << "it's"_ba
                                  << "'it\\'s'"_ba;
    QTest::newRow("quote pair") << "' or '1'='1"_ba
                                << "'\\' or \\'1\\'=\\'1'"_ba;
    QTest::newRow("backslash") << "back\\slash\\"_ba
                               << "'back\\\\slash\\\\'"_ba;
    QTest::newRow("backslash quote") << "\\'"_ba
                                     << "'\\\\\\''"_ba;
    QTest::newRow("double quote") << "say \"hi\""_ba
                                  << "'say \\\"hi\\\"'"_ba;
    QTest::newRow("NUL") << QByteArray("nul\0byte", 8) << "'nul\\0byte'"_ba;
    QTest::newRow("CR LF") << "line\r\nnext\n"_ba
                           << "'line\\r\\nnext\\n'"_ba;
    QTest::newRow("Ctrl-Z") << "ctrl\x1Az"_ba
                            << "'ctrl\\Zz'"_ba;
    // GBK pairs are copied whole, also when their trail byte is 0x5C.
    QTest::newRow("trail 0x5C") << g(u"淺嘰錦") << "'" + g(u"淺嘰錦") + "'";
    QTest::newRow("trail 0x5C then quote") << g(u"錦") + "'" + g(u"嘰") + "\\"
                                           << "'" + g(u"錦") + "\\'" + g(u"嘰") + "\\\\'";
    // A lead byte without a trail byte is escaped itself, so the escape of the quote after it
    // cannot become its trail byte (0xBF 0x5C is a GBK character).
    QTest::newRow("lead byte then quote") << QByteArray("\xBF\x27", 2) << "'\\\xBF\\''"_ba;
    QTest::newRow("lead byte then quote, injection") << "\xBF' or 1=1 -- "_ba
                                                     << "'\\\xBF\\' or 1=1 -- '"_ba;
    // 0xBF 0x5C is one character: copied whole, and the quote after it escaped.
    QTest::newRow("0xBF 0x5C pair then quote") << QByteArray("\xBF\\'", 3) << "'\xBF\\\\''"_ba;
    QTest::newRow("lead byte at the end") << "abc\xBF"_ba
                                          << "'abc\\\xBF'"_ba;
}

// The literal is the client's GBK escaping, and it stays one literal: it reads back byte for byte
// and the statement goes on after it.
void TestDb::quoted_literal()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, literal);
    QCOMPARE(db_quote(value).toHex(), literal.toHex());
    ResultSet rs = query("select " + literal + " as v, 7 as after, (select count(*) from yiqi where " +
                         g(u"产品名称") + " = " + literal + ") as matches");
    QCOMPARE(db_row_count(rs), 1);
    QCOMPARE(db_read_text(rs, "v"_ba).toHex(), value.toHex());
    QCOMPARE(db_read_int(rs, "after"_ba), 7);
    QCOMPARE(db_read_int(rs, "matches"_ba), 0);
}

void TestDb::quoted_value_finds_its_row_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("single quote") << "O'Brien"_ba;
    QTest::newRow("backslash") << "C:\\data\\"_ba;
    QTest::newRow("double quote") << "\"精密\""_ba;
    QTest::newRow("NUL") << QByteArray("a\0b", 3);
    QTest::newRow("CR LF") << "a\r\nb"_ba;
    QTest::newRow("Ctrl-Z") << "a\x1A"_ba;
    QTest::newRow("trail 0x5C") << g(u"淺色 嘰 錦綸");
    QTest::newRow("trail 0x5C, quotes, backslash") << g(u"錦'嘰\"淺\\");
}

void TestDb::quoted_value_finds_its_row()
{
    QFETCH(QByteArray, value);
    const QByteArray tag = "find " + QByteArray(QTest::currentDataTag());
    QVERIFY(db_add_record("bug"_ba, {{g(u"标题"), tag}, {g(u"内容"), value}}));
    int id = 0;
    {
        ResultSet rs = query("select last_insert_id() as id");
        id = db_read_int(rs, "id"_ba);
    }
    QVERIFY(id > 0);
    ResultSet rs = query(g(u"select ID, 内容 from bug where 内容 = ") + db_quote(value));
    QCOMPARE(db_row_count(rs), 1);
    QCOMPARE(db_read_int(rs, "ID"_ba), id);
    QCOMPARE(db_read_text(rs, g(u"内容")).toHex(), value.toHex());
}

void TestDb::like_keyword_as_typed_data()
{
    QTest::addColumn<QString>("statement"); // selects 产品名称, ends with "like "
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("names");
    const QString yiqi_name = u"select 产品名称 from yiqi where 产品名称 like "_s;
    const QString yiqi_maker = u"select 产品名称 from yiqi where 产家名称 like "_s;
    const QString yiqi_model = u"select 产品名称 from yiqi where 产品型号 like "_s;
    const QString yiqi_param = u"select 产品名称 from yiqi where 产品参数 like "_s;
    QTest::newRow("淺") << yiqi_name << u"淺"_s << QStringList{u"淺色玻璃烧杯"_s};
    QTest::newRow("嘰") << yiqi_maker << u"嘰"_s << QStringList{u"淺色玻璃烧杯"_s};
    QTest::newRow("錦") << yiqi_name << u"錦"_s << QStringList{u"錦綸滤膜"_s};
    QTest::newRow("single quote") << yiqi_maker << u"O'Brien"_s << QStringList{u"錦綸滤膜"_s};
    QTest::newRow("double quote") << yiqi_name << u"\"精密"_s << QStringList{u"电子天平 \"精密型\""_s};
    QTest::newRow("backslash") << yiqi_model << u"4\\B"_s << QStringList{u"电子天平 \"精密型\""_s};
    QTest::newRow("backslash, digit") << yiqi_param << u"45\\0"_s << QStringList{u"錦綸滤膜"_s};
    QTest::newRow("percent inside") << yiqi_name << u"淺%烧杯"_s << QStringList{u"淺色玻璃烧杯"_s};
    QTest::newRow("underscore inside") << yiqi_model << u"QS_250"_s << QStringList{u"淺色玻璃烧杯"_s};
    QTest::newRow("no match") << yiqi_name << u"无此产品"_s << QStringList{};
    QTest::newRow("shiji2 淺") << u"select 产品名称 from shiji2 where 产品名称 like "_s << u"淺"_s
                               << QStringList{u"淺黄色硫化钠"_s};
    QTest::newRow("jksj 錦") << u"select 产品名称 from jksj where 产品名称 like "_s << u"錦"_s
                             << QStringList{u"錦葵色素"_s};
}

void TestDb::like_keyword_as_typed()
{
    QFETCH(QString, statement);
    QFETCH(QString, keyword);
    QFETCH(QStringList, names);
    const QByteArray kw = g(keyword);
    {
        ResultSet rs = query(g(statement) + db_like_contains(kw));
        QCOMPARE(column_texts(rs, g(u"产品名称")), names);
    }
    if (!kw.contains('\\')) {
        // Without a backslash the plain literal of "%", keyword, "%" is the same search.
        ResultSet rs = query(g(statement) + db_quote("%" + kw + "%"));
        QCOMPARE(column_texts(rs, g(u"产品名称")), names);
    }
}

void TestDb::like_wildcards_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::newRow("yiqi 产品型号") << u"yiqi"_s << u"产品型号"_s;
    QTest::newRow("yiqi 产品图片") << u"yiqi"_s << u"产品图片"_s;
    QTest::newRow("shiji2 产品名称") << u"shiji2"_s << u"产品名称"_s;
}

// "%" lists every row, "_" every row whose column is not empty.
void TestDb::like_wildcards()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    const QByteArray from = " from " + g(table);
    const QByteArray col = g(column);
    int all = 0, non_empty = 0;
    {
        ResultSet rs = query("select count(*) as n, sum(" + col + " <> '') as f" + from);
        all = db_read_int(rs, "n"_ba);
        non_empty = db_read_int(rs, "f"_ba);
    }
    QVERIFY(all > 0);
    {
        ResultSet rs = query("select *" + from + " where " + col + " like " + db_like_contains("%"_ba));
        QCOMPARE(db_row_count(rs), all);
    }
    {
        ResultSet rs = query("select *" + from + " where " + col + " like " + db_like_contains("_"_ba));
        QCOMPARE(db_row_count(rs), non_empty);
    }
}

void TestDb::reads_of_missing_null_and_past_end()
{
    ResultSet rs = query(g(u"select 产品编号, 产品参数, 产品价格 from yiqi where 产品名称 = ") +
                         db_quote(g(u"淺色玻璃烧杯")));
    QCOMPARE(db_row_count(rs), 1);
    QVERIFY(db_read_int(rs, g(u"产品编号")) > 0);
    QCOMPARE(db_read_int(rs, g(u"产品价格")), 35);
    // NULL
    QCOMPARE(db_read_text(rs, g(u"产品参数")), QByteArray());
    QCOMPARE(db_read_int(rs, g(u"产品参数")), 0);
    // a name the result lacks, also one that differs only in case
    QCOMPARE(db_read_text(rs, g(u"无此列")), QByteArray());
    QCOMPARE(db_read_int(rs, g(u"无此列")), 0);
    QCOMPARE(db_column(rs, g(u"无此列")).index, -1);
    QVERIFY(db_read_view(rs, db_column(rs, g(u"无此列"))).empty());
    // past the last row nothing is current
    db_next_row(rs);
    QCOMPARE(db_read_int(rs, g(u"产品编号")), 0);
    QCOMPARE(db_read_text(rs, g(u"产品价格")), QByteArray());
    db_next_row(rs);
    QCOMPARE(db_read_int(rs, g(u"产品编号")), 0);
    db_free_result(rs);

    // a lookup that finds no row
    rs = query(g(u"select * from yiqi where 产品编号 = ") + db_quote("-1"_ba));
    QCOMPARE(db_row_count(rs), 0);
    QCOMPARE(db_read_text(rs, g(u"产品网址")), QByteArray());
    QCOMPARE(db_read_int(rs, g(u"产品编号")), 0);
}

void TestDb::read_int_data()
{
    QTest::addColumn<QByteArray>("expression");
    QTest::addColumn<int>("value");
    QTest::newRow("integer column") << "(select max(产品价格) from yiqi)"_ba << 2600;
    QTest::newRow("text") << "'42'"_ba << 42;
    QTest::newRow("leading blanks, sign") << "'  -7'"_ba << -7;
    QTest::newRow("fraction dropped") << "'3.9'"_ba << 3;
    QTest::newRow("negative fraction") << "'-3.9'"_ba << -3;
    QTest::newRow("decimal value") << "cast(12.75 as decimal(6,2))"_ba << 12;
    QTest::newRow("digits then text") << "'12abc'"_ba << 12;
    QTest::newRow("no digits") << "'abc'"_ba << 0;
    QTest::newRow("empty") << "''"_ba << 0;
    QTest::newRow("NULL") << "NULL"_ba << 0;
    QTest::newRow("largest") << "2147483647"_ba << INT_MAX;
    QTest::newRow("smallest") << "-2147483648"_ba << INT_MIN;
    QTest::newRow("too large") << "99999999999"_ba << INT_MAX;
    QTest::newRow("too small") << "-99999999999"_ba << INT_MIN;
}

void TestDb::read_int()
{
    QFETCH(QByteArray, expression);
    QFETCH(int, value);
    ResultSet rs = query("select " + g(QString::fromUtf8(expression)) + " as v");
    QCOMPARE(db_row_count(rs), 1);
    QCOMPARE(db_read_int(rs, "v"_ba), value);
}

// By-name reads resolve per result, in any order, with any QByteArray holding the name.
void TestDb::by_name_reads_follow_each_result()
{
    static const QByteArray a = "a"_ba, b = "b"_ba, c = "c"_ba;
    {
        ResultSet rs = query("select 1 as a, 10 as b union all select 2, 20 union all select 3, 30");
        QCOMPARE(db_read_int(rs, a), 1);
        QCOMPARE(db_read_int(rs, b), 10);
        db_next_row(rs);
        QCOMPARE(db_read_int(rs, b), 20); // other order
        QCOMPARE(db_read_int(rs, a), 2);
        QCOMPARE(db_read_int(rs, c), 0); // missing, between present ones
        QCOMPARE(db_read_int(rs, a), 2);
        db_next_row(rs);
        QCOMPARE(db_read_int(rs, QByteArray("b", 1)), 30); // another object, same name
        QCOMPARE(db_read_int(rs, "A"_ba), 0);              // names are exact
        QCOMPARE(db_read_int(rs, a), 3);
    }
    {
        ResultSet rs = query("select 5 as c, 6 as a");
        QCOMPARE(db_read_int(rs, a), 6);
        QCOMPARE(db_read_int(rs, b), 0);
        QCOMPARE(db_read_int(rs, c), 5);
        const DbColumn col = db_column(rs, c);
        QCOMPARE(col.index, 0);
        QCOMPARE(db_read_int(rs, col), 5);
        QCOMPARE(db_read_text(rs, col), "5"_ba);
        QCOMPARE(db_read_view(rs, col), std::string_view("5"));
    }
}

void TestDb::failed_statement_data()
{
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<bool>("on_worker");
    const QList<QPair<const char*, QByteArray>> statements{
        {"syntax", "selec 1 as v"_ba},
        {"missing table", "select * from no_such_table"_ba},
        {"missing column", g(u"select 无此列 as v from yiqi")},
        {"cut short", g(u"select * from yiqi where 产品名称 = ")},
    };
    for (const auto& [name, sql] : statements) {
        QTest::addRow("%s", name) << sql << false;
        QTest::addRow("%s, worker", name) << sql << true;
    }
}

// A failed statement gives an empty ResultSet and gives the lock back.
void TestDb::failed_statement()
{
    QFETCH(QByteArray, statement);
    QFETCH(bool, on_worker);
    struct Seen
    {
        bool executed = true;
        qint64 rows = -1;
        QByteArray text = "unread"_ba;
        int value = -1;
        int next = 0;
    } seen;
    auto run = [&] {
        DbStatement st = db_execute(statement);
        seen.executed = bool(st);
        ResultSet rs = db_fetch_result(std::move(st));
        seen.rows = db_row_count(rs);
        seen.text = db_read_text(rs, "v"_ba);
        seen.value = db_read_int(rs, "v"_ba);
        db_next_row(rs);
        db_free_result(rs);
        db_free_result(rs);
        ResultSet next = query("select 8 as v");
        seen.next = db_read_int(next, "v"_ba);
    };
    if (on_worker)
        std::thread(run).join();
    else
        run();
    QVERIFY(!seen.executed);
    QCOMPARE(seen.rows, 0);
    QCOMPARE(seen.text, QByteArray());
    QCOMPARE(seen.value, 0);
    QCOMPARE(seen.next, 8);
}

void TestDb::statement_lifecycle()
{
    // Executed without fetching: the next statement still runs.
    QVERIFY(db_execute("select 1 as v"));
    {
        ResultSet rs = query("select 2 as v");
        QCOMPARE(db_read_int(rs, "v"_ba), 2);
    }
    // A statement without rows.
    DbStatement update = db_execute(g(u"update yiqi set 产品价格 = 产品价格 where 产品编号 < 0"));
    QVERIFY(update);
    {
        ResultSet rs = db_fetch_result(std::move(update));
        QCOMPARE(db_row_count(rs), 0);
    }
    // The second free of a ResultSet does nothing, also not to the lock a later one holds.
    ResultSet first = query("select 3 as v");
    db_free_result(first);
    ResultSet second = query("select 4 as v");
    db_free_result(first);
    DbStatement fifth = db_execute("select 5 as v");
    QVERIFY(!fifth); // the lock is still this thread's, for `second`
    {
        ResultSet refused = db_fetch_result(std::move(fifth));
    }
    QCOMPARE(db_read_int(second, "v"_ba), 4);
    // A moved ResultSet keeps the lock; the moved-from one frees nothing.
    ResultSet moved = std::move(second);
    db_free_result(second);
    DbStatement sixth = db_execute("select 6 as v");
    QVERIFY(!sixth);
    {
        ResultSet refused = db_fetch_result(std::move(sixth));
    }
    QCOMPARE(db_read_int(moved, "v"_ba), 4);
    db_free_result(moved);
    // Going out of scope frees as db_free_result does.
    {
        ResultSet scoped = query("select 7 as v");
        QCOMPARE(db_read_int(scoped, "v"_ba), 7);
    }
    ResultSet last = query("select 9 as v");
    QCOMPARE(db_read_int(last, "v"_ba), 9);
}

// A statement whose result is never fetched gives the lock back when it ends: a worker that
// forgot its result keeps no other thread waiting, and the connection carries the next statement.
void TestDb::unfetched_statement_gives_the_lock_back()
{
    std::atomic<bool> dropped{false}, other_done{false}, may_end{false};
    std::thread forgetful([&] {
        {
            const DbStatement forgotten = db_execute("select 1 as v");
        }
        dropped = true;
        wait_plainly([&] { return may_end.load(); });
    });
    QVERIFY(wait_plainly([&] { return dropped.load(); }));
    int other_value = 0;
    std::thread other([&] {
        ResultSet rs = query("select 2 as v");
        other_value = db_read_int(rs, "v"_ba);
        other_done = true;
    });
    const bool done_while_forgetful_runs = wait_plainly([&] { return other_done.load(); });
    may_end = true;
    forgetful.join();
    other.join();
    QVERIFY(done_while_forgetful_runs);
    QCOMPARE(other_value, 2);
}

void TestDb::add_record()
{
    const QByteArray name = g(u"客户姓名"), kind = g(u"类型"), title = g(u"标题"), content = g(u"内容"),
                     date = g(u"日期");
    const QByteArray text = g(u"内容 'x' \\ 淺嘰錦 \"y\"\r\n");
    QVERIFY(db_add_record("bug"_ba, {{name, g(u"张三")},
                                     {kind, g(u"软件BUG")},
                                     {title, "add record"_ba},
                                     {content, text},
                                     {date, "2026-01-02"_ba}}));
    {
        ResultSet rs = query("select * from bug where " + title + " = 'add record'");
        QCOMPARE(db_row_count(rs), 1);
        QCOMPARE(db_read_text(rs, name), g(u"张三"));
        QCOMPARE(db_read_text(rs, kind), g(u"软件BUG"));
        QCOMPARE(db_read_text(rs, content), text);
        QCOMPARE(db_read_text(rs, date), "2026-01-02"_ba);
    }
    // Only the given columns receive values.
    QVERIFY(db_add_record("bug"_ba, {{title, "only title"_ba}}));
    {
        ResultSet rs = query("select " + name + ", " + name + " is null as unset from bug where " + title +
                             " = 'only title'");
        QCOMPARE(db_row_count(rs), 1);
        QCOMPARE(db_read_int(rs, "unset"_ba), 1);
        QCOMPARE(db_read_text(rs, name), QByteArray());
    }
    // Failures give false and leave the lock free.
    QVERIFY(!db_add_record("no_such_table"_ba, {{title, "x"_ba}}));
    QVERIFY(!db_add_record("bug"_ba, {{g(u"无此列"), "x"_ba}}));
    QVERIFY(!db_add_record("bug"_ba, {}));
    ResultSet rs = query("select count(*) as n from bug where " + title + " = 'x'");
    QCOMPARE(db_row_count(rs), 1);
    QCOMPARE(db_read_int(rs, "n"_ba), 0);
}

// db_lock is not recursive: while this thread holds a ResultSet, its next statement is refused at
// once (it would otherwise wait for itself).
void TestDb::holding_thread_cannot_start_a_second_statement()
{
    ResultSet rs = query("select 1 as v");
    DbStatement second = db_execute("select 2 as v");
    QVERIFY(!second);
    {
        ResultSet refused = db_fetch_result(std::move(second));
        QCOMPARE(db_row_count(refused), 0);
    }
    QVERIFY(!db_add_record("bug"_ba, {{g(u"标题"), "refused"_ba}}));
    QCOMPARE(db_read_int(rs, "v"_ba), 1);
    db_free_result(rs);
    ResultSet after = query("select count(*) as n from bug where " + g(u"标题") + " = 'refused'");
    QCOMPARE(db_read_int(after, "n"_ba), 0);
}

// While a worker holds the lock and writes into the window, the window thread's wait for the lock
// applies those writes; it gets the lock once the worker has freed its ResultSet.
void TestDb::window_thread_serves_events_while_waiting()
{
    std::atomic<bool> holding{false}, applied{false}, freeing{false};
    bool applied_while_held = false;
    int worker_rows = 0;
    std::thread worker([&] {
        ResultSet rs = query("select * from yiqi");
        holding = true;
        post_to_window_thread([&] { applied = true; });
        wait_plainly([&] { return applied.load(); });
        applied_while_held = applied;
        worker_rows = int(db_row_count(rs));
        freeing = true;
        db_free_result(rs);
    });
    QVERIFY(wait_plainly([&] { return holding.load(); }));
    DbStatement statement = db_execute("select 2 as v");
    const bool executed = bool(statement);
    const bool worker_was_done = freeing;
    ResultSet rs = db_fetch_result(std::move(statement));
    worker.join();
    QVERIFY(applied_while_held);
    QVERIFY(worker_rows > 0);
    QVERIFY(executed);
    QVERIFY(worker_was_done);
    QCOMPARE(db_read_int(rs, "v"_ba), 2);
}

// Workers and the window thread share the one connection: one statement at a time, each reads its
// own result, and the workers' writes reach the window thread meanwhile.
void TestDb::statements_of_many_threads_do_not_interleave()
{
    constexpr int workers = 4, rounds = 150, window_rounds = 60;
    std::atomic<int> holders{0}, max_holders{0}, wrong{0}, posted{0};
    int applied = 0;
    auto one_statement = [&](int key) {
        ResultSet rs = query("select " + QByteArray::number(key) + " as k, " + g(u"产品名称") + " from yiqi");
        const int now = ++holders;
        int seen = max_holders;
        while (now > seen && !max_holders.compare_exchange_weak(seen, now)) {
        }
        if (db_read_int(rs, "k"_ba) != key || db_row_count(rs) < 3)
            ++wrong;
        for (qint64 i = 0, n = db_row_count(rs); i < n; ++i) {
            if (db_read_text(rs, g(u"产品名称")).isEmpty())
                ++wrong;
            db_next_row(rs);
        }
        --holders;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                one_statement(t * 100000 + i);
                ++posted;
                post_to_window_thread([&] { ++applied; });
            }
        });
    }
    for (int i = 0; i < window_rounds; ++i)
        one_statement(900000 + i);
    for (auto& t : threads)
        t.join();
    wait_processing_events([&] { return applied == posted; });
    QCOMPARE(wrong.load(), 0);
    QCOMPARE(max_holders.load(), 1);
    QCOMPARE(applied, workers * rounds);
}

QTEST_GUILESS_MAIN(TestDb)
#include "tst_db.moc"
