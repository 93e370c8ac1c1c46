// Loaded into the programs that startup_bench starts (LD_PRELOAD), and into nothing else. When the
// environment names a descriptor in YH_STARTUP_PROBE_FD, it writes a line there for the first
// exposure of each window and for the hiding of each top-level widget:
//   expose CLASS NS
//   hide CLASS NS
// CLASS is the class name of the window's widget ("QWindow" for a window without one), NS the time of
// CLOCK_MONOTONIC in nanoseconds, the clock of the bench's std::chrono::steady_clock.
#include <QApplication>
#include <QEvent>
#include <QSet>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
int g_fd = -1;

long long monotonic_ns()
{
    timespec ts = {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void report(const char* what, const char* class_name)
{
    char line[256];
    const int n = std::snprintf(line, sizeof line, "%s %s %lld\n", what, class_name, monotonic_ns());
    if (n > 0)
        (void)!::write(g_fd, line, size_t(std::min(n, int(sizeof line) - 1)));
}

const char* class_of(const QWindow* window)
{
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == window)
            return w->metaObject()->className();
    }
    return "QWindow";
}

class Probe : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed() && !exposed_.contains(window)) {
                exposed_.insert(window);
                report("expose", class_of(window));
            }
        } else if (event->type() == QEvent::Hide && watched->isWidgetType() &&
                   static_cast<QWidget*>(watched)->isWindow()) {
            report("hide", watched->metaObject()->className());
        }
        return false;
    }

private:
    QSet<const QWindow*> exposed_;
};

void install_probe()
{
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("YH_STARTUP_PROBE_FD", &ok);
    if (!ok || fd < 0)
        return;
    g_fd = fd;
    QCoreApplication::instance()->installEventFilter(new Probe); // lives as long as the process
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(install_probe)
