#pragma once
// A throwaway MariaDB for the benchmarks (scripts/mariadb-server), and small helpers they share.
#include "bench_stats.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <mysql.h>

// A throwaway catalogue server for one benchmark run: started in a folder of its own, loaded with
// `sql_files`, with the program's connection opened on it and `statements` (the benchmark's tables
// filled) run through that connection. Stopped when the object goes, and by a watchdog if the run
// takes longer than ten minutes.
class BenchCatalogue
{
public:
    // `name` names the benchmark in messages. ok() tells whether the server runs, is connected and
    // took every statement.
    BenchCatalogue(const char* name, const QStringList& sql_files = {},
                   const QList<QByteArray>& statements = {});
    ~BenchCatalogue();
    BenchCatalogue(const BenchCatalogue&) = delete;
    BenchCatalogue& operator=(const BenchCatalogue&) = delete;

    bool ok() const { return ok_; }
    int port() const { return port_; }
    static QByteArray host() { return QByteArrayLiteral("127.0.0.1"); }
    static QByteArray user() { return QByteArrayLiteral("yhtest"); }
    static QByteArray password() { return QByteArrayLiteral("yhtest-pw"); }
    static QByteArray database() { return QByteArrayLiteral("qtlw"); }

private:
    QTemporaryDir dir_;
    int port_ = 0;
    bool ok_ = false;
};

// A connection of the bare C client to the server, as the program's is made (TCP, character set
// gbk), for the side of a benchmark that reads without the program's layer. Null, with a message,
// when it cannot be made.
MYSQL* bare_connect(const BenchCatalogue& server);

// One timed read of a result, with a tally of what was read (rows, text bytes, the sum of the
// integers) so that two sides provably read the same cells.
struct ResultRead
{
    double ms = 0;
    qint64 rows = 0;
    qint64 bytes = 0;
    qint64 ints = 0;
};

// The bare client's read of `statement` on `m`: the query run, its result stored, every row read by
// `read_rows(result, tally)`, the result freed; all of it timed. Nothing read when the query fails.
template <typename ReadRows> ResultRead bare_read(MYSQL* m, const QByteArray& statement, ReadRows read_rows)
{
    ResultRead r;
    const auto t0 = std::chrono::steady_clock::now();
    if (mysql_real_query(m, statement.constData(), static_cast<unsigned long>(statement.size())) != 0)
        return r;
    MYSQL_RES* res = mysql_store_result(m);
    if (!res)
        return r;
    r.rows = qint64(mysql_num_rows(res));
    read_rows(res, r);
    mysql_free_result(res);
    r.ms = ms_since(t0);
    return r;
}

// A loopback port that was free a moment ago.
int free_port();

// UTF-8 source text as GBK bytes.
QByteArray g(const char* utf8);
