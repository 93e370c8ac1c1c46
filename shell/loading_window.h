#pragma once
#include <QDialog>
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
    Ui::LoadingWindow* form() const { return ui.get(); }

protected:
    void reject() override {}   // Esc does not close it; the database thread does.

private:
    std::unique_ptr<Ui::LoadingWindow> ui;
};
