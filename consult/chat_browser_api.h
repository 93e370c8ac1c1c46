#pragma once
// What the module yh_chat_browser gives the program (chat_browser.cpp loads it): one entry point,
// yh_chat_browser_api, that returns this table. Both sides are built together; the version only
// guards against a module left over from another build.
#include <functional>

class QUrl;
class QWidget;

constexpr int kChatBrowserApiVersion = 1;

struct ChatBrowserApi
{
    int version;
    // A new browser widget in `parent`; `on_loaded` runs after every finished load while `parent`
    // exists.
    QWidget* (*make)(QWidget* parent, std::function<void()> on_loaded);
    // Sends a browser made by `make` to `url`.
    void (*load)(QWidget* browser, const QUrl& url);
};

extern "C" {
using ChatBrowserEntry = const ChatBrowserApi* (*)();
}
