#pragma once
// 在线客服: the supplier's page at the web chat service in an embedded browser.
//
// Its caption reads "窗口初始化中...请耐心等候！" from its creation until the page has loaded, then
// "在线沟通，无限可能！" (again after every later load). Closing it asks first.
//
// Only an http or https chat page is loaded (the rule of open_url.h). Without a chat service address,
// or with one of another kind, the window loads nothing: it says so in place of the page (the label
// 标签_提示) and its caption reads "在线客服页面无法打开！".
#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class ChatWindow;
}

class ChatWindow : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and runs its created handler, which returns at once; the caller shows it.
    explicit ChatWindow(QWidget* parent = nullptr);
    ~ChatWindow() override;

    // Loads the address (GBK) into the embedded browser 互联网浏览器1 when it is an http or https
    // address; otherwise loads nothing and shows why.
    void load_page(const QByteArray& address);

    // ---- handlers (window thread) ----
    void on_chat_created();
    void on_chat_browser_loaded();
    bool on_chat_can_close();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The page area shows `text` instead of the browser.
    void show_no_page(const QString& text);

    std::unique_ptr<Ui::ChatWindow> ui;
    QWidget* browser_ = nullptr; // 互联网浏览器1, made by make_chat_browser in the form's layout
};

// The chat page: chat_service_base_url + "/live800/chatClient/chatbox.jsp?companyID=" +
// chat_company_id + "&jid=" + chat_jid, from the service settings (GBK). Empty when the base address
// is not set.
QByteArray chat_page_url();

// The navigate thread of one chat window: asks the window's browser to load the chat page and ends.
// The browser belongs to the window thread, so the request is handed to it there, and it reaches
// the window only while the window still exists.
void chat_navigate_worker(QPointer<ChatWindow> window);
