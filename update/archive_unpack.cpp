#include "archive_unpack.h"

#include <QFile>
#include <QStringDecoder>

#include <zip.h>

#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr mode_t file_mode_mask = 0755;
constexpr mode_t default_file_mode = 0644;
constexpr mode_t folder_mode = 0755;

// openat2 below `dir`: no "..", no absolute path and no link on the way, the last part included.
int open_beneath(int dir, const char* path, int flags, mode_t mode = 0)
{
    struct open_how how = {};
    // openat2 refuses O_PATH together with any flag but O_DIRECTORY, O_NOFOLLOW and O_CLOEXEC.
    how.flags = std::uint64_t(flags | O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NOCTTY));
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
        if (fd < 0 && errno == EINTR)
            continue;
        return int(fd);
    }
}

std::optional<QString> decode_strictly(const QByteArray& raw, bool utf8)
{
    QStringDecoder decoder(utf8 ? "UTF-8" : "GBK", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(raw);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

struct Entry
{
    zip_uint64_t index = 0;
    QByteArrayList parts;
    bool folder = false;
    mode_t mode = default_file_mode;
    zip_uint64_t size = 0;
};

// The entry's kind and mode from its external attributes: false for a link or a special file.
bool entry_kind(zip_t* za, zip_uint64_t index, bool* folder, mode_t* mode)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) != 0)
        return false;
    mode_t permissions = 0;
    if (system == ZIP_OPSYS_UNIX) {
        const mode_t unix_mode = mode_t(attributes >> 16);
        switch (unix_mode & S_IFMT) {
        case 0:
        case S_IFREG:
            break;
        case S_IFDIR:
            *folder = true;
            break;
        default: // links, devices, FIFOs, sockets
            return false;
        }
        permissions = unix_mode & 0777 & file_mode_mask;
    } else if (attributes & 0x10) { // the DOS folder attribute
        *folder = true;
    }
    *mode = *folder ? folder_mode : (permissions ? permissions : default_file_mode);
    return true;
}

class ArchiveHandle
{
public:
    explicit ArchiveHandle(zip_t* za) : za_(za) {}
    ~ArchiveHandle()
    {
        if (za_)
            zip_discard(za_);
    }
    ArchiveHandle(const ArchiveHandle&) = delete;
    ArchiveHandle& operator=(const ArchiveHandle&) = delete;
    zip_t* get() const { return za_; }

private:
    zip_t* za_;
};

class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept
    {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The folders below the destination, opened once each.
class Folders
{
public:
    explicit Folders(int root) : root_(root) {}

    // The folder made of the first `count` parts, created where missing; -1 when it cannot be.
    int open(const QByteArrayList& parts, qsizetype count)
    {
        if (count == 0)
            return root_;
        const QByteArray key = parts.mid(0, count).join('/');
        const auto it = open_.find(key);
        if (it != open_.end())
            return it->second.get();
        const int parent = open(parts, count - 1);
        if (parent < 0)
            return -1;
        const QByteArray& name = parts[count - 1];
        const bool made = ::mkdirat(parent, name.constData(), folder_mode) == 0;
        if (!made && errno != EEXIST)
            return -1;
        Fd fd(open_beneath(parent, name.constData(), (made ? O_RDONLY : O_PATH) | O_DIRECTORY));
        if (fd.get() < 0)
            return -1;
        if (made)
            ::fchmod(fd.get(), folder_mode); // the umask takes nothing away
        const int result = fd.get();
        open_.emplace(key, std::move(fd));
        return result;
    }

private:
    int root_;
    std::map<QByteArray, Fd> open_;
};

bool write_all(int fd, const char* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= size_t(w);
    }
    return true;
}

QByteArray temporary_name()
{
    static std::atomic<unsigned> counter{0};
    return ".yh-unpack-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(counter++);
}

