// A search of the MSDS window whose statement returns 1,000,000 rows, against the bare MariaDB C
// client fetching and reading the same rows, side by side in one run.
//
// Starts a throwaway server of its own (scripts/mariadb-server with the catalogue schema), fills
// table msds with GBK rows, then in runs that alternate which side goes first:
//   window: from the search start (the 查找 handler) until the status line shows the final count,
//           the list filled through the query frame's worker, the window shown (offscreen);
//   bare:   mysql_real_query, mysql_store_result, every row's ID (strtol) and 文档名称 read.
// Prints the times, their ratio, the longest stall of the window thread's event loop while the
// list fills (a 1 ms timer's longest gap) beside one frame at 60 Hz, for the first fill of the
// run and for the timed ones, and the memory of the filled list. The window side uses threads
// besides the window thread (the search worker; the list's memory helpers): its CPU time, all
// threads, is printed beside its wall time. Run it offscreen (the default) and under Xvfb with
// QT_QPA_PLATFORM=xcb.
//
//   msds_search_bench [repetitions] [rows]
#include "bench_server.h"
#include "bench_stats.h"
#include "db.h"
#include "gbk.h"
#include "list_view.h"
#include "msds_window.h"
#include "query_frame.h"
#include "query_windows.h"
#include "window_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <mysql.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// One frame at 60 Hz.
constexpr double frame_ms = 1000.0 / 60.0;

// CPU time of the process so far, all threads.
double cpu_ms()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
            double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0);
}

qint64 resident_bytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

ResultRead via_bare(MYSQL* m, const QByteArray& statement)
{
    return bare_read(m, statement, [](MYSQL_RES* res, ResultRead& r) {
        // Columns resolved by name once, as the window does.
        int id_col = -1, name_col = -1;
        const MYSQL_FIELD* fields = mysql_fetch_fields(res);
        const QByteArray name_column = g("文档名称");
        for (unsigned int i = 0; i < mysql_num_fields(res); ++i) {
            const QByteArray n(fields[i].name, qsizetype(fields[i].name_length));
            if (n == "ID")
                id_col = int(i);
            else if (n == name_column)
                name_col = int(i);
        }
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const unsigned long* len = mysql_fetch_lengths(res);
            r.ints += row[id_col] ? std::strtol(row[id_col], nullptr, 10) : 0;
            r.bytes += QByteArray(row[name_col], qsizetype(row[name_col] ? len[name_col] : 0)).size();
        }
    });
}

struct WindowRun
{
    double ms = 0;
    double cpu_ms = 0;
    double longest_stall_ms = 0;
    int rows = 0;
    qint64 list_bytes = 0;
    qint64 resident_growth = 0;
};

