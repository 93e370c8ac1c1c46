#include "worker_thread.h"

#include "worker_thread_seam.h"

#include <system_error>
#include <thread>

namespace worker_thread_seam {
std::atomic<bool> fail_thread_start{false};
} // namespace worker_thread_seam

bool try_start_worker(std::function<void()> work)
{
    if (worker_thread_seam::fail_thread_start.load())
        return false;
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void start_worker(std::function<void()> work)
{
    if (!try_start_worker(work))
        work();
}
