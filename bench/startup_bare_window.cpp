// The baseline of startup_bench: a bare Qt Widgets window, shown as soon as the application object
// exists.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(360, 240);
    window.show();
    return app.exec();
}
