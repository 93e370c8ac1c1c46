#pragma once
// Starting a worker thread that nobody waits for: the one way the programs start their workers.
#include <functional>

// Runs `work` in a new detached thread. False when the system cannot start one (no resources):
// `work` has not run then, and the caller decides what takes its place.
[[nodiscard]] bool try_start_worker(std::function<void()> work);

// Runs `work` in a new detached thread, or on the calling thread when no thread can be started, so
// that the work is done all the same and the program does not end.
void start_worker(std::function<void()> work);
