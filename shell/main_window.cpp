#include "main_window.h"

#include "ui_main_window.h"

#include "startup.h"

#include <QCloseEvent>
#include <QIcon>
#include <QSystemTrayIcon>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
}

MainWindow::~MainWindow()
{
    on_main_destroy(this);
}

void MainWindow::add_tray_icon()
{
    if (tray_)
        return;
    tray_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/images/tray.ico")), this);
    tray_->show();
}

void MainWindow::remove_tray_icon()
{
    delete tray_;
    tray_ = nullptr;
}

void MainWindow::set_always_on_top(bool on)
{
    const bool visible = isVisible();
    const QPoint where = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) {
        move(where);
        show();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
}
