// The column sort of a result list at 200,000, 1,000,000 and 2,000,000 rows, against
// std::stable_sort of the same keys, side by side in one run.
//
// A list view (shown, offscreen unless QT_QPA_PLATFORM says otherwise) holds the rows: a hidden
// key, a running number, and the sort columns: product names (GBK text, many repeated), prices
// (number, many ties), prices drawn from 500,000 distinct values, uniform random numbers (nearly
// all distinct), and two number columns whose values form tolerance chains: many short chains,
// and one chain through every row. Per column, in rounds that alternate which side goes
// first (the list back in its first order before each):
//   fast:        sort_list_view, from the click to the repainted list;
//   stable_sort: the same work with std::stable_sort in place of the exact order: read the
//                column, trim and convert the keys, std::stable_sort them, reorder the rows,
//                repaint.
// Also the order alone from the key texts (list_sort_order against conversion + stable_sort), and
// std::stable_sort of the converted keys alone. At up to 200,000 rows the literal bisection runs
// once per column and must give the same order as the fast method; the run fails otherwise.
// Every side runs on the window thread alone (no helper threads).
//
//   sort_bench [rounds] [rows ...]      (defaults: 5 rounds; 200000 1000000 2000000 rows)
#include "bench_stats.h"
#include "gbk.h"
#include "list_sort.h"
#include "list_sort_view.h"
#include "list_view.h"
#include "sort_keys.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

enum Column {
    KeyColumn = 0,
    NumberColumn = 1,
    NameColumn = 2,
    PriceColumn = 3,
    ManyPricesColumn = 4,
    RandomColumn = 5,
    ChainsColumn = 6,
    LongChainColumn = 7,
    ColumnCount = 8
};

QByteArray name_of(std::mt19937& rng)
{
    static const char* substances[] = {"乙醇",
                                       "无水乙醇",
                                       "丙酮",
                                       "甲醇",
                                       "乙酸乙酯",
                                       "二氯甲烷",
                                       "三氯甲烷",
                                       "正己烷",
                                       "环己烷",
                                       "甲苯",
                                       "二甲苯",
                                       "苯酚",
                                       "氯化钠",
                                       "氯化钾",
                                       "硫酸",
                                       "盐酸",
                                       "硝酸",
                                       "磷酸",
                                       "氢氧化钠",
                                       "碳酸钠",
                                       "碳酸氢钠",
                                       "乙二胺四乙酸二钠",
                                       "磷酸二氢钾",
                                       "磷酸氢二钠",
                                       "硫酸铜",
                                       "硫酸亚铁",
                                       "高锰酸钾",
                                       "重铬酸钾",
                                       "碘化钾",
                                       "硝酸银",
                                       "冰乙酸",
                                       "乙腈",
                                       "四氢呋喃",
                                       "二甲基亚砜",
                                       "N,N-二甲基甲酰胺",
                                       "异丙醇",
                                       "正丁醇",
                                       "石油醚",
                                       "乙醚",
                                       "吡啶",
                                       "Tris碱",
                                       "SDS",
                                       "EDTA",
                                       "HEPES",
                                       "PBS缓冲液",
                                       "葡萄糖",
                                       "蔗糖",
                                       "尿素"};
    static const char* grades[] = {"分析纯 AR", "优级纯 GR", "化学纯 CP", "色谱纯 HPLC", "电子级", "药用级"};
    static const char* sizes[] = {"500ml", "2.5L", "25kg", "100g", "500g", "1kg", "4L", "20L"};
    std::string s;
    if (rng() % 50 == 0)
        s += ' '; // a few cells with blanks around the name
    s += substances[rng() % std::size(substances)];
    s += ' ';
    s += grades[rng() % std::size(grades)];
    s += ' ';
    s += sizes[rng() % std::size(sizes)];
    if (rng() % 3 == 0)
        s += " 批号" + std::to_string(rng() % 20000);
    return unicode_to_gbk(QString::fromUtf8(s.c_str()));
}

struct Data
{
    std::vector<QByteArray> columns[ColumnCount];
};

