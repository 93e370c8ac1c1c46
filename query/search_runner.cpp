#include "search_runner.h"

#include "query_test_seam.h"
#include "query_texts.h"

#include "db.h"
#include "list_view.h"
#include "window_thread.h"
#include "worker_thread.h"

#include <QElapsedTimer>
#include <QLabel>

#include <limits>
#include <memory>

namespace query_test_hooks {
std::function<void(qint64)> before_row;
std::atomic<int> workers_started{0};
std::atomic<int> statements_run{0};
} // namespace query_test_hooks

namespace {
// A batch goes to the window thread after this many rows or this much time, whichever first.
constexpr int batch_rows = 4096;
constexpr qint64 batch_ms = 30;

struct WorkerContext
{
    QueryWindowState* state; // program-wide: outlives the window
    QPointer<QWidget> window;
    QPointer<ListView> list;
    QPointer<QLabel> status;
    SearchPrepare prepare;
};

// The end of every path: applied on the window thread after every earlier write of the worker.
void post_search_end(const WorkerContext& cx, bool write_count)
{
    QueryWindowState* state = cx.state;
    post_to_window_thread([state, write_count, window = cx.window, list = cx.list, status = cx.status] {
        if (write_count && state->cancel.load() == 0 && window && list) {
            list->show_pending_rows();
            if (status)
                status->setText(query_text::found_status(list->row_count()));
        }
        state->ready.store(1);
        state->cancel.store(0);
    });
}

void search_worker(const WorkerContext& cx)
{
    QueryWindowState* state = cx.state;
    // A close that has started keeps its own text in the status label.
    post_to_window(cx.window, [status = cx.status, state] {
        if (status && state->cancel.load() == 0)
            status->setText(query_text::searching_status);
    });
    state->ready.store(0);

    SearchPlan plan;
    int columns = 1;
    run_on_window_thread([&] {
        if (cx.window && cx.prepare)
            plan = cx.prepare();
        if (cx.list)
            columns = cx.list->column_count();
    });
    if (plan.blank) {
        post_search_end(cx, false);
        return;
    }
    post_to_window(cx.window, [list = cx.list] {
        if (list)
            list->delete_all_rows();
    });
    if (plan.statement.isEmpty()) {
        // Nothing can match: no statement, the emptied list counts 0.
        post_search_end(cx, true);
        return;
    }

    ++query_test_hooks::statements_run;
    ResultSet rs = db_fetch_result(db_execute(plan.statement));
    const qint64 n = db_row_count(rs);
    const RowReader reader = plan.make_reader ? plan.make_reader(rs) : RowReader();
    post_to_window(cx.window, [list = cx.list, n] {
        if (list)
            list->reserve_rows(int(std::min<qint64>(n, std::numeric_limits<int>::max())));
    });

    auto batch = std::make_shared<ListRowBatch>(columns);
    QElapsedTimer since_post;
    since_post.start();
    auto post_batch = [&] {
        if (batch->empty())
            return;
        post_to_window(cx.window, [list = cx.list, b = std::move(batch)] {
            if (list)
                list->append_rows(*b);
        });
        batch = std::make_shared<ListRowBatch>(columns);
        since_post.restart();
    };

    for (qint64 i = 1; i <= n; ++i) {
        if (query_test_hooks::before_row)
            query_test_hooks::before_row(i);
        if (state->cancel.load() == 1)
            break;
        if (reader)
            reader(rs, i, *batch);
        db_next_row(rs);
        if (batch->rows() >= batch_rows || ((i & 63) == 0 && since_post.elapsed() >= batch_ms))
            post_batch();
    }
    post_batch();
    db_free_result(rs);
    post_search_end(cx, true);
}

} // namespace

SearchRunner::SearchRunner(QueryWindowState& state, QWidget* window, ListView* list, QLabel* status)
    : state_(state), window_(window), list_(list), status_(status)
{
}

void SearchRunner::start(SearchPrepare prepare)
{
    state_.ready.store(0);
    WorkerContext cx{&state_, window_, list_, status_, std::move(prepare)};
    if (!try_start_worker([cx = std::move(cx)] { search_worker(cx); })) {
        // No thread: no search, and the window stays ready for the next one.
        state_.ready.store(1);
        state_.cancel.store(0);
        return;
    }
    ++query_test_hooks::workers_started;
}

void SearchRunner::cancel_and_wait()
{
    state_.cancel.store(1);
    wait_search_end();
}

void SearchRunner::wait_search_end()
{
    if (status_)
        status_->setText(query_text::closing_status);
    const QueryWindowState& s = state_;
    wait_processing_events([&s] { return s.ready.load() == 1; });
}
