#include "web_worker_thread.h"

#include "worker_thread.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

// The thread and the one request that waits for it. web_request hands over one request at a time
// and waits for its end before the next (web_lock), so the slot is empty at every hand-over.
class WebWorkerThread
{
public:
    bool hand_over(WebRequestRecord record)
    {
        {
            std::lock_guard lock(mutex_);
            if (!started_ && !start())
                return false;
            next_ = std::move(record);
        }
        // A pipe's writer wakes a reader blocked in read() as a hand-over to it, typically on the
        // writer's own processor: much sooner than a condition variable's wake on another one.
        const char wake = 1;
        while (::write(wake_write_, &wake, 1) < 0 && errno == EINTR) {
        }
        return true;
    }

private:
    bool start()
    {
        if (wake_read_ < 0) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return false;
            wake_read_ = fds[0];
            wake_write_ = fds[1];
        }
        started_ = try_start_worker([this] { run(); });
        return started_;
    }

    [[noreturn]] void run()
    {
        for (;;) {
            char wake = 0;
            if (::read(wake_read_, &wake, 1) != 1)
                continue; // interrupted; the pipe's write end is never closed
            std::optional<WebRequestRecord> job;
            {
                std::lock_guard lock(mutex_);
                job.swap(next_);
            }
            if (job)
                web_request_worker(std::move(*job));
        }
    }

    std::mutex mutex_;
    bool started_ = false;
    std::optional<WebRequestRecord> next_;
    int wake_read_ = -1;
    int wake_write_ = -1;
};

} // namespace

bool run_on_web_worker(WebRequestRecord record)
{
    // Never destroyed: the thread waits on it until the process ends.
    static WebWorkerThread* const thread = new WebWorkerThread;
    return thread->hand_over(std::move(record));
}
