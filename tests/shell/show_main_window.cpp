// Shows the main window as start-up leaves it (top right, skinned, always on top) and the about
// window beside it, for screenshots under Xvfb (scripts/demo/screenshots): prints each window's
// frame as "NAME x y w h", then "ready", and stays up for the given number of seconds.
#include "about_window.h"
#include "main_window.h"
#include "program.h"
#include "screenshot_frames.h"
#include "skin.h"
#include "startup.h"
#include "test_support.h"
#include "window_controls.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;

    QTemporaryDir folder;
    testsupport::write_file_with_mode(folder.filePath(QStringLiteral("system/config/service.ini")),
                                      "[service]\r\nmaker_site_url=http://www.yanheng.example/\r\n");
    set_program_folder(folder.path());

    SkinH_Attach();
    MainWindow main;
    const int screen_width = QGuiApplication::primaryScreen()->geometry().width();
    main.move(main_window_left(screen_width, main.width()), 5);
    main.set_always_on_top(true);
    testsupport::control<QAction>(&main, QStringLiteral("总在最前"))->setChecked(true);
    main.show();
    SkinH_SetTitleMenuBar(&main, 1, 0, 0, 0);

    QWidget* about = open_about_window();
    about->move(40, 40);

    QTimer::singleShot(1500, [&] {
        testsupport::print_frame("main_window", &main);
        testsupport::print_frame("about_window", about);
        testsupport::print_ready();
    });
    testsupport::end_after(seconds);
    return app.exec();
}
