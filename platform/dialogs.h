#pragma once
// Message boxes and the input box. Callable from any thread: a worker's call runs the box on the
// window thread and blocks until it is answered. Tests script the answers and read what was asked.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

enum class DialogIcon { None, Error, Question, Warning, Information };
enum class DialogButtons { Ok, OkCancel };

// Shows a message box; true when OK was pressed.
bool message_box(const QString& text, const QString& title, DialogIcon icon = DialogIcon::None,
                 DialogButtons buttons = DialogButtons::Ok);

// Input box; the text entered, or nothing when cancelled. `masked` hides what is typed.
std::optional<QString> input_box(const QString& prompt, const QString& title, const QString& initial = {},
                                 bool masked = false);

// ---- scripting for tests -------------------------------------------------------------------------
struct DialogCall
{
    enum Kind { Message, Input } kind = Message;
    QString text; // message text or prompt
    QString title;
    DialogIcon icon = DialogIcon::None;
    DialogButtons buttons = DialogButtons::Ok;
    bool masked = false;
};

struct DialogAnswer
{
    bool ok = true; // OK or Cancel
    QString input;  // the text an input box returns on OK
};

// While a script is set no box is shown: each call is recorded and answered by `answer`
// (default: OK, empty input). Runs on the window thread.
void dialogs_script(std::function<DialogAnswer(const DialogCall&)> answer);
void dialogs_unscript();
std::vector<DialogCall> dialogs_calls(); // every call recorded since dialogs_script()
void dialogs_clear_calls();