WindowRun via_window(MsdsQueryWindow* w, const QString& keyword)
{
    WindowRun r;
    // The window's controls, found by the names its form gives them.
    ListView* list = w->findChild<ListView*>(QStringLiteral("超级列表框_MSDS显示"));
    QLabel* status = w->findChild<QLabel*>(QStringLiteral("标签7"));
    QAbstractButton* search = w->findChild<QAbstractButton*>(QStringLiteral("按钮_名称查找"));
    const QString done_prefix = QStringLiteral(" 查找完毕！");
    w->findChild<QLineEdit*>(QStringLiteral("编辑框_文档名称"))->setText(keyword);
    QApplication::processEvents();
    const qint64 resident_before = resident_bytes();

    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    Clock::time_point last = Clock::now();
    Clock::time_point t0;
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        r.longest_stall_ms =
            std::max(r.longest_stall_ms, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (msds_state.ready.load() == 1 && status->text().startsWith(done_prefix)) {
            r.ms = ms_since(t0);
            loop.quit();
        }
    });
    probe.start();
    last = t0 = Clock::now();
    const double cpu0 = cpu_ms();
    search->click();
    loop.exec();
    r.cpu_ms = cpu_ms() - cpu0;
    probe.stop();
    r.rows = list->row_count();
    r.list_bytes = list->memory_bytes();
    r.resident_growth = resident_bytes() - resident_before;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    default_to_offscreen();
    QApplication app(argc, argv);
    note_unoptimised_build(" for the ratio and the stall");
    const int repetitions = count_argument(argc, argv, 1, 5);
    const int rows = count_argument(argc, argv, 2, 1000000);

    // Document names of realistic length, GBK, some with a 0x5C trail byte.
    const QByteArray fill =
        g("insert into msds (ID, 文档名称, 链接) select seq, concat('化学品安全技术说明书 錦', "
          "lpad(seq % 99991, 6, '0'), ' 乙酸乙酯 分析纯 AR 500ml'), "
          "concat('http://msds.invalid/doc/', seq, '.pdf') from seq_1_to_") +
        QByteArray::number(rows);
    BenchCatalogue server("msds_search_bench",
                          {QStringLiteral(YH_SOURCE_DIR "/tests/fixtures/catalogue_schema.sql")}, {fill});
    if (!server.ok())
        return 1;
    MYSQL* bare = bare_connect(server);
    if (!bare)
        return 1;

    // The window's statement for this keyword, byte for byte.
    const QString keyword = QStringLiteral("说明书");
    const QByteArray statement = g("select * from msds where 文档名称 like ") +
                                 db_like_contains(unicode_to_gbk(keyword)) + g(" order by 文档名称");

    register_query_windows();
    auto* w = qobject_cast<MsdsQueryWindow*>(open_window(WindowId::Msds));
    if (!w) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }

    // One untimed pass each, so that both find the table in the server's buffer pool. The window's
    // is the first fill of the list in this process: its stall counts.
    const ResultRead warm_bare = via_bare(bare, statement);
    const WindowRun warm_window = via_window(w, keyword);
    std::printf("first fill: window %.1f ms (CPU %.1f ms, longest stall %.1f ms), bare client %.1f ms\n",
                warm_window.ms, warm_window.cpu_ms, warm_window.longest_stall_ms, warm_bare.ms);
    if (warm_bare.rows != rows || warm_window.rows != rows) {
        std::fprintf(stderr, "rows differ: bare %lld, window %d, expected %d\n", (long long)warm_bare.rows,
                     warm_window.rows, rows);
        return 1;
    }

    std::vector<double> window_ms, window_cpu_ms, bare_ms;
    double longest_stall = 0;
    WindowRun last_window;
    // The order alternates from run to run, so that neither side always runs second (the window
    // goes first in the first run).
    for (int r = 0; r < repetitions; ++r) {
        const bool bare_first = r % 2 == 1;
        if (bare_first)
            bare_ms.push_back(via_bare(bare, statement).ms);
        last_window = via_window(w, keyword);
        if (!bare_first)
            bare_ms.push_back(via_bare(bare, statement).ms);
        window_ms.push_back(last_window.ms);
        window_cpu_ms.push_back(last_window.cpu_ms);
        longest_stall = std::max(longest_stall, last_window.longest_stall_ms);
        std::printf("run %d: window %.1f ms (CPU %.1f ms, longest stall %.1f ms), bare client %.1f ms\n",
                    r + 1, window_ms.back(), last_window.cpu_ms, last_window.longest_stall_ms,
                    bare_ms.back());
    }
    mysql_close(bare);

    const double win = median(window_ms), base = median(bare_ms);
    std::printf(
        "%d rows, platform %s, MSDS search start to final status, median of %d runs, sides alternating:\n",
        rows, qPrintable(QGuiApplication::platformName()), repetitions);
    std::printf("  bare C client (fetch and read): %8.1f ms (one thread)\n", base);
    std::printf(
        "  MSDS window (list filled):      %8.1f ms   ratio %.2f (goal <= 1.30); CPU %.1f ms, all threads\n",
        win, win / base, median(window_cpu_ms));
    const double stall = std::max(longest_stall, warm_window.longest_stall_ms);
    std::printf(
        "  longest window-thread stall while filling: %.1f ms (first fill %.1f ms, timed runs %.1f ms)\n",
        stall, warm_window.longest_stall_ms, longest_stall);
    std::printf("  one frame: %.1f ms; stall / frame %.2f (goal <= 1)\n", frame_ms, stall / frame_ms);
    std::printf(
        "  filled list: %.1f MiB in the list's storage; resident memory grew %.1f MiB in the first fill\n",
        double(last_window.list_bytes) / (1024.0 * 1024.0),
        double(warm_window.resident_growth) / (1024.0 * 1024.0));
    w->close();
    return 0;
}
