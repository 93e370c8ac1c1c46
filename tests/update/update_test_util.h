#pragma once
// What the updater's tests share: archives made with libzip, signatures made with the real
// minisign program, and copies of a stand-in main program.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>
#include <vector>

namespace updatetest {

struct ZipEntry
{
    enum Kind { file, folder, link, fifo };
    QByteArray name; // stored as written
    QByteArray data; // file contents, or a link's target
    Kind kind = file;
    mode_t mode = 0;        // Unix permissions stored with the entry; 0 stores none (DOS attributes)
    bool utf8_flag = false; // the entry's name is flagged UTF-8; else it is stored as it is (not
                            // valid UTF-8 then: libzip refuses that without the flag)
    bool stored = false;    // not compressed
};

// A file entry with these contents and Unix permissions (0: none stored).
ZipEntry zip_file(const QByteArray& name, const QByteArray& data, mode_t mode = 0);

// Writes a ZIP archive with these entries; false on any libzip failure.
bool write_zip(const QString& path, const std::vector<ZipEntry>& entries);

QByteArray read_file(const QString& path);

// Every path below `root` (links not followed) with its size, mode and first bytes, sorted, to
// compare a tree before and after; the relative paths in `skip` are left out.
QStringList snapshot(const QString& root, const QStringList& skip = {});
void write_file(const QString& path, const QByteArray& bytes, mode_t mode = 0644);

// A minisign key pair made by the minisign program (no password), and signatures made with it.
class Signer
{
public:
    Signer();
    bool ok() const { return !public_key_.isEmpty(); }
    QByteArray public_key() const { return public_key_; } // the base64 line of the .pub file
    // Signs `file` into `signature` (default: file + ".minisig"); `legacy` signs the whole file
    // instead of its hash.
    bool sign(const QString& file, const QByteArray& trusted_comment, const QString& signature = {},
              bool legacy = false) const;

private:
    QTemporaryDir dir_;
    QByteArray public_key_;
};

// The stand-in main program: notes "pid PID vs LINE2" in started.log beside its file, then sleeps
// until it is ended (at most five minutes).
QString fake_main_program();

// Lines of started.log in `folder` (empty when none).
QList<QByteArray> started_log(const QString& folder);

// True while process `pid` runs (not ended, not a zombie).
bool running(qint64 pid);

} // namespace updatetest
