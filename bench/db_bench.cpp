// Fetching a large result through the catalogue connection against the bare MariaDB C client.
//
// Starts a throwaway server of its own (scripts/mariadb-server), fills a table shaped like the
// instrument table with 200,000 GBK rows, then, several times in turn:
//   layer: db_execute, db_fetch_result, every column of every row read by name (db_read_text /
//          db_read_int), db_next_row, db_free_result;
//   bare:  mysql_real_query, mysql_store_result, every cell of every row read from MYSQL_ROW
//          (texts copied into a QByteArray as the layer returns them, integers with strtol).
// Prints the times and the ratio layer / bare. The server is stopped at the end, and by a watchdog
// if the run takes too long.
//
//   db_bench [repetitions] [rows]        (measure a Release build: at -O0 the layer's inline reads
//                                          are not inlined and its ratio is overstated)
#include "bench_server.h"
#include "bench_stats.h"
#include "db.h"
#include "gbk.h"

#include <QByteArray>
#include <QCoreApplication>

#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
struct Column
{
    QByteArray name;
    bool integer = false;
};

// Every cell of the result read through the layer, each by its column's name: `resolve(rs, name)`
// gives what the reads take, the name itself (the result's own lookup) or the DbColumn it finds.
template <typename Resolve>
ResultRead via_layer(const QByteArray& statement, const std::vector<Column>& columns, Resolve resolve)
{
    ResultRead r;
    const auto t0 = std::chrono::steady_clock::now();
    ResultSet rs = db_fetch_result(db_execute(statement));
    r.rows = db_row_count(rs);
    for (qint64 i = 0; i < r.rows; ++i) {
        for (const Column& c : columns) {
            decltype(auto) column = resolve(rs, c.name);
            if (c.integer)
                r.ints += db_read_int(rs, column);
            else
                r.bytes += db_read_text(rs, column).size();
        }
        db_next_row(rs);
    }
    db_free_result(rs);
    r.ms = ms_since(t0);
    return r;
}

// By name, through the result's lookup.
ResultRead via_layer(const QByteArray& statement, const std::vector<Column>& columns)
{
    return via_layer(statement, columns,
                     [](const ResultSet&, const QByteArray& name) -> const QByteArray& { return name; });
}

// The same through the layer, but each name resolved by scanning the result's names for every cell
// (what a by-name read costs without a per-result lookup).
ResultRead via_layer_scanning(const QByteArray& statement, const std::vector<Column>& columns)
{
    return via_layer(statement, columns,
                     [](const ResultSet& rs, const QByteArray& name) { return db_column(rs, name); });
}

