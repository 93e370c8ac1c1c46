/*
 * Builds the inputs of the update tests and inspects what they leave behind: zip archives with
 * chosen entry types and modes, signed files, mounts, and listings of folder trees. Most helpers
 * report failure through a false, empty or "unknown" result, some with a warning, so a test has to
 * check what it gets. Signing runs the external minisign program with a key pair made when a
 * Signer is constructed, which must come before any signature. Mounts last as long as their Mount
 * object.
 */
#include "update_test_util.h"

#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <zip.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace updatetest {

// For a plain file entry, mode 0 makes write_zip record DOS attributes instead of Unix
// permissions.
ZipEntry zip_file(const QByteArray& name, const QByteArray& data, mode_t mode)
{
    ZipEntry e;
    e.name = name;
    e.data = data;
    e.mode = mode;
    return e;
}

// Entries are added in the order given, and the archive reaches the disk in zip_close, so a
// failure before that discards everything added.
bool write_zip(const QString& path, const std::vector<ZipEntry>& entries)
{
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return false;
    std::vector<QByteArray> keep; // libzip reads the data when the archive is closed
    keep.reserve(entries.size());
    bool ok = true;
    for (const ZipEntry& e : entries) {
        // The name's bytes are passed on unconverted; the flag just tells libzip which encoding
        // they are in.
        const zip_flags_t enc = e.utf8_flag ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437;
        zip_int64_t index = -1;
        // Links and fifos take the other branch as well: a link is stored as a file whose data is
        // its target, and the type set below makes it a link.
        if (e.kind == ZipEntry::folder) {
            index = zip_dir_add(za, e.name.constData(), enc);
        } else {
            keep.push_back(e.data);
            // The last argument, 0, leaves the buffer with keep, so libzip does not free it.
            zip_source_t* src =
                zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
            index = src ? zip_file_add(za, e.name.constData(), src, enc) : -1;
            // zip_file_add takes over the source only when it succeeds; after a failure it must be
            // freed here.
            if (index < 0 && src)
                zip_source_free(src);
        }
        if (index < 0) {
            // The name is printed in hex because it may hold bytes that are not printable text.
            qWarning("libzip: cannot add %s", e.name.toHex().constData());
            ok = false;
            break;
        }
        mode_t type = S_IFREG;
        if (e.kind == ZipEntry::folder)
            type = S_IFDIR;
        else if (e.kind == ZipEntry::link)
            type = S_IFLNK;
        else if (e.kind == ZipEntry::fifo)
            type = S_IFIFO;
        // Unix type and mode go in the upper 16 bits: a file with 0644 gives 0100644 << 16 =
        // 0x81A40000. A link, folder or fifo without a mode gets 0777, since its type has to be
        // recorded anyway.
        if (e.mode || e.kind != ZipEntry::file)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(type | (e.mode ? e.mode : 0777)) << 16);
        else
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0);
        if (e.stored)
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (!ok) {
        qWarning("libzip: %s", zip_strerror(za));
        zip_discard(za);
        return false;
    }
    if (zip_close(za) != 0) {
        qWarning("libzip: %s", zip_strerror(za));
        // A failed zip_close leaves the archive allocated, so it still has to be discarded.
        zip_discard(za);
        return false;
    }
    return true;
}

// A file that cannot be opened and an empty file both give an empty array.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing parent folders are made first. The mode is set by chmod after the write, so neither the
// umask nor the mode of an existing file affects the result.
void write_file(const QString& path, const QByteArray& bytes, mode_t mode)
{
    testsupport::make_folders(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Gives one line for each entry, so two snapshots compare equal when names, sizes, modes and
// contents agree. A path in skip leaves out just that entry: the contents of a skipped folder are
// still listed.
QStringList snapshot(const QString& root, const QStringList& skip)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // With root "/t/a", "/t/a/b/c" becomes "b/c"; root must therefore have no trailing slash.
        const QString relative = p.mid(root.size() + 1);
        if (skip.contains(relative))
            continue;
        struct stat st = {};
        ::lstat(QFile::encodeName(p).constData(), &st);
        // Only regular files are opened, since opening a fifo for reading could block. For a link
        // the target's path stands in for the contents.
        const QByteArray bytes = S_ISREG(st.st_mode)   ? read_file(p)
                                 : S_ISLNK(st.st_mode) ? QFile::encodeName(QFile::symLinkTarget(p))
                                                       : QByteArray();
        // The first 32 bytes make a difference readable in test output, while the hash covers the
        // whole contents.
        out << relative + u' ' + QString::number(st.st_size) + u' ' + QString::number(st.st_mode, 8) + u' ' +
                   QString::fromLatin1(bytes.left(32).toHex()) + u' ' +
                   QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    }
    // The iterator promises no order, so without sorting equal trees could give different lists.
    out.sort();
    return out;
}

