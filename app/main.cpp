#include "consult_windows.h"
#include "query_windows.h"
#include "startup.h"

#include <QApplication>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The embedded browser refuses to start as root unless its sandbox is off. Set before the
    // application object exists, which is when the browser reads it.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The embedded browser shares OpenGL contexts with the windows; this too must be set first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    register_query_windows();
    register_consult_windows();
    return run_program(app);
}
