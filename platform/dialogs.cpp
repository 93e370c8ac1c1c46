/*
 * Each box is built inside a lambda handed to run_on_window_thread, which offers the call to the
 * test script first and opens a Qt box only when no script is set. The answer comes back through a
 * local captured by reference, so the lambda must have finished before the function returns. The
 * script and the recorded calls are shared between threads and guarded by one mutex.
 */
#include "dialogs.h"

#include "window_thread.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <mutex>

namespace {
std::mutex g_mutex;
std::function<DialogAnswer(const DialogCall&)> g_script;
std::vector<DialogCall> g_calls;

std::optional<DialogAnswer> scripted(const DialogCall& call)
{
    // The script is copied under the lock and run after it is released: a script that calls
    // dialogs_calls() would otherwise lock the same non-recursive mutex twice.
    std::function<DialogAnswer(const DialogCall&)> script;
    {
        std::lock_guard lock(g_mutex);
        if (!g_script)
            return std::nullopt;
        g_calls.push_back(call);
        script = g_script;
    }
    return script(call);
}

QMessageBox::Icon to_qt(DialogIcon icon)
{
    switch (icon) {
    case DialogIcon::Error:
        return QMessageBox::Critical;
    case DialogIcon::Question:
        return QMessageBox::Question;
    case DialogIcon::Warning:
        return QMessageBox::Warning;
    case DialogIcon::Information:
        return QMessageBox::Information;
    case DialogIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

bool message_box(const QString& text, const QString& title, DialogIcon icon, DialogButtons buttons)
{
    bool ok = false;
    run_on_window_thread([&] {
        DialogCall call{DialogCall::Message, text, title, icon, buttons, false};
        if (auto a = scripted(call)) {
            // With only an OK button the result is true however the box ends, so a scripted ok =
            // false counts only for OkCancel.
            ok = a->ok || buttons == DialogButtons::Ok;
            return;
        }
        QMessageBox box(to_qt(icon), title, text,
                        buttons == DialogButtons::Ok ? QMessageBox::Ok
                                                     : (QMessageBox::Ok | QMessageBox::Cancel));
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        ok = box.exec() == QMessageBox::Ok || buttons == DialogButtons::Ok;
    });
    return ok;
}

std::optional<QString> input_box(const QString& prompt, const QString& title, const QString& initial,
                                 bool masked)
{
    std::optional<QString> result;
    run_on_window_thread([&] {
        DialogCall call{DialogCall::Input, prompt, title, DialogIcon::None, DialogButtons::OkCancel, masked};
        if (auto a = scripted(call)) {
            // Cancel leaves the result without a value, while OK on an empty field gives an empty
            // string.
            if (a->ok)
                result = a->input;
            return;
        }
        QInputDialog dlg;
        dlg.setWindowTitle(title);
        dlg.setLabelText(prompt);
        dlg.setTextValue(initial);
        dlg.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
        if (dlg.exec() == QDialog::Accepted)
            result = dlg.textValue();
    });
    return result;
}

void dialogs_script(std::function<DialogAnswer(const DialogCall&)> answer)
{
    std::lock_guard lock(g_mutex);
    // An empty function is replaced by the default answer, because an empty g_script means that
    // real boxes are shown.
    g_script = answer ? std::move(answer) : [](const DialogCall&) { return DialogAnswer{}; };
    g_calls.clear();
}

void dialogs_unscript()
{
    std::lock_guard lock(g_mutex);
    // The recorded calls stay readable until the next dialogs_script() or dialogs_clear_calls().
    g_script = nullptr;
}

std::vector<DialogCall> dialogs_calls()
{
    std::lock_guard lock(g_mutex);
    return g_calls;
}

void dialogs_clear_calls()
{
    std::lock_guard lock(g_mutex);
    g_calls.clear();
}
