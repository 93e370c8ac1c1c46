#include "open_url.h"

#include "gbk.h"
#include "service_settings.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

namespace {
// The browser program of the service settings: a path, or a bare name looked up in PATH. Empty when
// it is not set or not an executable file.
QString browser_program()
{
    const QString setting = service_setting_text(service_key::browser).trimmed();
    if (setting.isEmpty())
        return {};
    if (!setting.contains(u'/'))
        return QStandardPaths::findExecutable(setting);
    const QFileInfo file(setting);
    return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
}
} // namespace

std::optional<QString> allowed_web_address(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    // "host:8080/page" names a host and a port, not a scheme.
    static const QRegularExpression host_port(QStringLiteral("^[A-Za-z0-9.\\-]+:[0-9]+(?:[/?#]|$)"));

    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'-'))
        return std::nullopt;
    QString address;
    const QRegularExpressionMatch m = scheme.match(trimmed);
    if (m.hasMatch() && !host_port.match(trimmed).hasMatch()) {
        const QString name = m.captured(1).toLower();
        if (name != u"http" && name != u"https")
            return std::nullopt;
        address = trimmed;
    } else if (trimmed.startsWith(u"//")) {
        address = QStringLiteral("http:") + trimmed;
    } else {
        address = QStringLiteral("http://") + trimmed;
    }
    // A bare path ("/some/path" gives "http:///some/path") or "http://" alone names no host.
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return address;
}

QUrl allowed_web_url(const QString& text)
{
    const std::optional<QString> address = allowed_web_address(text);
    return address ? QUrl(*address, QUrl::TolerantMode) : QUrl();
}

bool open_url_in_ie(const QByteArray& url)
{
    const QString program = browser_program();
    if (program.isEmpty())
        return false;

    QStringList arguments;
    if (!url.trimmed().isEmpty()) {
        const std::optional<QString> address = allowed_web_address(gbk_to_unicode(url));
        if (!address)
            return true;
        arguments << *address;
    }
    // No shell and no waiting: the address reaches the browser as its one argument.
    QProcess::startDetached(program, arguments);
    return true;
}

QUrl maker_site_address()
{
    return allowed_web_url(service_setting_text(service_key::maker_site_url));
}

bool open_maker_site()
{
    const QUrl target = maker_site_address();
    if (!target.isValid())
        return false;
    return QDesktopServices::openUrl(target);
}