ResultRead via_bare(MYSQL* m, const QByteArray& statement, const std::vector<Column>& columns)
{
    return bare_read(m, statement, [&](MYSQL_RES* res, ResultRead& r) {
        // The bare client reads by position; the positions are known from the statement's column
        // list.
        const unsigned int n = mysql_num_fields(res);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const unsigned long* len = mysql_fetch_lengths(res);
            for (unsigned int i = 0; i < n; ++i) {
                if (columns[i].integer)
                    r.ints += row[i] ? std::strtol(row[i], nullptr, 10) : 0;
                else
                    r.bytes += QByteArray(row[i], qsizetype(row[i] ? len[i] : 0)).size();
            }
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    note_unoptimised_build(" for the ratio");
    const int repetitions = count_argument(argc, argv, 1, 7);
    const int rows = count_argument(argc, argv, 2, 200000);

    // The table: the instrument table's columns, GBK texts of realistic length.
    const std::vector<Column> columns{
        {g("产品编号"), true},  {g("产品名称"), false}, {g("产品型号"), false},
        {g("产家名称"), false}, {g("产品规格"), false}, {g("产品参数"), false},
        {g("产品价格"), true},  {g("产品网址"), false}, {g("产品图片"), false},
    };
    const QByteArray create =
        g("create table yiqi (产品编号 int not null primary key, 产品名称 varchar(255) not null, "
          "产品型号 varchar(255) not null, 产家名称 varchar(255) not null, 产品规格 varchar(255) not null, "
          "产品参数 text, 产品价格 int not null, 产品网址 varchar(512) not null, 产品图片 varchar(512) not "
          "null) "
          "engine=InnoDB default charset=gbk");
    const QByteArray fill =
        g("insert into yiqi select seq, concat('数字显示恒温水浴锅 淺色型 第', seq, '号'), concat('HH-S', "
          "seq % 97), "
          "concat('上海錦屏仪器仪表有限公司 ', seq % 13), concat(seq % 500, 'ml×', seq % 7, '孔'), "
          "concat('控温范围：室温+5～100℃，温度波动：±0.5℃，功率：', seq % 3000, 'W，电源：220V 50Hz'), "
          "seq % 9000, concat('http://catalogue.invalid/yiqi/', seq, '.html'), "
          "concat('http://catalogue.invalid/yiqi/', seq, '.jpg') from seq_1_to_") +
        QByteArray::number(rows);
    BenchCatalogue server("db_bench", {}, {create, fill});
    if (!server.ok())
        return 1;
    MYSQL* bare = bare_connect(server);
    if (!bare)
        return 1;

    QByteArray statement = "select ";
    for (size_t i = 0; i < columns.size(); ++i)
        statement += (i ? ", " : "") + columns[i].name;
    statement += " from yiqi";

    // One untimed pass each, so that both find the table in the server's buffer pool.
    const ResultRead warm_layer = via_layer(statement, columns);
    const ResultRead warm_bare = via_bare(bare, statement, columns);
    if (warm_layer.rows != rows || warm_layer.rows != warm_bare.rows || warm_layer.bytes != warm_bare.bytes ||
        warm_layer.ints != warm_bare.ints) {
        std::fprintf(stderr, "the two reads differ: %lld/%lld rows, %lld/%lld bytes\n",
                     (long long)warm_layer.rows, (long long)warm_bare.rows, (long long)warm_layer.bytes,
                     (long long)warm_bare.bytes);
        return 1;
    }

    // The order alternates from run to run, so that neither side always runs second.
    std::vector<double> layer_ms, bare_ms, scanning_ms;
    for (int r = 0; r < repetitions; ++r) {
        if (r % 2) {
            bare_ms.push_back(via_bare(bare, statement, columns).ms);
            layer_ms.push_back(via_layer(statement, columns).ms);
        } else {
            layer_ms.push_back(via_layer(statement, columns).ms);
            bare_ms.push_back(via_bare(bare, statement, columns).ms);
        }
        scanning_ms.push_back(via_layer_scanning(statement, columns).ms);
        std::printf("run %d: layer %.1f ms, bare client %.1f ms, layer scanning names %.1f ms\n", r + 1,
                    layer_ms.back(), bare_ms.back(), scanning_ms.back());
    }
    mysql_close(bare);

    const double layer = median(layer_ms), base = median(bare_ms), scanning = median(scanning_ms);
    const double best_layer = *std::min_element(layer_ms.begin(), layer_ms.end());
    const double best_base = *std::min_element(bare_ms.begin(), bare_ms.end());
    const double best_scanning = *std::min_element(scanning_ms.begin(), scanning_ms.end());
    std::printf("%d rows x %zu columns, every cell read (%lld text bytes); %d runs, median (best):\n", rows,
                columns.size(), (long long)warm_layer.bytes, repetitions);
    std::printf("  bare C client:                  %7.1f ms (%7.1f)\n", base, best_base);
    std::printf("  through the layer, by name:     %7.1f ms (%7.1f)   ratio %.2f (%.2f), goal <= 1.20\n",
                layer, best_layer, layer / base, best_layer / best_base);
    std::printf("  same, names scanned every cell: %7.1f ms (%7.1f)   ratio %.2f (%.2f)\n", scanning,
                best_scanning, scanning / base, best_scanning / best_base);
    return 0;
}
