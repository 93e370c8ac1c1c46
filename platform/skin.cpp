#include "skin.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace {
QStringList song_families()
{
    return {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"),
            QStringLiteral("WenQuanYi Micro Hei")};
}

bool g_attached = false;
// Becomes null when the window is destroyed, so a new window at the same address is not taken for
// it.
QPointer<QWidget> g_title_bar_window;

const char* const kStyleSheet = R"(
QMenuBar { background: #dfe8f6; border-bottom: 1px solid #99bbe8; }
QMenuBar::item:selected { background: #c3daf9; }
QMenu { background: #f7f9fd; border: 1px solid #99bbe8; }
QMenu::item:selected { background: #c3daf9; color: black; }
QToolBar { background: #ececec; border: none; }
QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #dcdcdc);
              border: 1px solid #9a9a9a; border-radius: 3px; padding: 2px 6px; }
QPushButton:hover { border-color: #3c7fb1; }
QPushButton:pressed { background: #cfd8e3; }
)";
} // namespace

int SkinH_Attach()
{
    if (auto* app = qobject_cast<QApplication*>(QApplication::instance())) {
        // The skin's face is the application font, never a style-sheet font: a style sheet would
        // replace the fonts that windows set themselves.
        QFont face = QApplication::font();
        face.setFamilies(song_families());
        QApplication::setFont(face);
        app->setStyleSheet(QString::fromUtf8(kStyleSheet));
        g_attached = true;
        return 0;
    }
    return -1;
}

int SkinH_SetTitleMenuBar(QWidget* window, int enable, int, int, int)
{
    if (!window)
        return -1;
    // One window is remembered at a time; disabling through another window clears it too.
    g_title_bar_window = enable ? window : nullptr;
    window->setProperty("skinnedTitleMenuBar", enable != 0);
    return 0;
}

bool skin_attached()
{
    return g_attached;
}

bool skin_title_menu_bar_set(const QWidget* window)
{
    return window && g_title_bar_window == window;
}

void set_song_font(QWidget* widget, int pixels)
{
    if (!widget)
        return;
    QFont f = widget->font();
    f.setFamilies(song_families());
    f.setPixelSize(pixels);
    widget->setFont(f);
}
