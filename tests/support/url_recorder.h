#pragma once
// Receives the links that QDesktopServices::openUrl hands to a scheme's handler, so that no test
// starts a real browser or messenger.
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace testsupport {

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    UrlRecorder() = default;
    // Handles the schemes at once (listen()).
    explicit UrlRecorder(const QStringList& schemes);
    ~UrlRecorder() override; // stop()

    // Becomes the handler of the schemes' links.
    void listen(const QStringList& schemes);
    // Stops handling every scheme it handles.
    void stop();

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }

private:
    QStringList schemes_;
};

} // namespace testsupport
