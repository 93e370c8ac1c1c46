#include "consult_windows.h"
#include "query_windows.h"
#include "startup.h"

#include <QApplication>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The embedded browser (loaded with the first chat window) refuses to start as root unless its
    // sandbox is off. Set here, while no other thread runs that could read the environment.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    register_query_windows();
    register_consult_windows();
    return run_program(app);
}
