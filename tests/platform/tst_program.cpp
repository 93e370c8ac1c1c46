// The program folder and the one way the program ends.
#include "program.h"
#include "window_thread.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;

class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void program_folder_sources();
    void end_program_from_a_worker();
    void end_program_on_the_window_thread_is_queued();
    void process_ends_with_code_0_data();
    void process_ends_with_code_0();
};

void TestProgram::program_folder_sources()
{
    qunsetenv("YH_PROGRAM_FOLDER");
    QCOMPARE(program_folder(), QCoreApplication::applicationDirPath());
    qputenv("YH_PROGRAM_FOLDER", "/srv/yh");
    QCOMPARE(program_folder(), u"/srv/yh"_s);
    set_program_folder(u"/opt/砚衡//"_s);
    QCOMPARE(program_folder(), u"/opt/砚衡"_s);
    set_program_folder(u"/"_s);
    QCOMPARE(program_folder(), u"/"_s);
    set_program_folder(QString());
    QCOMPARE(program_folder(), u"/srv/yh"_s);
    qunsetenv("YH_PROGRAM_FOLDER");
}

// Called from a worker (twice), the end runs once, on the window thread: the main window is
// destroyed first, then the final step (here the test's hook in place of the process exit).
void TestProgram::end_program_from_a_worker()
{
    reset_program_ending();
    QVERIFY(!program_ending());
    auto* window = new QWidget;
    QPointer<QWidget> alive(window);
    QThread* window_thread = QThread::currentThread();
    QThread* destroyed_on = nullptr;
    QThread* hook_on = nullptr;
    int hooks = 0;
    bool window_gone_at_hook = false;
    connect(
        window, &QObject::destroyed, this, [&] { destroyed_on = QThread::currentThread(); },
        Qt::DirectConnection);
    set_main_window(window);
    set_end_program_hook([&] {
        ++hooks;
        hook_on = QThread::currentThread();
        window_gone_at_hook = alive.isNull();
    });

    bool ending_seen_by_worker = false;
    std::thread worker([&] {
        end_program();
        ending_seen_by_worker = program_ending();
        end_program();
    });
    worker.join();
    QVERIFY(ending_seen_by_worker);
    QVERIFY(program_ending());
    wait_processing_events([&] { return hooks > 0; });
    QCoreApplication::processEvents();
    QCOMPARE(hooks, 1);
    QCOMPARE(hook_on, window_thread);
    QCOMPARE(destroyed_on, window_thread);
    QVERIFY(window_gone_at_hook);
    QVERIFY(program_ending());

    // Without a main window the end still completes.
    reset_program_ending();
    QVERIFY(!program_ending());
    std::thread([] { end_program(); }).join();
    wait_processing_events([&] { return hooks > 1; });
    QCOMPARE(hooks, 2);
    set_end_program_hook(nullptr);
}

void TestProgram::end_program_on_the_window_thread_is_queued()
{
    reset_program_ending();
    auto* window = new QWidget;
    QPointer<QWidget> alive(window);
    set_main_window(window);
    int hooks = 0;
    set_end_program_hook([&] { ++hooks; });
    end_program();
    // The calling handler returns first.
    QVERIFY(program_ending());
    QCOMPARE(hooks, 0);
    QVERIFY(!alive.isNull());
    wait_processing_events([&] { return hooks > 0; });
    QVERIFY(alive.isNull());
    QCOMPARE(hooks, 1);
    set_end_program_hook(nullptr);
    reset_program_ending();
}

void TestProgram::process_ends_with_code_0_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("from a worker, in the main loop") << u"worker"_s;
    QTest::newRow("before the main loop") << u"before-loop"_s;
}

// The real end: the process exits with code 0 after the main window was destroyed, also while a
// detached worker still runs and before the main loop has started.
void TestProgram::process_ends_with_code_0()
{
    QFETCH(QString, mode);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"YH_TEST_END_PROGRAM"_s, mode);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), "window destroyed\n"_ba);
}

namespace {
// The child of process_ends_with_code_0.
int end_program_child(int argc, char** argv, const QByteArray& mode)
{
    QApplication app(argc, argv);
    auto* window = new QWidget;
    QObject::connect(window, &QObject::destroyed, [] { std::fputs("window destroyed\n", stdout); });
    set_main_window(window);
    std::thread([] {
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }).detach();
    if (mode == "before-loop")
        end_program();
    else
        std::thread([] { end_program(); }).detach();
    app.exec();
    return 3; // not reached: the end exits the process
}
} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = qgetenv("YH_TEST_END_PROGRAM");
    if (!mode.isEmpty())
        return end_program_child(argc, argv, mode);
    QApplication app(argc, argv);
    TestProgram test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program.moc"
