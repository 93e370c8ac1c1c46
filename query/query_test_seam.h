#pragma once
// The tests' seam into the query windows: counters and hooks that the search and preview workers
// fire. Only tests include this header (and the files that define and fire the hooks).
#include "preview_controller.h"

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace query_test_hooks {
// Called by every search worker on its thread before the cancel test of result row i (from 1).
extern std::function<void(qint64 i)> before_row;
// Search workers started in this run, and search statements they sent.
extern std::atomic<int> workers_started;
extern std::atomic<int> statements_run;
// Times a search worker waited for the window thread to take batches of rows that it had posted.
extern std::atomic<int> batch_waits;
// Previews started and previews whose worker has ended (its last write posted or dropped); the
// lookups and picture fetches that previews made.
extern std::atomic<int> previews_started;
extern std::atomic<int> previews_finished;
extern std::atomic<int> preview_lookups;
extern std::atomic<int> preview_fetches;
// Called by a preview worker on its thread before it decides whether to take the step (the lookup,
// the fetch); `seq` numbers the previews of the window from 1.
extern std::function<void(int seq, PreviewStep step)> before_preview_step;
} // namespace query_test_hooks
