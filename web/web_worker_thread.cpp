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
        // A reader blocked on a pipe is woken as a hand-over from the writer, which the scheduler
        // may run on the writer's processor: in a tight exchange several times sooner than the wake
        // of a condition variable here.
        const char wake = 1;
        ssize_t n = 0;
        do {
            n = ::write(wake_write_, &wake, 1);
        } while (n < 0 && errno == EINTR);
        if (n == 1)
            return true;
        // Not woken, so the thread will never take it: the request has not run.
        std::lock_guard lock(mutex_);
        next_.reset();
        return false;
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
