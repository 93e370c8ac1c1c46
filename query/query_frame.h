#pragma once
// The frame of the four catalogue query windows (仪器查询, 试剂查询, 进口试剂查询, MSDS文档查询): it
// binds the controls that they share and takes from each window only its description, and it holds
// the rules that every window follows.
//
// A window (msds_window.cpp is the smallest one) builds its form, then a QueryFrame with its state
// record (query_state.h), the controls of the common frame, the table whose rows its list shows
// and the order in which its search buttons switch the tab. The frame binds the common controls
// itself: the banner, 按钮1 即时沟通, 按钮3 客服在线, 按钮2 返回搜索列表, the news ticker (news.h), the
// list's right-click and the close. The window then describes the rest: its size and fonts, its
// columns (header_sort.h), its row menu (row_menu.h), its keyword boxes with their search buttons
// (keyword_box.h) and its preview page (preview_controller.h); its own handlers call search_button,
// start_preview and open_row_page. The constructor ends with created(), before the window is shown.
//
// A search hands the frame a SearchPrepare (search_plan.h); the search runner (search_runner.h)
// does the rest on the worker's thread.
//
// Threads: everything here runs on the window thread; the workers never touch a widget.
//
// Waits: a handler that waits for the connection keeps processing events, so the window can be
// closed meanwhile. Such handlers hold a HandlerScope; a close accepted while one is held hides the
// window and leaves its deletion until the last scope has ended.
#include "header_sort.h"
#include "keyword_box.h"
#include "list_view.h"
#include "news.h"
#include "preview_controller.h"
#include "query_state.h"
#include "query_texts.h"
#include "row_lookup.h"
#include "row_menu.h"
#include "search_plan.h"
#include "search_runner.h"

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

// ---- what a window describes ------------------------------------------------------------------

// Whether a search button switches the operations tab to the list before its ready test (so that a
// press during a search still brings the list to the front) or only after it.
enum class TabSwitch { BeforeReadyTest, AfterReadyTest };

// Whether the column sort processes the pending window events once after its sort (试剂查询 and
// 进口试剂查询 do, 仪器查询 and MSDS文档查询 do not).
enum class AfterSort { Nothing, ProcessEvents };

struct QueryFrameControls
{
    QWidget* window = nullptr;
    QTabWidget* operations_tab = nullptr; // 高级选择夹_试剂操作 / 高级选择夹_仪器操作
    ListView* result_list = nullptr;
    QLabel* status_label = nullptr;            // 标签7 / 标签9
    QLabel* news_label = nullptr;              // 标签6 / 标签1
    QWidget* banner = nullptr;                 // 图片框1
    QAbstractButton* chat_button = nullptr;    // 按钮1 "即时沟通"
    QAbstractButton* service_button = nullptr; // 按钮3 "客服在线"
    QAbstractButton* back_button = nullptr;    // 按钮2 "返回搜索列表"
};

// The common frame's controls of a form: the operations tab, the result list and the status and
// news labels as the form names them, and 图片框1, 按钮1, 按钮3 and 按钮2, which every form names alike.
template <typename Form>
QueryFrameControls form_controls(QWidget* window, Form* ui, QTabWidget* operations_tab, ListView* result_list,
                                 QLabel* status_label, QLabel* news_label)
{
    return {window,      operations_tab, result_list, status_label, news_label,
            ui->图片框1, ui->按钮1,      ui->按钮3,   ui->按钮2};
}

// The same in the forms that name all of them alike (试剂查询, 进口试剂查询, MSDS文档查询):
// 高级选择夹_试剂操作, 标签7 and 标签6.
template <typename Form>
QueryFrameControls reagent_form_controls(QWidget* window, Form* ui, ListView* result_list)
{
    return form_controls(window, ui, ui->高级选择夹_试剂操作, result_list, ui->标签7, ui->标签6);
}

// Labels that lie over other controls with nothing to be pressed on themselves (the transparent
// labels of the forms): a press goes to the control under them.
void pass_presses_through(std::initializer_list<QWidget*> labels);

// ---- the frame --------------------------------------------------------------------------------
class QueryFrame : public QObject
{
    Q_OBJECT
public:
    // Binds the common frame's events and starts the news ticker (its timer 时钟1, 5000 ms).
    QueryFrame(QueryWindowState& state, const QueryFrameControls& controls, RowTable table,
               TabSwitch tab_switch);
    ~QueryFrame() override;

    QueryWindowState& state() const { return state_; }
    const QueryFrameControls& controls() const { return c_; }
    bool ready() const { return search_.ready(); }

