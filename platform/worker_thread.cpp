#include "worker_thread.h"

#include <system_error>
#include <thread>

void start_worker(std::function<void()> work)
{
    try {
        std::thread(work).detach();
        return;
    } catch (const std::system_error&) {
    }
    work();
}