// Writes one file under a temporary name in `folder` and renames it over `leaf`.
UnpackStatus write_file(zip_t* za, const Entry& e, int folder, std::vector<char>& buffer)
{
    const QByteArray& leaf = e.parts.last();
    QByteArray temp;
    Fd out;
    for (int attempt = 0; attempt < 100 && out.get() < 0; ++attempt) {
        temp = temporary_name();
        out = Fd(open_beneath(folder, temp.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (out.get() < 0 && errno != EEXIST)
            return UnpackStatus::write_failed;
    }
    if (out.get() < 0)
        return UnpackStatus::write_failed;
    const auto fail = [&](UnpackStatus status) {
        out.reset();
        ::unlinkat(folder, temp.constData(), 0);
        return status;
    };

    zip_file_t* in = zip_fopen_index(za, e.index, 0);
    if (!in)
        return fail(UnpackStatus::damaged_entry);
    zip_uint64_t total = 0;
    bool damaged = false;
    bool write_error = false;
    // Read to the end: the CRC is checked there.
    for (;;) {
        const zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
        if (n < 0) {
            damaged = true;
            break;
        }
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        if (!write_all(out.get(), buffer.data(), size_t(n))) {
            write_error = true;
            break;
        }
    }
    if (zip_fclose(in) != 0 && !write_error)
        damaged = true;
    if (write_error)
        return fail(UnpackStatus::write_failed);
    if (damaged || total != e.size)
        return fail(UnpackStatus::damaged_entry);
    if (::fchmod(out.get(), e.mode) != 0)
        return fail(UnpackStatus::write_failed);
    if (::close(out.release()) != 0 || ::renameat(folder, temp.constData(), folder, leaf.constData()) != 0) {
        ::unlinkat(folder, temp.constData(), 0);
        return UnpackStatus::write_failed;
    }
    return UnpackStatus::done;
}

} // namespace

std::optional<QByteArrayList> entry_path(const QByteArray& raw, bool utf8, bool* folder)
{
    if (raw.isEmpty() || raw.contains('\0'))
        return std::nullopt;
    // Decoded first: a GBK character may end in the byte 0x5C, which is no backslash.
    const std::optional<QString> name = decode_strictly(raw, utf8);
    if (!name || name->contains(u'\\') || name->startsWith(u'/'))
        return std::nullopt;
    QByteArrayList parts;
    const QList<QStringView> pieces = QStringView(*name).split(u'/');
    for (const QStringView piece : pieces) {
        if (piece.isEmpty() || piece == u".")
            continue;
        if (piece == u"..")
            return std::nullopt;
        parts << piece.toUtf8();
    }
    if (parts.isEmpty())
        return std::nullopt;
    if (folder)
        *folder = name->endsWith(u'/');
    return parts;
}

UnpackResult unpack_archive(int archive_fd, const QString& destination)
{
    const int own = ::fcntl(archive_fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0 || ::lseek(own, 0, SEEK_SET) != 0) {
        if (own >= 0)
            ::close(own);
        return {UnpackStatus::unreadable_archive, {}};
    }
    int error = 0;
    zip_t* opened = zip_fdopen(own, ZIP_CHECKCONS, &error);
    if (!opened) {
        ::close(own);
        return {UnpackStatus::unreadable_archive, {}};
    }
    ArchiveHandle archive(opened);
    zip_t* za = archive.get();

    // Every entry is checked before the first is written.
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0)
        return {UnpackStatus::unreadable_archive, {}};
    std::vector<Entry> entries;
    entries.reserve(size_t(count));
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
        const char* strict = zip_get_name(za, i, ZIP_FL_ENC_STRICT);
        if (!raw || !strict)
            return {UnpackStatus::unreadable_archive, {}};
        const QByteArray raw_name(raw);
        const QString shown = QString::fromLatin1(raw_name);
        // libzip converts names that are not flagged UTF-8 when asked for the strict form.
        const bool utf8 = std::strcmp(raw, strict) == 0;
        Entry e;
        e.index = i;
        bool named_folder = false;
        const std::optional<QByteArrayList> parts = entry_path(raw_name, utf8, &named_folder);
        if (!parts || !entry_kind(za, i, &e.folder, &e.mode))
            return {UnpackStatus::refused_entry, shown};
        e.parts = *parts;
        e.folder = e.folder || named_folder;
        if (e.folder)
            e.mode = folder_mode;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return {UnpackStatus::unreadable_archive, shown};
        if (!e.folder) {
            if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
                return {UnpackStatus::refused_entry, shown};
            if (!(st.valid & ZIP_STAT_COMP_METHOD) || !zip_compression_method_supported(st.comp_method, 0))
                return {UnpackStatus::refused_entry, shown};
        }
        e.size = st.size;
        entries.push_back(std::move(e));
    }

    const Fd root(::open(QFile::encodeName(destination).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        return {UnpackStatus::write_failed, {}};
    Folders folders(root.get());
    std::vector<char> buffer(size_t(1) << 18);
    for (const Entry& e : entries) {
        const QString shown = QString::fromUtf8(e.parts.join('/'));
        if (e.folder) {
            if (folders.open(e.parts, e.parts.size()) < 0)
                return {UnpackStatus::write_failed, shown};
            continue;
        }
        const int folder = folders.open(e.parts, e.parts.size() - 1);
        if (folder < 0)
            return {UnpackStatus::write_failed, shown};
        const UnpackStatus status = write_file(za, e, folder, buffer);
        if (status != UnpackStatus::done)
            return {status, shown};
    }
    return {};
}

UnpackResult unpack_archive(const QString& archive_path, const QString& destination)
{
    const Fd fd(::open(QFile::encodeName(archive_path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {UnpackStatus::unreadable_archive, {}};
    return unpack_archive(fd.get(), destination);
}
