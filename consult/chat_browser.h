#pragma once
// The chat window's embedded browser. The browser engine lives in a module of its own
// (yh_chat_browser, beside the program), loaded when the first browser is made, together with the
// global shared OpenGL context that the engine draws with: a start-up without a chat window loads
// neither.
#include <functional>

class QUrl;
class QWidget;

// A new browser widget in `parent` (window thread); `on_loaded` runs after every finished load while
// `parent` exists. Null, with a warning, when the module cannot be loaded.
QWidget* make_chat_browser(QWidget* parent, std::function<void()> on_loaded);

// Sends `browser`, made by make_chat_browser, to `url`.
void chat_browser_load(QWidget* browser, const QUrl& url);
