// The updater program, update.exe beside the main program.
#include "ftp_download.h"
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
    // A worker may still run when the window is closed: the process ends without static clean-up,
    // and without the part of the archive downloaded so far.
    remove_unfinished_downloads();
    std::fflush(nullptr);
    ::_exit(code);
}
