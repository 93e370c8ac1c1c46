/*
 * Turns a stored number into a status request, reads the online state from the bytes of the
 * answer, and builds the chat link. The probe compares the whole body with a picture from the
 * program's resources; both addresses take the number through the same encoding.
 */
#include "qq_presence.h"

#include "service_settings.h"
#include "text_bytes.h"
#include "web_request.h"

#include <QFile>

const QByteArray& qq_online_picture()
{
    // Read once, on the first call; a failed open leaves an empty picture for the rest of the run.
    static const QByteArray picture = [] {
        QFile f(QStringLiteral(":/images/qq_online.gif"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    return picture;
}

QByteArray qq_number_for_url(const QByteArray& number)
{
    // toPercentEncoding keeps "-._~" unless told to encode them too.
    return number.toPercentEncoding(QByteArray(), QByteArrayLiteral("-._~"));
}

QByteArray qq_presence_url(const QByteArray& number)
{
    const QByteArray base = service_setting(service_key::qq_status_base_url).trimmed();
    if (base.isEmpty())
        return {};
    return base + "/pa?p=1:" + qq_number_for_url(number) + ":17";
}

QString probe_qq_presence(const QByteArray& qq_number, WebRequestCancel* cancel)
{
    const QByteArray url = qq_presence_url(qq_number);
    if (url.isEmpty())
        return QStringLiteral("查询失败");
    const QByteArray body = cancel ? web_request(url, *cancel) : web_request(url);
    if (body.isEmpty())
        return QStringLiteral("查询失败");
    const QByteArray& online = qq_online_picture();
    if (!online.isEmpty() && body == online)
        return QStringLiteral("在线");
    // Any other non-empty answer counts as offline, also when the stored picture could not be
    // read.
    return QStringLiteral("离线");
}

QByteArray qq_chat_link(const QByteArray& qq_number)
{
    const QByteArray site = percent_encode_unsafe(service_setting(service_key::qq_chat_site).trimmed());
    return "tencent://message/?uin=" + qq_number_for_url(qq_number) + "&amp;Site=" + site + "&amp;Menu=yes";
}
