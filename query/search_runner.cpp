#include "search_runner.h"

#include "query_test_seam.h"
#include "query_texts.h"

#include "db.h"
#include "list_view.h"
#include "window_thread.h"
#include "worker_thread.h"

#include <QElapsedTimer>
#include <QLabel>

#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace query_test_hooks {
std::function<void(qint64)> before_row;
std::atomic<int> workers_started{0};
std::atomic<int> statements_run{0};
std::atomic<int> batch_waits{0};
} // namespace query_test_hooks

namespace {
// A batch goes to the window thread after this many rows or this much time, whichever first.
constexpr int batch_rows = 4096;
constexpr qint64 batch_ms = 30;
constexpr int batches_in_flight = 4;

struct WorkerContext
{
    QueryWindowState* state; // program-wide: outlives the window
    QPointer<QWidget> window;
    QPointer<ListView> list;
    QPointer<QLabel> status;
    SearchPrepare prepare;
};

// The batches of one search on their way to the window thread. At most batches_in_flight of them
// wait there at a time: a worker that reads a result from memory makes batches faster than the
// window thread adds them, and a backlog of batches would all be added in one go, between two
// repaints. A batch that the window thread has added (or dropped, its window gone) comes back to the
// worker and is filled again, so that its cells keep their room and its text buffer starts at the
// size the last batch needed: no buffer is freed or grown on the window thread, nor grown in steps
// by the worker, while a long list fills.
class BatchFlow
{
public:
    explicit BatchFlow(int columns)
        : columns_(columns), returns_(std::make_shared<Returns>()),
          batch_(std::make_shared<ListRowBatch>(columns))
    {
    }
    // Waits for every batch to come back, so that the worker frees them.
    ~BatchFlow() { wait_until_in_flight_below(1); }
    BatchFlow(const BatchFlow&) = delete;
    BatchFlow& operator=(const BatchFlow&) = delete;

    ListRowBatch& batch() { return *batch_; }

    // Posts the batch being filled to `list` and starts the next one, after waiting, if need be,
    // until fewer than batches_in_flight are on their way.
    void post(const QPointer<QWidget>& window, const QPointer<ListView>& list)
    {
        auto trip = std::make_shared<Trip>(std::move(batch_), returns_);
        post_to_window(window, [list, trip] {
            if (list)
                list->append_rows(*trip->batch);
        });
        trip.reset();
        ++posted_;
        wait_until_in_flight_below(batches_in_flight);
        std::unique_lock<std::mutex> hold(returns_->m);
        if (returns_->back.empty()) {
            hold.unlock();
            batch_ = std::make_shared<ListRowBatch>(columns_);
        } else {
            batch_ = std::move(returns_->back.back());
            returns_->back.pop_back();
            hold.unlock();
            batch_->clear();
        }
    }

private:
    struct Returns
    {
        std::mutex m;
        std::condition_variable cv;
        std::vector<std::shared_ptr<ListRowBatch>> back; // come back, not yet filled again
        size_t count = 0;                                // batches come back in all
    };
    // One batch's way to the window thread: it comes back when the post has run or was dropped.
    struct Trip
    {
        Trip(std::shared_ptr<ListRowBatch> b, std::shared_ptr<Returns> r)
            : batch(std::move(b)), returns(std::move(r))
        {
        }
        ~Trip()
        {
            {
                const std::lock_guard<std::mutex> hold(returns->m);
                returns->back.push_back(std::move(batch));
                ++returns->count;
            }
            returns->cv.notify_one();
        }
        Trip(const Trip&) = delete;
        Trip& operator=(const Trip&) = delete;
        std::shared_ptr<ListRowBatch> batch;
        std::shared_ptr<Returns> returns;
    };

    void wait_until_in_flight_below(size_t most)
    {
        std::unique_lock<std::mutex> hold(returns_->m);
        auto below = [&] { return posted_ - returns_->count < most; };
        if (below())
            return;
        ++query_test_hooks::batch_waits;
        returns_->cv.wait(hold, below);
    }

    int columns_;
    std::shared_ptr<Returns> returns_;
    std::shared_ptr<ListRowBatch> batch_;
    size_t posted_ = 0;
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

    BatchFlow flow(columns);
    QElapsedTimer since_post;
    since_post.start();
    auto post_batch = [&] {
        if (flow.batch().empty())
            return;
        flow.post(cx.window, cx.list);
        since_post.restart();
    };

    for (qint64 i = 1; i <= n; ++i) {
        if (query_test_hooks::before_row)
            query_test_hooks::before_row(i);
        if (state->cancel.load() == 1)
            break;
        if (reader)
            reader(rs, i, flow.batch());
        db_next_row(rs);
        if (flow.batch().rows() >= batch_rows || ((i & 63) == 0 && since_post.elapsed() >= batch_ms))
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
