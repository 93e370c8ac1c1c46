#include "recording_browser.h"

#include <QFile>

namespace testsupport {

RecordingBrowser::RecordingBrowser(Log log, const QString& file_name) : file_name_(file_name)
{
    const QByteArray target = "'" + QFile::encodeName(this->log()) + "'";
    const QByteArray script =
        log == Log::Arguments
            ? "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + target + "; done\n"
            : "#!/bin/sh\nrec=$(printf 'argc=%s' \"$#\"; for a in \"$@\"; do printf '\\narg=%s' \"$a\"; "
              "done)\nprintf '%s\\n' \"$rec\" >> " +
                  target + "\n";
    QFile f(path());
    if (dir_.isValid() && f.open(QIODevice::WriteOnly) && f.write(script) == script.size()) {
        f.close();
        valid_ = f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

QStringList RecordingBrowser::lines() const
{
    QFile f(log());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList l = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

void RecordingBrowser::clear() const
{
    QFile::remove(log());
}

} // namespace testsupport
