#pragma once
// 在线质询: the supplier's service agents from table `kefu` with their QQ online state, a QQ chat
// with an online agent, the web chat window, the partner sites and the supplier's contact data.
//
// The caller shows the window and then runs its created handler, which builds the agent list on
// the window thread: all agents are read first, then each agent's state is probed, one request after
// another, and its row appears as soon as its probe has ended. The wait window 更新客服列表 stands on
// screen meanwhile and is destroyed when the list is built.
//
// Closing the wait window during the build only closes it: the build goes on and lists every agent.
// Closing the consulting window during the build stops it: the probe under way ends at once and no
// further probe starts. The window that the user closed disappears at once, and each window is
// destroyed exactly once. The consulting window is destroyed only after its build has unwound,
// never inside it.
#include "service_settings.h"
#include "web_request.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace Ui {
class InquiryWindow;
}
class AgentListWaitWindow;
class QAction;
class QMenu;

class InquiryWindow : public QWidget
{
    Q_OBJECT
public:
    // `wait` is the wait window that the caller opened just before this window.
    explicit InquiryWindow(AgentListWaitWindow* wait = nullptr, QWidget* parent = nullptr);
    ~InquiryWindow() override;

    // Closed by the user before its list was built: hidden, and destroyed once the build is over.
    bool closed_early() const { return closed_early_; }

    // ---- handlers (window thread) ----
    // Builds the list, then destroys the wait window. Runs once; the window is shown already.
    void on_inquiry_created();
    void on_inquiry_agent_list_rclick();
    void on_inquiry_menu_ask_select();
    void on_inquiry_menu_agent_info_select();
    void on_inquiry_menu_complain_select();
    void on_inquiry_btn_visit_click();
    void on_inquiry_btn_web_chat_click();

    void load_agent_list();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Build { NotStarted, Running, Done };

    // No further probe, and the one under way ends now; the wait window goes at once.
    void stop_build();

    std::unique_ptr<Ui::InquiryWindow> ui;
    QMenu* menu_ = nullptr; // 在线咨询, with the items 我要咨询, 客服信息 and 举报投诉 (their object names)
    QAction* ask_ = nullptr;
    QAction* agent_info_ = nullptr;
    QAction* complain_ = nullptr;
    QPointer<AgentListWaitWindow> wait_;
    std::vector<PartnerSite> sites_; // the entries of 组合框1, in its order
    Build build_ = Build::NotStarted;
    WebRequestCancel probes_cancel_; // cancelled when the build stops
    bool stop_ = false;
    bool closed_early_ = false;
};
