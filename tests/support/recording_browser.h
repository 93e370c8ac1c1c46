#pragma once
// A browser program for the tests that records how it was started, in a folder of its own.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class RecordingBrowser
{
public:
    // What one start appends to the log:
    //   Arguments  each argument as one line;
    //   Records    "argc=N" and one "arg=..." line per argument, in one write, so that the records
    //              of browsers running side by side never interleave.
    enum class Log { Arguments, Records };

    explicit RecordingBrowser(Log log = Log::Arguments, const QString& file_name = QStringLiteral("browser"));

    // The program was written and made executable.
    bool valid() const { return valid_; }
    QString folder() const { return dir_.path(); }
    QString path() const { return dir_.filePath(file_name_); }
    QString log() const { return dir_.filePath(QStringLiteral("browser.log")); }
    // The log's lines, without the last line break.
    QStringList lines() const;
    void clear() const;

private:
    QTemporaryDir dir_;
    QString file_name_;
    bool valid_ = false;
};

} // namespace testsupport
