#pragma once
// Work that belongs to the window thread, and waits that keep it responsive.
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

// True on the thread that owns the application object.
bool on_window_thread();

// Queues `fn` to the window thread. Calls from one thread run in the order they were posted.
// Called on the window thread itself, it is queued as well.
void post_to_window_thread(std::function<void()> fn);

// Queues `fn` to run only while `guard` still exists (a window closed meanwhile drops it).
void post_to_window(QObject* guard, std::function<void()> fn);

// The same for a worker that may outlive its window: it keeps a QPointer taken on the window thread
// and posts through it, so that the window's object is never touched off the window thread, also
// after the window has been deleted (a raw pointer to a deleted window cannot be guarded any more).
template <typename T> void post_to_window(const QPointer<T>& guard, std::function<void()> fn)
{
    post_to_window_thread([guard, fn = std::move(fn)] {
        if (guard)
            fn();
    });
}

// Runs `fn` on the window thread and returns when it has run (directly when already there).
void run_on_window_thread(const std::function<void()>& fn);

// Blocks until every write posted from this thread before the call has been applied.
void flush_window_thread_posts();

// Processes the window thread's events until `done()` is true. Returns at once if it already is.
void wait_processing_events(const std::function<bool()>& done);

// Processes events for the given time (the thread keeps serving the windows meanwhile).
void process_events_for(std::chrono::milliseconds duration);
