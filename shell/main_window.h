#pragma once
#include <QMainWindow>
#include <memory>

namespace Ui {
class MainWindow;
}
class QSystemTrayIcon;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindow* form() const { return ui.get(); }

    // Tray icon of the end of start-up; removed when the window is destroyed.
    void add_tray_icon();
    void remove_tray_icon();
    QSystemTrayIcon* tray_icon() const { return tray_; }

    // Always on top without losing the window's place.
    void set_always_on_top(bool on);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::MainWindow> ui;
    QSystemTrayIcon* tray_ = nullptr;
};
