#include "updater_window.h"

#include "ui_updater_window.h"

UpdaterWindow::UpdaterWindow(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::UpdaterWindow>())
{
    ui->setupUi(this);
    setFixedSize(439, 256);
    move(50, 50);
}

UpdaterWindow::~UpdaterWindow() = default;

void UpdaterWindow::set_status(const QString& text)
{
    ui->标签1->setText(text);
}

void UpdaterWindow::set_notes(const QString& text)
{
    ui->编辑框1->setPlainText(text);
}
