#pragma once
// Helpers of the consulting-window tests: a recording browser program, a recording handler for
// links, and the test HTTP server's QQ status service of this process's own session.
#include "dialogs.h"
#include "test_support.h"
#include "web_request.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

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

// A browser program that appends each argument it is started with as one line to a log.
class RecordingBrowser
{
public:
    RecordingBrowser()
    {
        QFile f(path());
        if (f.open(QIODevice::WriteOnly)) {
            f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + QFile::encodeName(log()) +
                    "'; done\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    QString path() const { return dir_.filePath(QStringLiteral("browser")); }
    QString log() const { return dir_.filePath(QStringLiteral("browser.log")); }
    QStringList lines() const
    {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList l = QString::fromUtf8(f.readAll()).split(u'\n');
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    void clear() const { QFile::remove(log()); }

private:
    QTemporaryDir dir_;
};

// Receives the links that QDesktopServices::openUrl hands to the scheme's handler.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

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
