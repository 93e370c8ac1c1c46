// The code that threads share without the window thread's events: the catalogue's names made on
// first use, the GBK conversions, the connection and db_lock, the cookie store, and web requests
// with their workers, each driven from many plain threads at once. Built under ThreadSanitizer by
// scripts/test-tsan, where any race fails the run; in the ordinary build the same cases check the
// results. The test starts no process: ThreadSanitizer stops reporting in a process that forked
// while it had threads (QProcess does), so the database of the test is made over a connection of
// its own on the loopback test server.
#include "fault_support.h"

#include "catalogue_names.h"
#include "cookie_store.h"
#include "db.h"
#include "gbk.h"
#include "web_request.h"
#include "web_request_worker.h"

#include "test_support.h"

#include <QFile>
#include <QTest>

#include <mysql.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace faulttest;
using namespace Qt::StringLiterals;

namespace {
// Runs `fn(i)` on `n` threads that start together, and waits for them.
void on_threads(int n, const std::function<void(int)>& fn)
{
    std::atomic<int> waiting{n};
    std::vector<std::thread> threads;
    threads.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            fn(i);
        });
    for (std::thread& t : threads)
        t.join();
}

// A database of the test's own on the test server, made over a client connection beside the
// program's: the catalogue schema and nine documents.
bool make_database(const testsupport::TestDb& db)
{
    QFile schema(testsupport::source_dir() + u"/tests/fixtures/catalogue_schema.sql"_s);
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    MYSQL* m = mysql_init(nullptr);
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_options(m, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    bool ok = mysql_real_connect(m, db.host.constData(), db.user.constData(), db.password.constData(),
                                 nullptr, unsigned(db.port), nullptr, CLIENT_MULTI_STATEMENTS);
    QByteArray sql = "DROP DATABASE IF EXISTS " + db.database + "; CREATE DATABASE " + db.database +
                     " DEFAULT CHARACTER SET gbk; USE " + db.database + ";\n" + schema.readAll() +
                     "\nINSERT INTO msds (文档名称, 链接) VALUES ('a', ''), ('b', ''), ('c', ''), ('d', ''), "
                     "('e', ''), ('f', ''), ('g', ''), ('h', ''), ('i', '');";
    if (ok)
        ok = mysql_real_query(m, sql.constData(), static_cast<unsigned long>(sql.size())) == 0;
    while (ok) {
        if (MYSQL_RES* r = mysql_store_result(m))
            mysql_free_result(r);
        const int next = mysql_next_result(m);
        if (next != 0) {
            ok = next == -1;
            break;
        }
    }
    if (!ok)
        qWarning("making the database failed: %s", mysql_error(m));
    mysql_close(m);
    return ok;
}
} // namespace

