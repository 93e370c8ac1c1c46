#include "window_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>

bool on_window_thread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void post_to_window_thread(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void post_to_window(QObject* guard, std::function<void()> fn)
{
    QPointer<QObject> p(guard);
    post_to_window_thread([p, fn = std::move(fn)] {
        // Tested when the call is delivered, not when it is posted, so a window deleted in between
        // is noticed.
        if (p)
            fn();
    });
}

void run_on_window_thread(const std::function<void()>& fn)
{
    // A blocking queued call from the window thread to itself would deadlock, so fn is called
    // directly there.
    if (on_window_thread() || !QCoreApplication::instance()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}

void flush_window_thread_posts()
{
    if (on_window_thread() || !QCoreApplication::instance())
        return;
    // Posted events of one application object are delivered in order, so an empty blocking call
    // returns after everything posted before it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::BlockingQueuedConnection);
}

void wait_processing_events(const std::function<bool()>& done)
{
    while (!done()) {
        // Another thread just polls done() every 2 ms, and done() then runs on that thread.
        if (on_window_thread()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents();
        }
        if (done())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void process_events_for(std::chrono::milliseconds duration)
{
    QDeadlineTimer deadline(duration.count());
    if (!on_window_thread()) {
        std::this_thread::sleep_for(duration);
        return;
    }
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The sleep never passes the deadline: with 1 ms left it sleeps 1 ms, not 2.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(2, deadline.remainingTime())));
    }
}
