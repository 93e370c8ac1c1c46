// A search of the MSDS window whose statement returns 1,000,000 rows, against the bare MariaDB C
// client fetching and reading the same rows, side by side in one run.
//
// Starts a throwaway server of its own (scripts/mariadb-server with the catalogue schema), fills
// table msds with GBK rows, then in runs that alternate which side goes first:
//   window: from the search start (the 查找 handler) until the status line shows the final count,
//           the list filled through the query frame's worker, the window shown (offscreen);
//   bare:   mysql_real_query, mysql_store_result, every row's ID (strtol) and 文档名称 read.
// The first fill is untimed; the repetitions (11 unless told) fill the same list again. Prints for
// every fill its time, the longest stall of the window thread's event loop while the list fills (a
// 1 ms timer's longest gap), the resident size after the fill and its peak during the fill (VmHWM,
// reset before each fill through /proc/self/clear_refs), and what the allocator holds in use and
// free (mallinfo2). Then the median ratio of the timed fills, the median and the worst stall of all
// fills beside one frame at 60 Hz, and the resident size and the peak of the sixth fill against the
// first (and the highest of all against the first): memory that a fill loses or keeps shows there.
// The longest gap of the same timer while the window thread idles for 2 s before the first fill is
// printed beside the stalls: the share of the machine itself.
// The window side uses threads besides the window thread (the search worker; the list's memory
// helpers): its CPU time, all threads, is printed beside its wall time. Run it offscreen (the
// default) and under Xvfb with QT_QPA_PLATFORM=xcb.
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

#include <malloc.h>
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

// A "Vm...:" line of /proc/self/status in bytes (the kernel gives kB); 0 when missing.
qint64 status_bytes(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

qint64 resident_bytes()
{
    return status_bytes("VmRSS");
}

// The peak resident size since the last reset_peak (VmHWM).
qint64 peak_bytes()
{
    return status_bytes("VmHWM");
}

// Starts a new peak at the present resident size: "5" to /proc/self/clear_refs.
void reset_peak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double mib(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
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

// The longest gap of a 1 ms timer while the window thread has nothing else to do: what the machine
// itself adds to every stall.
double idle_stall_ms(int duration_ms)
{
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    double longest = 0;
    Clock::time_point last = Clock::now();
    const Clock::time_point t0 = last;
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (ms_since(t0) >= duration_ms)
            loop.quit();
    });
    probe.start();
    loop.exec();
    return longest;
}

struct WindowRun
{
    double ms = 0;
    double cpu_ms = 0;
    double longest_stall_ms = 0;
    int rows = 0;
    qint64 list_bytes = 0;
    qint64 resident = 0; // after the fill
    qint64 peak = 0;     // during the fill
    // The allocator's view after the fill: bytes in use (heap and mmap), bytes it holds free.
    qint64 heap_in_use = 0;
    qint64 heap_free = 0;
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
    reset_peak();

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
    r.resident = resident_bytes();
    r.peak = peak_bytes();
    const struct mallinfo2 mi = mallinfo2();
    r.heap_in_use = qint64(mi.uordblks + mi.hblkhd);
    r.heap_free = qint64(mi.fordblks);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    default_to_offscreen();
    QApplication app(argc, argv);
    note_unoptimised_build(" for the ratio and the stall");
    const int repetitions = count_argument(argc, argv, 1, 11);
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
    // is the first fill of the list in this process: its stall and its memory count.
    QApplication::processEvents();
    const double idle_stall = idle_stall_ms(2000);
    const ResultRead warm_bare = via_bare(bare, statement);
    std::vector<WindowRun> fills{via_window(w, keyword)};
    if (warm_bare.rows != rows || fills[0].rows != rows) {
        std::fprintf(stderr, "rows differ: bare %lld, window %d, expected %d\n", (long long)warm_bare.rows,
                     fills[0].rows, rows);
        return 1;
    }
    auto print_fill = [&](const char* name, const WindowRun& f, double bare_fill_ms) {
        std::printf("%s: window %.1f ms (CPU %.1f ms, longest stall %.1f ms), bare client %.1f ms; "
                    "resident %.1f MiB, peak %.1f MiB; allocator: %.1f MiB in use, %.1f MiB held free\n",
                    name, f.ms, f.cpu_ms, f.longest_stall_ms, bare_fill_ms, mib(f.resident), mib(f.peak),
                    mib(f.heap_in_use), mib(f.heap_free));
    };
    print_fill("fill 1 (first)", fills[0], warm_bare.ms);

