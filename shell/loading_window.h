#pragma once
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class LoadingWindow;
}

// Splash window shown modally while the program loads its settings and connects.
class LoadingWindow : public QDialog
{
    Q_OBJECT
public:
    explicit LoadingWindow(QWidget* parent = nullptr);
    ~LoadingWindow() override;

    // What start-up is doing, on the picture.
    void show_progress(const QString& text);
    // The local version, at the top right.
    void show_version(const QString& text);

protected:
    void reject() override {} // Esc does not close it; the database thread does.

private:
    std::unique_ptr<Ui::LoadingWindow> ui;
};
