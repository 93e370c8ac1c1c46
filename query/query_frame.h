#pragma once
// What the four catalogue query windows (仪器查询, 试剂查询, 进口试剂查询, MSDS文档查询) share:
// their program-wide state, the search-start rule and the protocol between the window thread and
// the search worker, the wait on closing, the keyword placeholders and the Enter key, the row menu,
// the buttons 即时沟通 / 客服在线 / 返回搜索列表 and the banner.
//
// How a window uses it (see msds_window.cpp for a complete one):
//
//   1. Its state lives in program-wide globals (below) bundled as a QueryWindowState, e.g.
//      `msds_state`; nothing resets them when the window closes.
//   2. The window builds its form, then a QueryFrame with its own controls (QueryFrameControls:
//      status label 标签7 or 标签9, news label 标签6 or 标签1, result list, operations tab, ...).
//      The frame binds nothing by itself: the window binds each event to its own named handler
//      (connect, or bind_mouse_down / bind_focus / bind_key for events Qt has no signal
//      for), and the handler calls the frame's routine of the same role.
//   3. The window's created handler is `frame.created(loader)` (news steps, then ready := 1); call it
//      at the end of the constructor, before the window is shown. Its may-close handler is
//      `frame.can_close()` from closeEvent (use close_event() for the re-entry guard).
//   4. A search button does its own tests (ready, tab switch, placeholder, search_field) and then
//      calls `frame.start_search(prepare)`. `prepare` runs on the window thread at the worker's
//      first step and returns the SearchPlan: whether the keyword is blank, the statement, and a
//      reader that turns one result row into one list row. The frame's worker does the rest on
//      every path: status texts, clearing the list, the statement, the per-row cancel test, rows
//      posted in batches, the final count, freeing the result and ready := 1 / cancel := 0 as the
//      last item applied on the window thread.
//
// Threads: everything here runs on the window thread except the worker, which never touches a
// widget: it posts its writes (guarded by the window, so nothing reaches a closed window) in the
// order it makes them, and reads the window only inside `prepare`.
#include "list_view.h"
#include "news_loader.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

class QAbstractButton;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTimer;
class QWidget;
class ResultSet;

// ---- state ------------------------------------------------------------------------------------

// The state one query window keeps for the whole run of the program. `ready` and `cancel` are
// shared with the window's search worker; the other fields belong to the window thread.
struct QueryWindowState
{
    std::atomic<int>& ready;  // 1: created and no search running
    std::atomic<int>& cancel; // 1: a close waits for the running search
    QByteArray* search_field; // the column the last search button chose; null: none (仪器查询)
    NewsList& news;
    int& news_pos;
    QByteArray& news_link;
};

extern std::atomic<int> instrument_ready, instrument_cancel;
extern NewsList instrument_news;
extern int instrument_news_pos;
extern QByteArray instrument_news_link;

extern std::atomic<int> reagent_ready, reagent_cancel;
extern QByteArray reagent_search_field;
extern NewsList reagent_news;
extern int reagent_news_pos;
extern QByteArray reagent_news_link;

extern std::atomic<int> imported_ready, imported_cancel;
extern QByteArray imported_search_field;
extern NewsList imported_news;
extern int imported_news_pos;
extern QByteArray imported_news_link;

extern std::atomic<int> msds_ready, msds_cancel;
extern QByteArray msds_search_field;
extern NewsList msds_news;
extern int msds_news_pos;
extern QByteArray msds_news_link;

extern const QueryWindowState instrument_state;
extern const QueryWindowState reagent_state;
extern const QueryWindowState imported_state;
extern const QueryWindowState msds_state;

// ---- texts ------------------------------------------------------------------------------------
namespace query_text {
QString ready_status();           // " 准备就绪"
QString searching_status();       // " 查找数据中..请耐心等候！"
QString found_status(int rows);   // " 查找完毕！ 共找到相关数据" N "条"
QString closing_status();         // "正在退出...请稍后"
QString keyword_placeholder();    // " 请输入要查找的关键字！" (reagent, imported, MSDS boxes)
QString instrument_placeholder(); // "请输入要查找的关键字！"
QString keyword_missing();        // " 请输入要查找的关键字！" (the message)
QString hint_title();             // "温馨提示"
} // namespace query_text

