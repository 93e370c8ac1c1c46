#include "url_recorder.h"

#include <QDesktopServices>

namespace testsupport {

UrlRecorder::UrlRecorder(const QStringList& schemes)
{
    listen(schemes);
}

UrlRecorder::~UrlRecorder()
{
    stop();
}

void UrlRecorder::listen(const QStringList& schemes)
{
    for (const QString& scheme : schemes) {
        QDesktopServices::setUrlHandler(scheme, this, "open");
        if (!schemes_.contains(scheme))
            schemes_ << scheme;
    }
}

void UrlRecorder::stop()
{
    for (const QString& scheme : std::as_const(schemes_))
        QDesktopServices::unsetUrlHandler(scheme);
    schemes_.clear();
}

} // namespace testsupport
