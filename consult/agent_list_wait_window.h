#pragma once
// 更新客服列表: the small window that stands on screen while the consulting window builds its agent
// list. It has no handlers of its own; the consulting window destroys it when its list is built.
#include <QWidget>
#include <memory>

namespace Ui {
class AgentListWaitWindow;
}

class AgentListWaitWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AgentListWaitWindow(QWidget* parent = nullptr);
    ~AgentListWaitWindow() override;

private:
    std::unique_ptr<Ui::AgentListWaitWindow> ui;
};
