#include "consult_windows.h"

#include "agent_list_wait_window.h"
#include "chat_window.h"
#include "feedback_window.h"
#include "inquiry_window.h"
#include "window_registry.h"

#include <QPointer>

#include <deque>

namespace {
QWidget* g_wait = nullptr;           // 更新客服列表
QWidget* g_chat = nullptr;           // 在线客服
QPointer<InquiryWindow> g_inquiry;   // 在线质询 (the one the user has not closed)
QPointer<FeedbackWindow> g_feedback; // 建议与BUG提交, while it is open

// The agent lists are built on the window thread, where a build waits for its probes while events
// are processed. A build that starts inside another's wait would find the web module busy on this
// thread, so builds run one after another: windows opened meanwhile queue here.
bool g_building = false;
std::deque<QPointer<InquiryWindow>> g_pending;

// Shows an open window again in front; a window that the user has closed stays closed.
void bring_to_front(QWidget* w)
{
    if (!w || !w->isVisible())
        return;
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
}

bool inquiry_open()
{
    return g_inquiry && !g_inquiry->closed_early();
}

QWidget* open_wait_window()
{
    if (inquiry_open()) {
        // Its list is built or being built: no new wait window.
        bring_to_front(g_wait);
        return g_wait;
    }
    return show_single_window(g_wait, [] { return new AgentListWaitWindow; });
}

QWidget* open_inquiry_window()
{
    if (inquiry_open()) {
        bring_to_front(g_inquiry);
        bring_to_front(g_wait);
        return g_inquiry;
    }
    auto* wait = qobject_cast<AgentListWaitWindow*>(g_wait);
    QPointer<InquiryWindow> window = new InquiryWindow(wait);
    g_inquiry = window;
    window->show();
    window->raise();
    window->activateWindow();
    // The wait window stays in front of it while the list is built.
    bring_to_front(wait);
    g_pending.push_back(window);
    if (g_building)
        return window; // built when the build under way has unwound
    g_building = true;
    while (!g_pending.empty()) {
        const QPointer<InquiryWindow> next = g_pending.front();
        g_pending.pop_front();
        if (next)
            next->on_inquiry_created();
    }
    g_building = false;
    return window && !window->closed_early() ? window.data() : nullptr;
}
} // namespace

void register_consult_windows()
{
    register_window(WindowId::ConsultWait, [](QWidget*) { return open_wait_window(); });
    register_window(WindowId::Consult, [](QWidget*) { return open_inquiry_window(); });
    register_window(WindowId::WebChat,
                    [](QWidget*) { return show_single_window(g_chat, [] { return new ChatWindow; }); });
    register_window(WindowId::Feedback, [](QWidget*) -> QWidget* {
        if (g_feedback) {
            bring_to_front(g_feedback);
            return g_feedback;
        }
        run_feedback_window(&g_feedback);
        return nullptr;
    });
}