Data make_data(int rows)
{
    std::mt19937 rng(4711);
    Data d;
    const QByteArray negotiable = unicode_to_gbk(QStringLiteral("面议"));
    char buf[64];
    const int chains = std::max(1, rows / 20);
    for (int i = 0; i < rows; ++i) {
        d.columns[KeyColumn].push_back(QByteArray::number(i));
        d.columns[NumberColumn].push_back(QByteArray::number(i + 1));
        d.columns[NameColumn].push_back(name_of(rng));
        if (rng() % 100 == 0) {
            d.columns[PriceColumn].push_back(negotiable);
        } else {
            static const int cents[] = {0, 50, 90, 99};
            std::snprintf(buf, sizeof buf, "%u.%02d", unsigned(rng() % 5000), cents[rng() % 4]);
            d.columns[PriceColumn].push_back(buf);
        }
        // 0.00 to 4999.99 in steps of 0.01: 500,000 distinct prices.
        const unsigned cent = unsigned(rng() % 500000);
        std::snprintf(buf, sizeof buf, "%u.%02u", cent / 100, cent % 100);
        d.columns[ManyPricesColumn].push_back(buf);
        std::snprintf(buf, sizeof buf, "%.9f", double(rng()) / 4294967296.0 * 1000);
        d.columns[RandomColumn].push_back(buf);
        // About 20 rows a chain, steps of 0.6e-7 within it.
        std::snprintf(buf, sizeof buf, "%.10f",
                      double(rng() % unsigned(chains)) * 0.001 + (rng() % 10) * 0.6e-7);
        d.columns[ChainsColumn].push_back(buf);
        // One chain through all rows.
        std::snprintf(buf, sizeof buf, "%.10f", 5 + double(rng() % unsigned(rows)) * 0.5e-7);
        d.columns[LongChainColumn].push_back(buf);
    }
    return d;
}

void fill(ListView& list, const Data& d, int rows)
{
    list.add_column("key", 0);
    list.add_column("ID", 50);
    list.add_column(unicode_to_gbk(QStringLiteral("产品名称↑")), 300);
    list.add_column(unicode_to_gbk(QStringLiteral("产品价格↑")), 100);
    list.add_column("prices", 100);
    list.add_column("random", 120);
    list.add_column("chains", 120);
    list.add_column("chain", 120);
    list.reserve_rows(rows);
    ListRowBatch batch(ColumnCount);
    auto sv = [](const QByteArray& b) { return std::string_view(b.constData(), size_t(b.size())); };
    for (int i = 0; i < rows; ++i) {
        batch.add_row(sv(d.columns[0][size_t(i)]));
        for (int c = 1; c < ColumnCount; ++c)
            batch.set_text(c, sv(d.columns[c][size_t(i)]));
        if (batch.rows() == 4096) {
            list.append_rows(batch);
            batch.clear();
        }
    }
    list.append_rows(batch);
    list.show_pending_rows();
}

// Puts the rows back into their first order (the key column holds each row's first place).
void restore(ListView& list)
{
    const std::vector<std::string_view> keys = list.column_views(KeyColumn);
    std::vector<int> order(keys.size());
    for (size_t t = 0; t < keys.size(); ++t)
        order[size_t(std::atoi(std::string(keys[t]).c_str()))] = int(t);
    list.reorder_rows(order);
    QApplication::processEvents();
}

std::vector<int> shown_rows(const ListView& list)
{
    const std::vector<std::string_view> keys = list.column_views(KeyColumn);
    std::vector<int> rows(keys.size());
    for (size_t t = 0; t < keys.size(); ++t)
        rows[t] = std::atoi(std::string(keys[t]).c_str());
    return rows;
}

// The keys of `cells` with their rows, as the std::stable_sort side converts them.
std::vector<std::pair<std::string_view, int>> text_keys(const std::vector<std::string_view>& cells)
{
    std::vector<std::pair<std::string_view, int>> keys(cells.size());
    for (size_t r = 0; r < cells.size(); ++r)
        keys[r] = {trim_key_blanks(cells[r]), int(r)};
    return keys;
}
std::vector<std::pair<double, int>> number_keys(const std::vector<std::string_view>& cells)
{
    std::vector<std::pair<double, int>> keys(cells.size());
    for (size_t r = 0; r < cells.size(); ++r)
        keys[r] = {key_to_number(trim_key_blanks(cells[r])), int(r)};
    return keys;
}

template <typename Keys> void stable_sort_keys(Keys& keys)
{
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

template <typename Keys> std::vector<int> rows_of(const Keys& keys)
{
    std::vector<int> order(keys.size());
    for (size_t t = 0; t < keys.size(); ++t)
        order[t] = keys[t].second;
    return order;
}

// The order std::stable_sort gives the keys of `cells`.
std::vector<int> stable_order(const std::vector<std::string_view>& cells, SortKeyKind kind)
{
    if (kind == SortKeyKind::Text) {
        auto keys = text_keys(cells);
        stable_sort_keys(keys);
        return rows_of(keys);
    }
    auto keys = number_keys(cells);
    stable_sort_keys(keys);
    return rows_of(keys);
}

// std::stable_sort alone, of keys converted beforehand.
double stable_sort_alone_ms(const std::vector<std::string_view>& cells, SortKeyKind kind)
{
    const auto timed = [](auto keys) {
        const auto t0 = Clock::now();
        stable_sort_keys(keys);
        return ms_since(t0);
    };
    return kind == SortKeyKind::Text ? timed(text_keys(cells)) : timed(number_keys(cells));
}

struct ColumnCase
{
    const char* name;
    int column;
    SortKeyKind kind;
    bool goal; // the 1.2 goal applies
};
} // namespace

