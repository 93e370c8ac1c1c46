// The updater program, update.exe beside the main program.
#include "program.h"
#include "updater.h"
#include "updater_window.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto* window = new UpdaterWindow;
    set_main_window(window);
    on_updater_created(window);
    window->show();
    const int code = app.exec();
    // A worker may still run when the window is closed: the process ends without static clean-up.
    std::fflush(nullptr);
    ::_exit(code);
}
