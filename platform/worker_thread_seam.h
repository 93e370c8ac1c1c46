#pragma once
// The tests' seam into worker_thread.h: only tests include this (and the file that defines it).
#include <atomic>

namespace worker_thread_seam {
// While set, starting a worker thread fails as it does when the system has no thread to give.
extern std::atomic<bool> fail_thread_start;
} // namespace worker_thread_seam
