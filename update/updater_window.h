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

    void set_status(const QString& text); // 标签1
    void set_notes(const QString& text);  // 编辑框1

private:
    std::unique_ptr<Ui::UpdaterWindow> ui;
};
