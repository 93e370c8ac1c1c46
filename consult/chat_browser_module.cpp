// The module yh_chat_browser: the chat window's embedded browser on Qt WebEngine. The program loads
// it when its first chat window makes a browser (chat_browser.cpp), so that the engine's libraries
// come into the process only then.
#include "chat_browser_api.h"

#include <QUrl>
#include <QWebEngineView>

namespace {
QWidget* make_browser(QWidget* parent, std::function<void()> on_loaded)
{
    auto* view = new QWebEngineView(parent);
    QObject::connect(view, &QWebEngineView::loadFinished, parent,
                     [on_loaded = std::move(on_loaded)](bool) { on_loaded(); });
    return view;
}

void load_browser(QWidget* browser, const QUrl& url)
{
    static_cast<QWebEngineView*>(browser)->load(url);
}

const ChatBrowserApi kApi{kChatBrowserApiVersion, make_browser, load_browser};
} // namespace

extern "C" Q_DECL_EXPORT const ChatBrowserApi* yh_chat_browser_api()
{
    return &kApi;
}