int main(int argc, char** argv)
{
    default_to_offscreen();
    QApplication app(argc, argv);
    note_unoptimised_build();
    const int rounds = count_argument(argc, argv, 1, 5);
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(count_argument(argc, argv, i, 0));
    if (sizes.empty())
        sizes = {200000, 1000000, 2000000};

    const ColumnCase cases[] = {{"text (product names)", NameColumn, SortKeyKind::Text, true},
                                {"number (prices)", PriceColumn, SortKeyKind::Number, true},
                                {"number, 500,000 prices", ManyPricesColumn, SortKeyKind::Number, true},
                                {"number, random", RandomColumn, SortKeyKind::Number, true},
                                {"number, short chains", ChainsColumn, SortKeyKind::Number, false},
                                {"number, one long chain", LongChainColumn, SortKeyKind::Number, false}};
    bool all_same = true;
    std::printf("platform %s; medians of %d rounds, sides alternating; one thread each\n",
                qPrintable(QGuiApplication::platformName()), rounds);
    for (int rows : sizes) {
        const Data data = make_data(rows);
        ListView list;
        fill(list, data, rows);
        list.resize(800, 400);
        list.show();
        QApplication::processEvents();
        std::printf("\n%d rows\n", rows);
        std::printf("  %-24s %10s %10s %7s | %10s %10s %7s | %10s %s\n", "column", "fast", "stable", "ratio",
                    "order", "stable", "ratio", "stable", "bisection");
        std::printf("  %-24s %10s %10s %7s | %10s %10s %7s | %10s\n", "", "click-list", "click-list", "",
                    "fast", "+convert", "", "alone");
        for (const ColumnCase& c : cases) {
            std::vector<double> fast_ms, stable_ms, order_ms, stable_order_ms;
            std::vector<int> fast_rows;
            for (int round = 0; round < rounds; ++round) {
                for (int side = 0; side < 2; ++side) {
                    const bool fast = (side == 0) == (round % 2 == 0);
                    restore(list);
                    const auto t0 = Clock::now();
                    if (fast) {
                        sort_list_view(&list, c.column, {}, c.kind);
                    } else {
                        const std::vector<int> order = stable_order(list.column_views(c.column), c.kind);
                        list.reorder_rows(order);
                    }
                    QApplication::processEvents();
                    (fast ? fast_ms : stable_ms).push_back(ms_since(t0));
                    if (fast && round == 0)
                        fast_rows = shown_rows(list);
                }
                restore(list);
                const std::vector<std::string_view> cells = list.column_views(c.column);
                for (int side = 0; side < 2; ++side) {
                    const bool fast = (side == 0) == (round % 2 == 0);
                    const auto t0 = Clock::now();
                    const std::vector<int> order =
                        fast ? list_sort_order(cells, {}, c.kind) : stable_order(cells, c.kind);
                    (fast ? order_ms : stable_order_ms).push_back(ms_since(t0));
                    if (fast && order != fast_rows) {
                        std::printf("  the order alone differs from the sorted list\n");
                        all_same = false;
                    }
                }
            }
            restore(list);
            const std::vector<std::string_view> cells = list.column_views(c.column);
            const double alone = stable_sort_alone_ms(cells, c.kind);
            std::string bisection = "-";
            if (rows <= 200000) {
                const auto t0 = Clock::now();
                const std::vector<int> reference = list_sort_order_by_bisection(cells, {}, c.kind);
                const double ms = ms_since(t0);
                const bool same = reference == fast_rows;
                all_same = all_same && same;
                char buf[96];
                std::snprintf(buf, sizeof buf, "%.0f ms, %s order", ms, same ? "same" : "DIFFERENT");
                bisection = buf;
            }
            const double f = median(fast_ms), s = median(stable_ms), o = median(order_ms),
                         so = median(stable_order_ms);
            auto mark = [&](double ratio) { return c.goal && ratio > 1.2 ? "!" : " "; };
            std::printf("  %-24s %8.1f ms %7.1f ms %6.2f%s | %7.1f ms %7.1f ms %6.2f%s | %7.1f ms %s\n",
                        c.name, f, s, f / s, mark(f / s), o, so, o / so, mark(o / so), alone,
                        bisection.c_str());
        }
        std::printf("  goal: click to sorted list and order alone <= 1.20 x the same with std::stable_sort "
                    "(text, price and random columns; \"!\" marks a miss)\n");
    }
    if (!all_same) {
        std::printf("\nFAILED: the fast order differs\n");
        return 1;
    }
    return 0;
}
