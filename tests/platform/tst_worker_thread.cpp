// The one starter of worker threads: the work runs in a thread of its own; when no thread can be had,
// try_start_worker reports it without running the work and start_worker runs it on the caller.
#include "worker_thread.h"
#include "worker_thread_seam.h"

#include <QTest>

#include <atomic>
#include <thread>

class TestWorkerThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void starts_and_falls_back_data()
    {
        QTest::addColumn<bool>("no_thread");
        QTest::addColumn<bool>("fall_back"); // start_worker, else try_start_worker
        QTest::addColumn<bool>("started");   // what try_start_worker reports
        QTest::addColumn<bool>("ran");       // whether the work runs at all
        QTest::addColumn<bool>("on_caller"); // ... and on the calling thread, before the return
        QTest::newRow("try: a thread of its own") << false << false << true << true << false;
        QTest::newRow("try without a thread: reported, not run") << true << false << false << false << false;
        QTest::newRow("start: a thread of its own") << false << true << true << true << false;
        QTest::newRow("start without a thread: on the caller") << true << true << true << true << true;
    }

    void starts_and_falls_back()
    {
        QFETCH(bool, no_thread);
        QFETCH(bool, fall_back);
        QFETCH(bool, started);
        QFETCH(bool, ran);
        QFETCH(bool, on_caller);
        std::atomic<bool> done{false};
        std::atomic<bool> ran_on_caller{false};
        const std::thread::id caller = std::this_thread::get_id();
        auto work = [&] {
            ran_on_caller = std::this_thread::get_id() == caller;
            done = true;
        };
        worker_thread_seam::fail_thread_start = no_thread;
        bool reported = true;
        if (fall_back)
            start_worker(work);
        else
            reported = try_start_worker(work);
        worker_thread_seam::fail_thread_start = false;
        QCOMPARE(reported, started);
        if (on_caller)
            QVERIFY(done.load()); // done before start_worker returned
        if (ran)
            QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
        else
            QVERIFY(!done.load());
        QCOMPARE(ran_on_caller.load(), on_caller);
    }
};

QTEST_GUILESS_MAIN(TestWorkerThread)
#include "tst_worker_thread.moc"