class TestThreads : public QObject
{
    Q_OBJECT
    std::unique_ptr<RawHttpServer> http_;

private Q_SLOTS:
    // Before anything else: the names are made here for the first time.
    void catalogue_names_made_once_from_many_threads()
    {
        std::vector<const CatalogueNames*> seen(8, nullptr);
        std::vector<QByteArray> names(8);
        on_threads(8, [&](int i) {
            seen[size_t(i)] = &catalogue_names();
            names[size_t(i)] = catalogue_names().msds.doc_name;
        });
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(seen[size_t(i)], &catalogue_names());
            QCOMPARE(names[size_t(i)], unicode_to_gbk(u"文档名称"_s));
        }
    }

    void gbk_conversions_from_many_threads()
    {
        const QString text = u"錦綸滤膜 淺色 0x5C\\ 'quoted' 嘰"_s;
        const QByteArray gbk = unicode_to_gbk(text);
        const QString emoji = u"试剂 \U0001F9EA"_s;
        std::atomic<int> wrong{0};
        on_threads(8, [&](int) {
            for (int k = 0; k < 500; ++k) {
                const std::optional<QByteArray> strict = unicode_to_gbk_strict(text);
                if (!strict || *strict != gbk || gbk_to_unicode(*strict) != text)
                    ++wrong;
                if (unicode_to_gbk_strict(emoji))
                    ++wrong;
                if (gbk_to_unicode(std::string_view(gbk.constData(), size_t(gbk.size()))) != text)
                    ++wrong;
            }
        });
        QCOMPARE(wrong.load(), 0);
    }

    void initTestCase()
    {
        testsupport::TestDb db = testsupport::test_db();
        db.database = "qtlw_threads";
        QVERIFY(make_database(db));
        QVERIFY(db_open(db.host, db.user, db.password, db.database, db.port));
        // Answers name their path; /cookie/N sets a cookie, /stall never answers.
        http_ = std::make_unique<RawHttpServer>([](const QByteArray& path) {
            RawHttpServer::Reply r;
            r.body = "answer to " + path;
            if (path.startsWith("/cookie/"))
                r.headers = "Set-Cookie: c" + path.mid(8) + "=v" + path.mid(8) + "; path=/\r\n";
            if (path == "/stall")
                r.act = RawHttpServer::Act::Stall;
            if (path == "/cut")
                r.act = RawHttpServer::Act::ResetMidBody;
            return r;
        });
        QVERIFY(http_->listening());
    }

    void cleanupTestCase()
    {
        if (http_)
            http_->release_stalled(true);
    }

    // Statements of many threads on the one connection: each runs alone and reads its own result;
    // a thread that still holds a result is refused its next statement; records are added between.
    void statements_from_many_threads()
    {
        const QByteArray title = unicode_to_gbk(u"标题"_s);
        std::atomic<int> wrong{0}, refused{0};
        on_threads(6, [&](int t) {
            for (int k = 0; k < 40; ++k) {
                if (t == 5) {
                    if (!db_add_record("bug", {{title, "from thread " + QByteArray::number(k)}}))
                        ++wrong;
                    continue;
                }
                const QByteArray mine = "T" + QByteArray::number(t) + "-" + QByteArray::number(k);
                ResultSet rs = db_fetch_result(
                    db_execute("select " + db_quote(mine) + " as v, ID from msds order by ID"));
                const qint64 n = db_row_count(rs);
                for (qint64 i = 0; i < n; ++i) {
                    if (db_read_text(rs, "v") != mine)
                        ++wrong;
                    db_next_row(rs);
                }
                if (n != 9)
                    ++wrong;
                if (k % 10 == 0) {
                    // Not recursive: refused while this thread holds `rs`.
                    DbStatement again = db_execute("select 1");
                    if (!again)
                        ++refused;
                    ResultSet none = db_fetch_result(std::move(again));
                    if (db_row_count(none) != 0)
                        ++wrong;
                }
                db_free_result(rs);
            }
        });
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(refused.load(), 5 * 4);
        ResultSet rs = db_fetch_result(db_execute("select count(*) as n from bug"));
        QCOMPARE(db_read_int(rs, "n"), 40);
        db_free_result(rs);
    }

    // Writers and readers of the cookie store at once; in the end every cookie is there.
    void cookie_store_from_many_threads()
    {
        cookie_store_clear();
        std::atomic<int> wrong{0};
        on_threads(8, [&](int t) {
            const QByteArray host = "h" + QByteArray::number(t % 4) + ".test";
            for (int k = 0; k < 200; ++k) {
                if (t < 4) {
                    cookie_store_set("http://" + host, "n" + QByteArray::number(k % 20),
                                     QByteArray::number(k) + "; path=/");
                    store_response_cookies(
                        "HTTP/1.1 200 OK\r\nSet-Cookie: s" + QByteArray::number(k % 5) + "=1\r\n\r\n", host);
                } else if (cookie_store_header(host, "/x").contains('\r')) {
                    ++wrong;
                }
            }
        });
        QCOMPARE(wrong.load(), 0);
        for (int h = 0; h < 4; ++h) {
            const QByteArray header = cookie_store_header("h" + QByteArray::number(h) + ".test", "/");
            for (int n = 0; n < 20; ++n)
                QVERIFY(header.contains("n" + QByteArray::number(n) + "="));
            QVERIFY(header.contains("s4=1"));
        }
        cookie_store_clear();
    }

    // Requests of many threads: one at a time through the module, each with its own answer; the
    // cookies that answers set go out with later requests of other threads; a stalled request
    // times out and its worker is stopped; a body cut off is no body.
    void web_requests_from_many_threads()
    {
        cookie_store_clear();
        std::atomic<int> wrong{0};
        on_threads(6, [&](int t) {
            for (int k = 0; k < 8; ++k) {
                if (t == 5 && k == 0) {
                    if (!web_request(http_->base() + "/stall", {}, {}, {}, {}, {}, {}, 1).isEmpty())
                        ++wrong;
                    continue;
                }
                if (t == 4 && k == 0) {
                    if (!web_request(http_->base() + "/cut").isEmpty())
                        ++wrong;
                    continue;
                }
                const QByteArray path = (k % 2 ? "/cookie/" : "/plain/") + QByteArray::number(t * 10 + k);
                if (web_request(http_->base() + path) != "answer to " + path)
                    ++wrong;
            }
        });
        QCOMPARE(wrong.load(), 0);
        // The cookies came back with the later requests.
        QVERIFY(cookie_store_header("127.0.0.1", "/").contains("c1=v1"));
        http_->release_stalled(true);
        cookie_store_clear();
    }
};

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_threads.moc"
