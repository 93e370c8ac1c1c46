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

// The address as the browser receives it: an http or https address, one without a scheme given
// "http://". Anything else (another scheme, or text that a program would read as an option) gives
// nothing.
std::optional<QString> browser_address(const QString& url)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    // "host:8080/page" names a host and a port, not a scheme.
    static const QRegularExpression host_port(QStringLiteral("^[A-Za-z0-9.\\-]+:[0-9]+(?:[/?#]|$)"));

    const QString text = url.trimmed();
    if (text.startsWith(u'-'))
        return std::nullopt;
    const QRegularExpressionMatch m = scheme.match(text);
    if (m.hasMatch() && !host_port.match(text).hasMatch()) {
        const QString name = m.captured(1).toLower();
        if (name == u"http" || name == u"https")
            return text;
        return std::nullopt;
    }
    if (text.startsWith(u"//"))
        return QStringLiteral("http:") + text;
    return QStringLiteral("http://") + text;
}
} // namespace

bool open_url_in_ie(const QByteArray& url)
{
    const QString program = browser_program();
    if (program.isEmpty())
        return false;

    QStringList arguments;
    if (!url.trimmed().isEmpty()) {
        const std::optional<QString> address = browser_address(gbk_to_unicode(url));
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
    const QString site = service_setting_text(service_key::maker_site_url).trimmed();
    if (site.isEmpty())
        return {};
    return QUrl::fromUserInput(site);
}

bool open_maker_site()
{
    const QUrl target = maker_site_address();
    if (!target.isValid())
        return false;
    return QDesktopServices::openUrl(target);
}
