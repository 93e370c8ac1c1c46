#include "web_request.h"

#include "text_bytes.h"
#include "web_request_worker.h"
#include "web_result_area.h"
#include "web_worker_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace {

// Serialises web_request within the process: the records and the area serve one request at a time.
std::timed_mutex web_lock;
std::atomic<std::thread::id> web_lock_owner{};

bool thread_has_events()
{
    return QCoreApplication::instance() && QAbstractEventDispatcher::instance(QThread::currentThread());
}

// Holds web_lock; a thread that processes events keeps doing so while it waits for another
// thread's request to end. A request that is cancelled meanwhile gives up the wait (not held).
class WebLockHolder
{
public:
    explicit WebLockHolder(const WebRequestCancel* cancel)
    {
        const bool events = thread_has_events();
        if (events || cancel) {
            while (!web_lock.try_lock_for(std::chrono::milliseconds(5))) {
                if (cancel && cancel->cancelled())
                    return;
                if (events)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        } else {
            web_lock.lock();
        }
        held_ = true;
        web_lock_owner.store(std::this_thread::get_id());
    }
    ~WebLockHolder()
    {
        if (!held_)
            return;
        web_lock_owner.store(std::thread::id());
        web_lock.unlock();
    }
    WebLockHolder(const WebLockHolder&) = delete;
    WebLockHolder& operator=(const WebLockHolder&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
};

// Counts user input (keys, mouse buttons, motion, wheel) reaching the application's objects.
// Timers, paint and posted events are processed during the wait but do not start a new cycle:
// otherwise a blinking caret or a ticker would keep a silent server from ever timing out.
class UserInputWatch : public QObject
{
public:
    explicit UserInputWatch(std::function<void()> on_input) : on_input_(std::move(on_input)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            on_input_();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_input_;
};

enum class WaitEnd { worker_ended, timed_out, quit, cancelled };

// The waiting thread's side of the wait: its event loop and how the wait ended.
struct WaitState
{
    QEventLoop loop;
    std::optional<WaitEnd> end;

    void finish(WaitEnd how)
    {
        if (!end) {
            end = how;
            loop.quit();
        }
    }

    // The worker's end reaches the waiting thread as an event for the loop, which outlives the
    // worker's use of it (the worker calls this before it counts as ended, and web_request waits
    // for that end before the state goes away).
    void hear_end_of(WebWorkerControl& control)
    {
        control.on_end = [this] {
            QMetaObject::invokeMethod(
                &loop, [this] { finish(WaitEnd::worker_ended); }, Qt::QueuedConnection);
        };
    }
};

// Waits for the worker in cycles of `cycle`. With `state` the calling thread's events are processed
// meanwhile; a thread without events just waits, since nothing can arrive for it.
WaitEnd wait_for_worker(WebWorkerControl& control, WaitState* state, std::chrono::milliseconds cycle)
{
    if (!state) {
        std::unique_lock lock(control.mutex);
        return control.cv.wait_for(lock, cycle, [&] { return control.ended; }) ? WaitEnd::worker_ended
                                                                               : WaitEnd::timed_out;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(cycle);
    QObject::connect(&timer, &QTimer::timeout, &state->loop, [state] { state->finish(WaitEnd::timed_out); });
    std::optional<UserInputWatch> watch;
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) {
        watch.emplace([&timer] { timer.start(); }); // a new full cycle
        app->installEventFilter(&*watch);
    }
    timer.start();
    {
        std::lock_guard lock(control.mutex);
        if (control.ended)
            state->finish(WaitEnd::worker_ended);
    }
    if (!state->end)
        state->loop.exec();
    if (watch)
        app->removeEventFilter(&*watch);
    // The loop ended without the worker's end or a time-out: the application was asked to quit.
    // The request is over; the quit still takes effect in the caller's own loop.
    return state->end.value_or(WaitEnd::quit);
}

// A worker that still runs is asked to stop; it ends by itself and writes nothing more. Returns once
// it has ended, so that nothing of it touches the area, the control or the wait's loop afterwards.
void end_worker(WebWorkerControl& control)
{
    std::unique_lock lock(control.mutex);
    if (!control.ended) {
        lock.unlock();
        control.request_abort();
        lock.lock();
    }
    control.cv.wait(lock, [&] { return control.ended; });
}

struct WebResult
{
    QByteArray body;
    QByteArray headers;
};

// What the worker left in the area: the body only when the worker wrote its done text and the wait
// did not time out, the headers in any case. The area is closed (a large body keeps its memory).
WebResult take_result(WebResultArea& area, WaitEnd end)
{
    const char* base = area.address();
    const std::int32_t length = bytes_get_int32(read_memory(base, web_area::length_offset, 4));
    const QByteArray done = read_memory(base, web_area::done_offset, web_area::done_width);
    WebResult result;
    result.headers = bytes_to_text(read_memory(base, web_area::headers_offset, web_area::headers_width));
    const bool valid = done == web_done_text && end != WaitEnd::timed_out && end != WaitEnd::cancelled &&
                       length > 0 && std::size_t(length) <= web_area::body_capacity;
    if (valid)
        result.body = area.take_body(length);
    area.close();
    return result;
}

// A request that could not start: no body, and no headers for a caller that asked for them.
QByteArray nothing(QByteArray* response_headers)
{
    if (response_headers)
        response_headers->clear();
    return {};
}

} // namespace

// Makes the request under way cancellable through its WebRequestCancel: a cancel asks the worker to
// stop, which ends the wait with the worker's end.
class WebCancelAttach
{
public:
    WebCancelAttach(WebRequestCancel* cancel, const std::shared_ptr<WebWorkerControl>& control)
        : cancel_(cancel)
    {
        if (!cancel_)
            return;
        bool cancelled = false;
        {
            std::lock_guard lock(cancel_->mutex_);
            cancel_->running_ = control;
            cancelled = cancel_->cancelled_;
        }
        if (cancelled)
            control->request_abort();
    }
    ~WebCancelAttach()
    {
        if (!cancel_)
            return;
        std::lock_guard lock(cancel_->mutex_);
        cancel_->running_.reset();
    }
    WebCancelAttach(const WebCancelAttach&) = delete;
    WebCancelAttach& operator=(const WebCancelAttach&) = delete;

private:
    WebRequestCancel* cancel_;
};

void WebRequestCancel::cancel()
{
    std::shared_ptr<WebWorkerControl> running;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        running = running_;
    }
    if (running)
        running->request_abort();
}

bool WebRequestCancel::cancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

namespace {

QByteArray run_web_request(const QByteArray& url, const QByteArray& method, const QByteArray& proxy,
                           const QByteArray& user_name, const QByteArray& user_password,
                           const QByteArray& extra_headers, const QByteArray& post_data, int timeout_s,
                           QByteArray* response_headers, WebRequestCancel* cancel)
{
    // A request started from an event that our own wait dispatched gets nothing: the outer request
    // holds the lock and the area.
    if (web_lock_owner.load() == std::this_thread::get_id())
        return {};
    if (cancel && cancel->cancelled())
        return nothing(response_headers);
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const WebLockHolder lock(cancel);
    if (!lock.held() || (cancel && cancel->cancelled()))
        return nothing(response_headers);

    WebResultArea area;
    if (!area.open())
        return nothing(response_headers);

    auto control = std::make_shared<WebWorkerControl>();
    // A thread that processes events keeps doing so while it waits; one without events just waits,
    // since nothing can arrive for it.
    std::optional<WaitState> state;
    if (thread_has_events())
        state.emplace().hear_end_of(*control);
    if (!run_on_web_worker(WebRequestRecord{area.address(), web_record_marker, url, method, proxy, user_name,
                                            user_password, extra_headers, post_data, control}))
        return nothing(response_headers);

    WaitEnd end = WaitEnd::worker_ended;
    {
        const WebCancelAttach attach(cancel, control);
        if (timeout_s <= 0)
            timeout_s = 90;
        timeout_s = std::min(timeout_s, 2'000'000); // a cycle in milliseconds must fit a timer's int
        end = wait_for_worker(*control, state ? &*state : nullptr,
                              std::chrono::milliseconds(qint64(timeout_s) * 1000));
        end_worker(*control);
    }
    if (cancel && cancel->cancelled())
        end = WaitEnd::cancelled;

    area.set_body_written(control->body_written); // the worker has ended
    WebResult result = take_result(area, end);
    if (response_headers)
        *response_headers = std::move(result.headers);
    return std::move(result.body);
}

} // namespace

QByteArray web_request(const QByteArray& url, const QByteArray& method, const QByteArray& proxy,
                       const QByteArray& user_name, const QByteArray& user_password,
                       const QByteArray& extra_headers, const QByteArray& post_data, int timeout_s,
                       QByteArray* response_headers)
{
    return run_web_request(url, method, proxy, user_name, user_password, extra_headers, post_data, timeout_s,
                           response_headers, nullptr);
}

QByteArray web_request(const QByteArray& url, WebRequestCancel& cancel)
{
    return run_web_request(url, {}, {}, {}, {}, {}, {}, 90, nullptr, &cancel);
}
