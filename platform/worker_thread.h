#pragma once
// Starting a worker thread that nobody waits for.
#include <functional>

// Runs `work` in a new detached thread. When the system cannot start one (std::system_error: no
// resources), `work` runs on the calling thread instead, so that the work is done all the same and
// the program does not end.
void start_worker(std::function<void()> work);
