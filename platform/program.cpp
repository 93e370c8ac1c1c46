#include "program.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {
std::mutex g_mutex;
QString g_folder;
QPointer<QObject> g_main_window;
std::function<void()> g_hook;
std::atomic<bool> g_ending{false};
std::atomic<bool> g_end_queued{false};

void finish_on_window_thread()
{
    // Cleared so that a later end_program can queue again when a hook has kept the process alive.
    g_end_queued = false;
    QObject* w = nullptr;
    std::function<void()> hook;
    {
        std::lock_guard lock(g_mutex);
        w = g_main_window.data();
        g_main_window = nullptr;
        hook = g_hook;
    }
    // Deleted after the lock is released: a destructor that calls back into these functions would
    // otherwise wait for the same mutex forever.
    delete w;
    if (hook) {
        hook();
        return;
    }
    // _exit skips static destructors, so detached workers never see destroyed globals. It does not
    // flush stdio either, hence the explicit flush.
    std::fflush(nullptr);
    ::_exit(0);
}
} // namespace

QString program_folder()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_folder.isEmpty())
            return g_folder;
    }
    const QByteArray env = qgetenv("YH_PROGRAM_FOLDER");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QCoreApplication::applicationDirPath();
}

void set_program_folder(const QString& folder)
{
    std::lock_guard lock(g_mutex);
    g_folder = folder;
    // "/opt/yh//" becomes "/opt/yh"; the size check keeps a plain "/" intact.
    while (g_folder.size() > 1 && g_folder.endsWith(u'/'))
        g_folder.chop(1);
}

QString main_program_path()
{
    return program_folder() + u'/' + QString::fromUtf8(main_program_file_name);
}

QString updater_program_path()
{
    return program_folder() + QStringLiteral("/update.exe");
}

bool start_program(const QString& path)
{
    return QProcess::startDetached(path, {}, program_folder());
}

void set_main_window(QObject* window)
{
    std::lock_guard lock(g_mutex);
    g_main_window = window;
}

void end_program()
{
    g_ending = true;
    // exchange returns the earlier value, so of several simultaneous calls one queues the end.
    if (g_end_queued.exchange(true))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::fflush(nullptr);
        ::_exit(0);
    }
    // Queued also on the window thread: the calling handler returns first, and a call made before
    // the main loop starts takes effect in the first event loop that runs (a modal window's, say).
    QMetaObject::invokeMethod(app, &finish_on_window_thread, Qt::QueuedConnection);
}

bool program_ending()
{
    return g_ending;
}

void set_end_program_hook(std::function<void()> hook)
{
    std::lock_guard lock(g_mutex);
    g_hook = std::move(hook);
}

void reset_program_ending()
{
    g_ending = false;
    g_end_queued = false;
}
