#pragma once
// Helpers of the consulting-window tests: the message boxes asked for, and the test HTTP server's QQ
// status service of this process's own session. (The recording browser program and link handler
// are in tests/support.)
#include "dialogs.h"
#include "test_support.h"
#include "web_request.h"

#include <QCoreApplication>
#include <QStringList>

namespace consulttest {

// The message boxes asked for since the last call, as "text|title|icon|buttons".
inline QStringList boxes()
{
    QStringList out;
    for (const DialogCall& c : dialogs_calls())
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(c.text, c.title,
                        c.icon == DialogIcon::None ? QStringLiteral("no icon") : QStringLiteral("icon"),
                        c.buttons == DialogButtons::Ok ? QStringLiteral("ok") : QStringLiteral("ok-cancel"));
    dialogs_clear_calls();
    return out;
}

// The QQ online-status service of the test HTTP server, in a session of this process.
class QqStatusService
{
public:
    explicit QqStatusService(const QByteArray& name)
        : base_("http://127.0.0.1:" + QByteArray::number(testsupport::http_port()) + "/qq/" + name + "-" +
                QByteArray::number(QCoreApplication::applicationPid()))
    {
    }
    // The value of the setting qq_status_base_url.
    QByteArray base() const { return base_; }
    // Forgets earlier answers and the record, then sets the answer for each number.
    bool answer(const QList<std::pair<QByteArray, QByteArray>>& number_action) const
    {
        QByteArray url = base_ + "/set?clear=1";
        for (const auto& [number, action] : number_action)
            url += "&n=" + number.toPercentEncoding() + "&a=" + action.toPercentEncoding();
        return web_request(url) == "ok";
    }
    // The queries of the probes since the last answer(), in arrival order.
    QList<QByteArray> probes() const
    {
        const QByteArray log = web_request(base_ + "/log");
        QList<QByteArray> lines = log.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    QByteArray base_;
};

} // namespace consulttest