    // ---- the window's description ----
    // Fixed size, background #ECECEC, and 宋体 of the given pixel height for the given controls.
    void set_look(QSize size, std::initializer_list<std::pair<QWidget*, int>> song_fonts);
    // The result list's columns, in order.
    void set_columns(std::vector<ListColumn> columns);
    const std::vector<ListColumn>& columns() const { return columns_; }
    // Makes the row menu "试剂操作": "预览信息" (bound to start_preview) when `with_preview`, "详细信息",
    // then the supplier item.
    const RowMenu& make_row_menu(bool with_preview, SupplierItem supplier);
    const RowMenu& row_menu() const { return menu_; }
    // Binds a keyword box: its placeholder on got and lost focus, Enter (code 13) and the button's
    // click both run `search_click`. Enter is taken on key down, or (仪器查询) on key up.
    void bind_search(QLineEdit* box, QAbstractButton* button, const QString& placeholder, KeyEdge enter,
                     std::function<void()> search_click);
    const std::vector<KeywordBox>& keyword_boxes() const { return boxes_; }
    void set_preview(PreviewPage page);
    // The preview page; null in a window without one.
    const PreviewPage* preview() const { return preview_ ? &preview_->page() : nullptr; }
    const RowTable& table() const { return table_; }

    // ---- created and close ----
    // Created: load this window's news (waiting for the connection, events processed), show the
    // first headline, then ready := 1. The keyword boxes keep their placeholders: the list takes
    // the focus.
    void created();
    // May-close: while a search runs, cancel := 1 and wait for it; the close is never refused.
    bool can_close();

    // ---- searches ----
    // The search buttons' rule: the ready test and the switch to the list in the window's order,
    // then an empty box or its placeholder refused with " 请输入要查找的关键字！", then
    // search_field := `field` (仪器查询 keeps none and passes none), then the search starts.
    void search_button(QLineEdit* box, std::optional<QByteArray> field, SearchPrepare prepare);
    // Starts a search when the window is ready, nothing else (reruns).
    void start_search_when_ready(SearchPrepare prepare);
    // ready := 0 on the window thread, then the worker in its own thread (search_runner.h). A thread
    // that cannot be started leaves the window ready.
    void start_search(SearchPrepare prepare);

    // ---- rows ----
    int current_row() const;
    // The preview of the current row in a thread of its own; the preview started last keeps the
    // page, and an earlier one stops before its lookup and before its fetch once a later one has
    // taken the page.
    void start_preview();
    // Previews started in this window; the next one is numbered one more.
    int previews_started() const { return preview_ ? preview_->started() : 0; }
    // The page of the current row: the single-row lookup of its key, `column` read, the result
    // freed, then open_url_in_ie. Nothing without a current row or when no row matches.
    void open_row_page(const QByteArray& column);
    // Binds 详细信息 of the row menu (made before) and the window's `button` (查看信息, 查看详细) to
    // open_row_page of `column`.
    void bind_detail_page(QAbstractButton* button, QByteArray column);
    // A message box, as a handler that waits (its dialog processes events).
    void message(const QString& text, const QString& title);

    // ---- column sort ----
    // Binds the result list's column-header click to the sort by the column table: header_click.
    void bind_header_sort(AfterSort after);

    // The news ticker (news.h).
    NewsTicker* news() const { return news_; }

    // Held by a handler while it may process events (waits for the connection, dialogs).
    class HandlerScope
    {
    public:
        explicit HandlerScope(QueryFrame* frame);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        QueryFrame* frame_;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The header click: nothing while a search runs or the window is still loading; otherwise the
    // sort. An empty list (whatever the column) says "没有数据可提供排序哦！"; a column that sorts
    // (header_sort.h) is sorted; then `after`.
    void header_click(int column, AfterSort after);
    void sort_list(int column, AfterSort after);

    // The common frame's handlers.
    void popup_row_menu();         // row right-click: the row menu at the mouse, on a current row only
    void back_to_list();           // 返回搜索列表
    static void open_chat();       // 即时沟通
    static void open_service();    // 客服在线
    static void open_maker_site(); // the banner

    void close_event(QCloseEvent* event);

    QueryWindowState& state_;
    QueryFrameControls c_;
    SearchRunner search_;
    RowTable table_;
    TabSwitch tab_switch_;
    std::vector<ListColumn> columns_;
    RowMenu menu_;
    std::vector<KeywordBox> boxes_;
    PreviewController* preview_ = nullptr;
    NewsTicker* news_ = nullptr;

    bool closing_ = false;
    bool created_ = false;
    int handlers_ = 0;              // HandlerScopes alive
    bool delete_when_idle_ = false; // a close was accepted while a handler waited
};
