/*
 * Builds a fixed-size dialog from its form and replaces its window flags to drop the frame.
 */
#include "loading_window.h"

#include "ui_loading_window.h"

LoadingWindow::LoadingWindow(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::LoadingWindow>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(356, 182);
}

LoadingWindow::~LoadingWindow() = default;
