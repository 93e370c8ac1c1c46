#pragma once
// What the updater's tests share: archives made with libzip, signatures made with the real
// minisign program, and copies of a stand-in main program.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>
#include <utility>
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

// Every path below `root` (links not followed) with its size, mode, first bytes and a hash of its
// contents (of a link: its target), sorted, to compare a tree before and after byte for byte; the
// relative paths in `skip` are left out.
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

// A mount of the test's own, undone when it goes: a tmpfs with these options ("size=1m",
// "nr_inodes=16") on the folder `path` (made when missing), or the file `source` bound over the file
// `path`. Needs a mount namespace of the test's own (enter_own_pid_namespace gives one).
class Mount
{
public:
    static Mount tmpfs(const QString& path, const QByteArray& options);
    static Mount bind(const QString& source, const QString& path);
    Mount(Mount&& o) noexcept : path_(std::exchange(o.path_, QByteArray())) {}
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount();
    bool ok() const { return !path_.isEmpty(); }

private:
    explicit Mount(QByteArray path) : path_(std::move(path)) {}
    QByteArray path_;
};

// Free blocks and inodes of the file system that holds `path`, to compare before and after.
QString free_space(const QString& path);

} // namespace updatetest
