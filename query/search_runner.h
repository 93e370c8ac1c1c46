#pragma once
// The protocol between the window thread and a query window's search worker: the start (ready := 0
// on the window thread, then the worker in a thread of its own), the worker, and the wait of a close
// for a running worker.
//
// The worker runs the window's SearchPrepare on the window thread first, then does the rest on every
// path: " 查找数据中..请耐心等候！" (unless a close has started), the list emptied, the statement, the
// cancel test before every result row, rows posted in batches, the final count (not after a cancel),
// the result freed, and ready := 1 / cancel := 0 as the last item applied on the window thread,
// after every other write of the worker. It never touches a widget: its writes are posted in the
// order it makes them, guarded by the window, so that nothing reaches a window that has closed.
#include "query_state.h"
#include "search_plan.h"

#include <QPointer>

class ListView;
class QLabel;
class QWidget;

class SearchRunner
{
public:
    // The window, its result list and its status label, which the workers write; all may be null.
    SearchRunner(QueryWindowState& state, QWidget* window, ListView* list, QLabel* status);

    bool ready() const { return state_.ready.load() == 1; }
    // ready := 0, then the worker in a thread of its own. A thread that cannot be started leaves the
    // window ready, its list and status as they were.
    void start(SearchPrepare prepare);
    // The close while a search runs: cancel := 1, then the wait.
    void cancel_and_wait();
    // "正在退出...请稍后" in the status label, then events processed until ready is 1.
    void wait_search_end();

private:
    QueryWindowState& state_;
    QPointer<QWidget> window_;
    QPointer<ListView> list_;
    QPointer<QLabel> status_;
};
