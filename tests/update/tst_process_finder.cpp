// Finding the main program among the running processes by its executable's file name, and ending
// it. Runs in a PID namespace of its own, so that it only ever sees and ends its own processes.
#include "process_finder.h"
#include "test_support.h"
#include "update_test_util.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace updatetest;

namespace {
const QString main_name = QStringLiteral("砚衡小助手.exe");
} // namespace

class TestProcessFinder : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    std::vector<std::unique_ptr<QProcess>> started_;

    // Starts a copy of the stand-in program under `file_name` in its own folder.
    QProcess* start_copy(const QString& file_name, const std::function<void()>& in_child = {})
    {
        const QString folder = dir_.filePath(QString::number(started_.size()));
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        const QString program = folder + u'/' + file_name;
        QFile::copy(fake_main_program(), program);
        auto p = std::make_unique<QProcess>();
        if (in_child)
            p->setChildProcessModifier(in_child);
        p->start(program, {});
        if (!p->waitForStarted())
            return nullptr;
        // Wait until it runs its own file (and not the starter's any more).
        for (int i = 0; i < 1000 && started_log(folder).isEmpty(); ++i)
            QTest::qWait(10);
        started_.push_back(std::move(p));
        return started_.back().get();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(::getpid(), pid_t(1)); // the first process of its own namespace
    }

    void cleanup()
    {
        for (auto& p : started_) {
            p->kill();
            p->waitForFinished();
        }
        started_.clear();
    }

    void nothing_running() { QCOMPARE(find_process_by_name(main_name), 0u); }

    void found_by_file_name_in_any_case_data()
    {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QString>("searched");
        QTest::newRow("same") << main_name << main_name;
        QTest::newRow("extension in capitals") << QStringLiteral("砚衡小助手.EXE") << main_name;
        QTest::newRow("searched in capitals") << main_name << QStringLiteral("砚衡小助手.Exe");
        QTest::newRow("Latin letters") << QStringLiteral("Program.exe") << QStringLiteral("PROGRAM.EXE");
    }
    void found_by_file_name_in_any_case()
    {
        QFETCH(QString, file_name);
        QFETCH(QString, searched);
        // The name is longer than the kernel's 15-byte command name: that one plays no part.
        QProcess* p = start_copy(file_name);
        QVERIFY(p);
        QCOMPARE(find_process_by_name(searched), std::uint32_t(p->processId()));
        QCOMPARE(find_process_by_name(QStringLiteral("砚衡小助手")), 0u);
        QCOMPARE(find_process_by_name(searched + u'x'), 0u);
    }

    void started_through_a_link()
    {
        QProcess* p = start_copy(QStringLiteral("other.bin"));
        QVERIFY(p);
        const QString link = dir_.filePath(main_name);
        QVERIFY(QFile::link(p->program(), link));
        QProcess through;
        through.start(link, {});
        QVERIFY(through.waitForStarted());
        // The executable's file is "other.bin" for both; the link's name is not looked at.
        QTest::qWait(200);
        QCOMPARE(find_process_by_name(main_name), 0u);
        QCOMPARE(find_process_by_name(QStringLiteral("other.bin")), std::uint32_t(p->processId()));
        through.kill();
        through.waitForFinished();
    }

    void removed_file_is_still_found()
    {
        QProcess* p = start_copy(main_name);
        QVERIFY(p);
        QVERIFY(QFile::remove(p->program()));
        QCOMPARE(process_file_name(std::uint32_t(p->processId())), main_name.toUtf8());
        QCOMPARE(find_process_by_name(main_name), std::uint32_t(p->processId()));
    }

    void two_copies_only_the_first_ended()
    {
        QProcess* first = start_copy(main_name);
        QProcess* second = start_copy(main_name);
        QVERIFY(first && second);
        QVERIFY(first->processId() < second->processId());
        const std::uint32_t id = find_process_by_name(main_name);
        QCOMPARE(id, std::uint32_t(first->processId()));
        QVERIFY(terminate_process(id, main_name));
        // Gone when terminate_process returns, before anything else happens.
        QVERIFY(!running(first->processId()));
        QVERIFY(running(second->processId()));
        QVERIFY(first->waitForFinished(5000));
        QCOMPARE(first->exitStatus(), QProcess::CrashExit); // SIGKILL: there is no exit code 0
        QCOMPARE(find_process_by_name(main_name), std::uint32_t(second->processId()));
    }

    void another_users_process_is_neither_found_nor_ended()
    {
        QProcess* theirs = start_copy(main_name, [] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(127);
        });
        QVERIFY(theirs);
        QVERIFY(!process_of_this_user(std::uint32_t(theirs->processId())));
        QCOMPARE(find_process_by_name(main_name), 0u);
        QVERIFY(!terminate_process(std::uint32_t(theirs->processId())));
        QTest::qWait(100);
        QVERIFY(running(theirs->processId()));
        QProcess* mine = start_copy(main_name);
        QVERIFY(mine);
        QCOMPARE(find_process_by_name(main_name), std::uint32_t(mine->processId()));
    }

    void checked_again_before_it_is_ended()
    {
        QProcess* p = start_copy(QStringLiteral("other.bin"));
        QVERIFY(p);
        // An id that no longer runs the named program is not ended.
        QVERIFY(!terminate_process(std::uint32_t(p->processId()), main_name));
        QVERIFY(running(p->processId()));
        QVERIFY(!terminate_process(0));
        QVERIFY(!terminate_process(std::uint32_t(::getpid())));
        QVERIFY(!terminate_process(4000000)); // no such process
    }
};

int main(int argc, char** argv)
{
    testsupport::enter_own_pid_namespace(argc, argv);
    QCoreApplication app(argc, argv);
    TestProcessFinder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_process_finder.moc"
