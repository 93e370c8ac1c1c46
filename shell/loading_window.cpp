#include "loading_window.h"

#include "ui_loading_window.h"

LoadingWindow::LoadingWindow(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::LoadingWindow>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(356, 182);
}

LoadingWindow::~LoadingWindow() = default;

void LoadingWindow::show_progress(const QString& text)
{
    ui->透明标签1->setText(text);
}

void LoadingWindow::show_version(const QString& text)
{
    ui->标签1->setText(text);
}