    std::vector<double> window_ms, window_cpu_ms, bare_ms;
    // The order alternates from run to run, so that neither side always runs second (the window
    // goes first in the first run).
    for (int r = 0; r < repetitions; ++r) {
        const bool bare_first = r % 2 == 1;
        if (bare_first)
            bare_ms.push_back(via_bare(bare, statement).ms);
        fills.push_back(via_window(w, keyword));
        if (!bare_first)
            bare_ms.push_back(via_bare(bare, statement).ms);
        window_ms.push_back(fills.back().ms);
        window_cpu_ms.push_back(fills.back().cpu_ms);
        const QByteArray name = "fill " + QByteArray::number(r + 2);
        print_fill(name.constData(), fills.back(), bare_ms.back());
    }
    mysql_close(bare);

    const double win = median(window_ms), base = median(bare_ms);
    std::printf("%d rows, platform %s, MSDS search start to final status, median of %d runs after the "
                "first fill, sides alternating:\n",
                rows, qPrintable(QGuiApplication::platformName()), repetitions);
    std::printf("  bare C client (fetch and read): %8.1f ms (one thread)\n", base);
    std::printf(
        "  MSDS window (list filled):      %8.1f ms   ratio %.2f (goal <= 1.30); CPU %.1f ms, all threads\n",
        win, win / base, median(window_cpu_ms));

    std::vector<double> stalls;
    for (const WindowRun& f : fills)
        stalls.push_back(f.longest_stall_ms);
    const double worst = *std::max_element(stalls.begin(), stalls.end());
    std::printf("  longest window-thread stall of each of %d fills: median %.1f ms, worst %.1f ms (first "
                "fill %.1f ms)\n",
                int(fills.size()), median(stalls), worst, stalls[0]);
    std::printf("  one frame: %.1f ms; worst stall / frame %.2f (goal <= 1), median / frame %.2f; the window "
                "thread idle for 2 s: %.1f ms\n",
                frame_ms, worst / frame_ms, median(stalls) / frame_ms, idle_stall);

    // The memory of the sixth fill (or the last one of a shorter run) against the first, and the
    // highest of all fills against the first.
    const WindowRun& first = fills.front();
    const size_t sixth = std::min<size_t>(5, fills.size() - 1);
    qint64 most_resident = 0, most_peak = 0;
    for (const WindowRun& f : fills) {
        most_resident = std::max(most_resident, f.resident);
        most_peak = std::max(most_peak, f.peak);
    }
    std::printf("  filled list: %.1f MiB in the list's storage\n", mib(fills.back().list_bytes));
    std::printf("  resident after the fill: first %.1f MiB, fill %d %.1f MiB, ratio %.2f (goal <= 1.15); "
                "highest of all %.1f MiB, ratio %.2f\n",
                mib(first.resident), int(sixth + 1), mib(fills[sixth].resident),
                double(fills[sixth].resident) / double(first.resident), mib(most_resident),
                double(most_resident) / double(first.resident));
    std::printf("  peak during the fill:    first %.1f MiB, fill %d %.1f MiB, ratio %.2f (goal <= 1.15); "
                "highest of all %.1f MiB, ratio %.2f\n",
                mib(first.peak), int(sixth + 1), mib(fills[sixth].peak),
                double(fills[sixth].peak) / double(first.peak), mib(most_peak),
                double(most_peak) / double(first.peak));
    w->close();
    return 0;
}
