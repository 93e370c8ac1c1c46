// A module of tst_chat_window, loaded by the test once a chat window exists: runs a script in the
// page of the window's browser. The test itself links no browser engine, so that it starts as the
// program does and the engine comes with the first chat window.
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

extern "C" Q_DECL_EXPORT void yh_run_page_script(QWidget* browser, const QString& script,
                                                 const std::function<void(const QVariant&)>& done)
{
    auto* view = qobject_cast<QWebEngineView*>(browser);
    if (!view)
        return;
    if (done)
        view->page()->runJavaScript(script, done);
    else
        view->page()->runJavaScript(script);
}
