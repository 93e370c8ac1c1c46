#include "consult_windows.h"
#include "query_windows.h"
#include "startup.h"
#include "worker_thread.h"

#include <QApplication>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The embedded browser (loaded with the first chat window) refuses to start as root unless its
    // sandbox is off. Set here, while no other thread runs that could read the environment.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The font configuration takes a good part of the start-up (its files and caches are read before
    // the first text is shown); read on a worker meanwhile, it is ready when the first window needs
    // it. The call is safe alongside Qt's own, and without a thread Qt reads it itself.
    (void)try_start_worker([] { FcInit(); });
    QApplication app(argc, argv);
    register_query_windows();
    register_consult_windows();
    return run_program(app);
}
