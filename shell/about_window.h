#pragma once
// 关于程序: who made the program, the supplier's site and the version. It has no handlers of its
// own and closes with its title bar's close button.
#include <QWidget>
#include <memory>

namespace Ui {
class AboutWindow;
}

class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
    ~AboutWindow() override;

private:
    std::unique_ptr<Ui::AboutWindow> ui;
};

// Shows the about window, creating it when there is none; an open one comes to the front.
QWidget* open_about_window(QWidget* owner = nullptr);