// Removes leading and trailing blanks (the test for a blank keyword).
QString trim_blanks(const QString& text);

// Font 宋体 of `pixels` height (a Song face where 宋体 itself is missing).
void set_song_font(QWidget* widget, int pixels);

// ---- searches ---------------------------------------------------------------------------------
// Reads the current result row into a new row of `batch`; `i` counts the rows from 1.
using RowReader = std::function<void(const ResultSet& rs, qint64 i, ListRowBatch& batch)>;

struct SearchPlan
{
    bool blank = true;    // keyword empty once trimmed: end at once, no statement, rows kept
    QByteArray statement; // GBK; outside values only as db_quote literals
    // Runs on the worker once the result is fetched; resolves the columns and returns the reader.
    std::function<RowReader(const ResultSet&)> make_reader;
};
// Runs on the window thread at the worker's first step.
using SearchPrepare = std::function<SearchPlan()>;

// ---- the frame --------------------------------------------------------------------------------
struct QueryFrameControls
{
    QWidget* window = nullptr;
    QTabWidget* operations_tab = nullptr; // 高级选择夹_试剂操作 / 高级选择夹_仪器操作
    ListView* result_list = nullptr;
    QLabel* status_label = nullptr; // 标签7 / 标签9
    QLabel* news_label = nullptr;   // 标签6 / 标签1
    QMenu* row_menu = nullptr;      // "试剂操作"
};

enum class EnterKey { Down, Up };

class QueryFrame : public QObject
{
    Q_OBJECT
public:
    QueryFrame(const QueryWindowState& state, const QueryFrameControls& controls);

    const QueryWindowState& state() const { return state_; }
    bool ready() const { return state_.ready.load() == 1; }

    // Created: run the window's news loader (it fills state().news and may process events while it
    // waits for the connection), show the first headline, then ready := 1.
    void created(const std::function<void()>& load_news_routine);
    // May-close: while a search runs, cancel := 1 and wait for it; the close is never refused.
    bool can_close(const std::function<void()>& wait_routine);
    // The wait routine: "正在退出...请稍后", then process events until ready is 1.
    void wait_search_end();
    // For closeEvent: runs `can_close` once; a second close request during the wait is dropped.
    void close_event(QCloseEvent* event, const std::function<bool()>& can_close_handler);

    // Search start, step 3: ready := 0 on the window thread, then the worker in its own thread.
    void start_search(SearchPrepare prepare);

    // Placeholder rules and the Enter key of a keyword box.
    static void keyword_focus(QLineEdit* box, const QString& placeholder);
    static void keyword_blur(QLineEdit* box, const QString& placeholder);
    static void keyword_key(int key_code, const std::function<void()>& search_click);

    // Row right-click: the row menu at the mouse, only when a row is current.
    void popup_row_menu();
    void back_to_list();           // 返回搜索列表
    static void open_chat();       // 即时沟通
    static void open_service();    // 客服在线
    static void open_maker_site(); // the banner

    // News ticker of this window.
    void news_tick();
    void news_label_click();

    // The news timer 时钟1 (5000 ms), started now, bound to `tick`.
    QTimer* make_news_timer(const std::function<void()>& tick);

    // Event binding for events Qt gives no signal for.
    static void bind_mouse_down(QWidget* widget, std::function<void()> handler);
    // Got and lost focus; the moment a pop-up menu holds the keyboard does not count.
    static void bind_focus(QWidget* widget, std::function<void()> got, std::function<void()> lost);
    // Calls `handler` with the key code (13 for Return and keypad Enter) on key down or key up;
    // auto-repeated key-ups are ignored. The key still reaches the box.
    static void bind_key(QWidget* widget, EnterKey when, std::function<void(int key_code)> handler);

private:
    QueryWindowState state_;
    QueryFrameControls c_;
    bool closing_ = false;
    bool created_ = false;
};

// ---- test hooks -------------------------------------------------------------------------------
namespace query_test_hooks {
// Called by every search worker on its thread before the cancel test of result row i (from 1).
extern std::function<void(qint64 i)> before_row;
// Counts the search workers started in this run.
extern std::atomic<int> workers_started;
} // namespace query_test_hooks
