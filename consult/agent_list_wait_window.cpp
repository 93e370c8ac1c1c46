#include "agent_list_wait_window.h"

#include "ui_agent_list_wait_window.h"

AgentListWaitWindow::AgentListWaitWindow(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::AgentListWaitWindow>())
{
    ui->setupUi(this);
    setFixedSize(size());
}

AgentListWaitWindow::~AgentListWaitWindow() = default;
