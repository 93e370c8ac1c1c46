// The catalogue connection when its server goes away: a throwaway server of this test's own is
// stopped after the connection was opened. Also the escaping used before any connection exists.
#include "db.h"
#include "gbk.h"
#include "own_mariadb.h"
#include "test_support.h"

#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;

namespace {
QByteArray g(QStringView text)
{
    return unicode_to_gbk(text.toString());
}

ResultSet query(const QByteArray& statement)
{
    return db_fetch_result(db_execute(statement));
}

// What a statement gives on the connection: whether it ran, its row count and a read.
struct Outcome
{
    bool executed = true;
    qint64 rows = -1;
    QByteArray text = "unread"_ba;
    int value = -1;
    bool added = true;
};

Outcome try_statements()
{
    Outcome o;
    DbStatement statement = db_execute(g(u"select 产品名称, 产品编号 from yiqi"));
    o.executed = bool(statement);
    ResultSet rs = db_fetch_result(std::move(statement));
    o.rows = db_row_count(rs);
    o.text = db_read_text(rs, g(u"产品名称"));
    o.value = db_read_int(rs, g(u"产品编号"));
    db_next_row(rs);
    db_free_result(rs);
    o.added = db_add_record("bug"_ba, {{g(u"标题"), "after the server went away"_ba}});
    return o;
}
} // namespace

class TestDbServerLost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void quote_without_connection_matches_client();
    void server_stopped_gives_empty_results();

private:
    bool start_server() { return server_.start({u"catalogue_schema.sql"_s, u"rows_base.sql"_s}); }

    testsupport::OwnMariaDb server_;
};

void TestDbServerLost::initTestCase()
{
    QVERIFY(server_.valid());
    QVERIFY(start_server());
}

void TestDbServerLost::cleanupTestCase()
{
    server_.stop();
}

// Before the connection exists db_quote escapes by the same rules as the client does in GBK.
void TestDbServerLost::quote_without_connection_matches_client()
{
    const QList<QByteArray> values{
        "it's"_ba,         "back\\slash"_ba,     "\"quoted\""_ba,           QByteArray("nul\0", 4),
        "\r\n\x1A"_ba,     g(u"淺嘰錦") + "'\\", QByteArray("\xBF\x27", 2), QByteArray("\xBF\\'", 3),
        "abc\xBF"_ba,
        "\x81\x30\x81"_ba, // lead bytes before a byte that is no trail byte, and at the end
        "\xFF\xFE\x40"_ba, QByteArray(),
    };
    QVERIFY(!db_is_open());
    QList<QByteArray> offline;
    for (const QByteArray& v : values)
        offline << db_quote(v);

    const testsupport::TestDb db = testsupport::test_db();
    QVERIFY(db_open(db.host, db.user, db.password, "qtlw"_ba, server_.port()));
    for (qsizetype i = 0; i < values.size(); ++i)
        QCOMPARE(offline[i].toHex(), db_quote(values[i]).toHex());
}

// Once the server is gone every statement fails: empty results, no record added, no crash, on the
// window thread and on a worker alike. The connection is never reopened, not even when a server
// listens at the address again.
void TestDbServerLost::server_stopped_gives_empty_results()
{
    QVERIFY(db_is_open());
    const Outcome before = try_statements();
    QVERIFY(before.executed);
    QVERIFY(before.rows > 0);
    QVERIFY(!before.text.isEmpty());
    QVERIFY(before.added);

    QVERIFY(server_.stop());

    auto check_gone = [](const Outcome& o) {
        QVERIFY(!o.executed);
        QCOMPARE(o.rows, 0);
        QCOMPARE(o.text, QByteArray());
        QCOMPARE(o.value, 0);
        QVERIFY(!o.added);
    };
    check_gone(try_statements());
    Outcome on_worker;
    std::thread([&] { on_worker = try_statements(); }).join();
    check_gone(on_worker);
    check_gone(try_statements());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(db_quote("it's"_ba), "'it\\'s'"_ba);

    QVERIFY(start_server());
    const testsupport::TestDb db = testsupport::test_db();
    QVERIFY(
        db_open(db.host, db.user, db.password, "qtlw"_ba, server_.port())); // already open: nothing is done
    check_gone(try_statements());
    {
        ResultSet rs = query("select 1 as v");
        QCOMPARE(db_row_count(rs), 0);
    }
}

QTEST_GUILESS_MAIN(TestDbServerLost)
#include "tst_db_server_lost.moc"
