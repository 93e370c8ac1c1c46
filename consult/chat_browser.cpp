#include "chat_browser.h"

#include "chat_browser_api.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QUrl>
#include <QWidget>

QT_BEGIN_NAMESPACE
// Qt GUI's setter of the context that QOpenGLContext::globalShareContext() returns. Qt exports it
// without a public declaration; its own modules declare it in this way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {
QOpenGLContext* g_share_context = nullptr;
const ChatBrowserApi* g_api = nullptr;
bool g_tried = false;

void drop_share_context()
{
    if (QOpenGLContext::globalShareContext() == g_share_context)
        qt_gl_set_global_share_context(nullptr);
    delete g_share_context;
    g_share_context = nullptr;
}

// The engine draws in OpenGL contexts that share their objects with those of the windows through
// the application's global share context. Qt makes that context while the application object is
// made when Qt::AA_ShareOpenGLContexts is set, and the engine, when it is loaded before that, makes it
// there too; loaded later, it needs it to exist already (the attribute itself can no longer be set
// then, and only matters to OpenGL widgets moved to another window, which the browser never is).
// Made here, before the engine is loaded and before any window that shows a browser, it is what Qt
// would have made: no OpenGL context exists before it in this program. Where the platform has no
// OpenGL it stays invalid, and the engine draws without, as it did with the context made at start.
void make_share_context()
{
    if (QOpenGLContext::globalShareContext())
        return;
    g_share_context = new QOpenGLContext;
    g_share_context->setFormat(QSurfaceFormat::defaultFormat());
    g_share_context->create();
    qt_gl_set_global_share_context(g_share_context);
    qAddPostRoutine(drop_share_context);
}

// The module beside the program; a program of the build tree (a test, a screenshot helper) finds it
// where the build put it.
QString module_path()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString beside = folder + QStringLiteral("/" YH_CHAT_BROWSER_FILE_NAME);
    if (!QFileInfo::exists(beside) && folder.startsWith(QStringLiteral(YH_BUILD_DIR "/")))
        return QStringLiteral(YH_CHAT_BROWSER_BUILD_PATH);
    return beside;
}

const ChatBrowserApi* api()
{
    if (g_tried)
        return g_api;
    g_tried = true;
    make_share_context();
    QLibrary module(module_path()); // never unloaded: the engine stays for the life of the process
    const auto entry = reinterpret_cast<ChatBrowserEntry>(module.resolve("yh_chat_browser_api"));
    const ChatBrowserApi* found = entry ? entry() : nullptr;
    if (!found || found->version != kChatBrowserApiVersion) {
        qWarning("The embedded browser cannot be loaded: %s", qPrintable(module.errorString()));
        return nullptr;
    }
    g_api = found;
    return g_api;
}
} // namespace

QWidget* make_chat_browser(QWidget* parent, std::function<void()> on_loaded)
{
    const ChatBrowserApi* browser_api = api();
    return browser_api ? browser_api->make(parent, std::move(on_loaded)) : nullptr;
}

void chat_browser_load(QWidget* browser, const QUrl& url)
{
    if (browser && g_api)
        g_api->load(browser, url);
}
