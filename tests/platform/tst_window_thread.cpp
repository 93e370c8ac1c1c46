// Work posted to the window thread, and the waits that keep it serving events.
#include "window_thread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

class TestWindowThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void posts_of_a_worker_arrive_in_order();
    void posts_from_several_workers_keep_each_order();
    void guarded_posts_stop_when_the_guard_is_gone();
    void post_on_the_window_thread_is_queued();
    void run_on_window_thread_from_a_worker();
    void waits_serve_events();
};

// A worker's writes, guarded or not, arrive in the order it made them; a flush returns once all of
// them have been applied.
void TestWindowThread::posts_of_a_worker_arrive_in_order()
{
    QObject guard;
    std::vector<int> applied;
    size_t applied_at_flush = 0;
    std::atomic<bool> done{false};
    bool worker_on_window_thread = true;
    std::thread worker([&] {
        worker_on_window_thread = on_window_thread();
        for (int i = 0; i < 2000; ++i) {
            if (i % 3)
                post_to_window(&guard, [&applied, i] { applied.push_back(i); });
            else
                post_to_window_thread([&applied, i] { applied.push_back(i); });
        }
        flush_window_thread_posts();
        applied_at_flush = applied.size(); // written only by the window thread, which is idle in the flush
        done = true;
    });
    wait_processing_events([&] { return done.load(); });
    worker.join();
    QVERIFY(on_window_thread());
    QVERIFY(!worker_on_window_thread);
    QCOMPARE(applied_at_flush, size_t(2000));
    std::vector<int> expected(2000);
    for (int i = 0; i < 2000; ++i)
        expected[size_t(i)] = i;
    QCOMPARE(applied, expected);
}

void TestWindowThread::posts_from_several_workers_keep_each_order()
{
    constexpr int workers = 4, posts = 500;
    std::vector<std::vector<int>> seen(workers);
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < posts; ++i)
                post_to_window_thread([&seen, t, i] { seen[size_t(t)].push_back(i); });
            flush_window_thread_posts();
            ++finished;
        });
    }
    wait_processing_events([&] { return finished == workers; });
    for (auto& th : threads)
        th.join();
    std::vector<int> expected(posts);
    for (int i = 0; i < posts; ++i)
        expected[size_t(i)] = i;
    for (const auto& s : seen)
        QCOMPARE(s, expected);
}

// A window that closes stops the writes still queued for it and every later one. The worker posts
// through a QPointer taken on the window thread, never through the window's own pointer once the
// window may be gone.
void TestWindowThread::guarded_posts_stop_when_the_guard_is_gone()
{
    auto* window = new QObject;
    const QPointer<QObject> guard(window);
    int applied = 0, unguarded = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            post_to_window(guard, [&] { ++applied; });
        flush_window_thread_posts();
        run_on_window_thread([&] { delete window; });
        for (int i = 0; i < 5; ++i) {
            post_to_window(guard, [&] { ++applied; });
            post_to_window_thread([&] { ++unguarded; });
        }
        flush_window_thread_posts();
        done = true;
    });
    wait_processing_events([&] { return done.load(); });
    worker.join();
    QCOMPARE(applied, 5);
    QCOMPARE(unguarded, 5);

    // Queued while the window existed (by its own pointer or a QPointer), deleted before the queue ran.
    auto* second = new QObject;
    post_to_window(second, [&] { ++applied; });
    post_to_window(QPointer<QObject>(second), [&] { ++applied; });
    delete second;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(applied, 5);
}

void TestWindowThread::post_on_the_window_thread_is_queued()
{
    bool ran = false;
    post_to_window_thread([&] { ran = true; });
    QVERIFY(!ran);
    wait_processing_events([&] { return ran; });
    QVERIFY(ran);

    // run_on_window_thread on the window thread itself runs at once.
    bool direct = false;
    run_on_window_thread([&] { direct = true; });
    QVERIFY(direct);
}

// A worker's call runs on the window thread and returns once it has run.
void TestWindowThread::run_on_window_thread_from_a_worker()
{
    QThread* window_thread = QThread::currentThread();
    QThread* ran_on = nullptr;
    bool seen_on_window_thread = false;
    int value = 0, value_after_call = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        run_on_window_thread([&] {
            ran_on = QThread::currentThread();
            seen_on_window_thread = on_window_thread();
            value = 42;
        });
        value_after_call = value;
        done = true;
    });
    wait_processing_events([&] { return done.load(); });
    worker.join();
    QCOMPARE(ran_on, window_thread);
    QVERIFY(seen_on_window_thread);
    QCOMPARE(value_after_call, 42);
}

void TestWindowThread::waits_serve_events()
{
    // Returns at once when already done.
    int calls = 0;
    wait_processing_events([&] { return ++calls > 0; });
    QCOMPARE(calls, 1);

    // Timers and posted work run meanwhile.
    bool fired = false;
    QTimer::singleShot(20ms, [&] { fired = true; });
    wait_processing_events([&] { return fired; });
    QVERIFY(fired);

    bool posted = false;
    post_to_window_thread([&] { posted = true; });
    process_events_for(30ms);
    QVERIFY(posted);

    // On a worker the wait is a plain sleep that touches no events.
    std::atomic<bool> worker_done{false};
    bool worker_posted = false;
    std::thread worker([&] {
        post_to_window_thread([&] { worker_posted = true; });
        process_events_for(10ms);
        worker_done = true;
    });
    worker.join();
    QVERIFY(worker_done);
    QVERIFY(!worker_posted);
    wait_processing_events([&] { return worker_posted; });
}

QTEST_GUILESS_MAIN(TestWindowThread)
#include "tst_window_thread.moc"
