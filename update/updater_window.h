#pragma once
// The updater's one window: the status line, and the update notes in a group box.
#include <QWidget>

#include <memory>

namespace Ui {
class UpdaterWindow;
}

class UpdaterWindow : public QWidget
{
    Q_OBJECT
public:
    explicit UpdaterWindow(QWidget* parent = nullptr);
    ~UpdaterWindow() override;
    Ui::UpdaterWindow* form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::UpdaterWindow> ui;
};
