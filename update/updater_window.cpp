#include "updater_window.h"

#include "ui_updater_window.h"

UpdaterWindow::UpdaterWindow(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::UpdaterWindow>())
{
    ui->setupUi(this);
    setFixedSize(439, 256);
    move(50, 50);
}

UpdaterWindow::~UpdaterWindow() = default;
