#include "screenshot_frames.h"

#include <QRect>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace testsupport {

void print_frame(const char* name, const QWidget* window, const QWidget* popup)
{
    if (!window)
        return;
    QRect r = window->frameGeometry();
    if (popup && popup->isVisible())
        r = r.united(popup->frameGeometry());
    QTextStream(stdout) << name << ' ' << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height()
                        << Qt::endl;
}

void print_ready()
{
    QTextStream(stdout) << "ready" << Qt::endl;
}

void end_after(int seconds)
{
    QTimer::singleShot(seconds * 1000, [] { ::_exit(0); });
}

} // namespace testsupport