namespace {
bool run(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("minisign"), args);
    // Closing its input makes a prompt from minisign meet end of file instead of waiting for an
    // answer.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("minisign %s failed: %s", qPrintable(args.join(u' ')), p.readAll().constData());
        return false;
    }
    return true;
}
} // namespace

// -W makes a key without a password, so signing never has to ask for one. The public key is the
// second line of key.pub, after a comment line; if minisign fails, public_key_ is not set.
Signer::Signer()
{
    const QString pub = dir_.filePath(QStringLiteral("key.pub"));
    const QString sec = dir_.filePath(QStringLiteral("key.sec"));
    if (!run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-f"), QStringLiteral("-p"), pub,
              QStringLiteral("-s"), sec}))
        return;
    const QList<QByteArray> lines = read_file(pub).split('\n');
    if (lines.size() >= 2)
        public_key_ = lines[1].trimmed();
}

bool Signer::sign(const QString& file, const QByteArray& trusted_comment, const QString& signature,
                  bool legacy) const
{
    QStringList args{QStringLiteral("-S"),
                     QStringLiteral("-s"),
                     dir_.filePath(QStringLiteral("key.sec")),
                     QStringLiteral("-m"),
                     file,
                     QStringLiteral("-t"),
                     QString::fromUtf8(trusted_comment)};
    // Without -x, minisign puts the signature next to the file, with .minisig appended to its
    // name.
    if (!signature.isEmpty())
        args << QStringLiteral("-x") << signature;
    if (legacy)
        args << QStringLiteral("-l");
    return run(args);
}

QString fake_main_program()
{
    return QStringLiteral(YH_FAKE_MAIN_PROGRAM);
}

QList<QByteArray> started_log(const QString& folder)
{
    QList<QByteArray> lines = read_file(folder + QStringLiteral("/started.log")).split('\n');
    // Splitting leaves an empty piece after the final newline, and one for a missing log, which
    // thus gives an empty list.
    lines.removeAll(QByteArray());
    return lines;
}

bool running(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QByteArray stat = read_file(QStringLiteral("/proc/%1/stat").arg(pid));
    // The program name in parentheses may itself contain one, so the last is searched for. In "42
    // (a) b) S 1" it is at 8 and the state S at 10.
    const qsizetype close = stat.lastIndexOf(')');
    if (stat.isEmpty() || close < 0 || close + 2 >= stat.size())
        return false;
    const char state = stat.at(close + 2);
    // A zombie has ended and merely waits to be reaped, so it does not count as running.
    return state != 'Z' && state != 'X';
}

Mount Mount::tmpfs(const QString& path, const QByteArray& options)
{
    QDir().mkpath(path);
    const QByteArray p = QFile::encodeName(path);
    if (::mount("tmpfs", p.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        qWarning("tmpfs on %s: %s", p.constData(), std::strerror(errno));
        // The empty path marks a failed mount, and the destructor then unmounts nothing.
        return Mount({});
    }
    return Mount(p);
}

// Unlike tmpfs, this does not create path, so the mount point must already exist.
Mount Mount::bind(const QString& source, const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mount(QFile::encodeName(source).constData(), p.constData(), nullptr, MS_BIND, nullptr) != 0) {
        qWarning("bind mount on %s: %s", p.constData(), std::strerror(errno));
        return Mount({});
    }
    return Mount(p);
}

Mount::~Mount()
{
    // MNT_DETACH takes the mount out of the tree even while files on it are still open, where a
    // plain unmount would fail as busy.
    if (!path_.isEmpty() && ::umount2(path_.constData(), MNT_DETACH) != 0)
        qWarning("umount %s: %s", path_.constData(), std::strerror(errno));
}

QString free_space(const QString& path)
{
    struct statvfs st = {};
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("unknown");
    return QStringLiteral("%1 blocks, %2 inodes free")
        .arg(qulonglong(st.f_bfree))
        .arg(qulonglong(st.f_ffree));
}

} // namespace updatetest
