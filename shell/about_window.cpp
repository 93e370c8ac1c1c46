#include "about_window.h"

#include "ui_about_window.h"

#include "open_url.h"
#include "service_settings.h"
#include "skin.h"
#include "window_registry.h"

#include <QUrl>

namespace {
QWidget* g_about = nullptr;
} // namespace

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::AboutWindow>())
{
    ui->setupUi(this);
    setFixedSize(size());
    set_song_font(this, 12);

    // The supplier's site is a setting without a built-in value: when it is missing, or is not an
    // http or https address, the link is empty and a click leads nowhere.
    const QString site = service_setting_text(service_key::maker_site_url).trimmed();
    const QUrl target = maker_site_address();
    if (target.isValid()) {
        ui->超级链接框1->setText(
            QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(QString::fromUtf8(target.toEncoded()).toHtmlEscaped(), site.toHtmlEscaped()));
        connect(ui->超级链接框1, &QLabel::linkActivated, this, [] { open_maker_site(); });
    }
    // "软件更新" has no target: its clicks go nowhere.
}

AboutWindow::~AboutWindow() = default;

QWidget* open_about_window(QWidget* owner)
{
    return show_single_window(g_about, [owner]() -> QWidget* {
        auto* w = new AboutWindow(owner);
        if (owner)
            w->setWindowFlag(Qt::Window);
        return w;
    });
}
