#include "archive_unpack.h"

#include "folder_access.h"
#include "staged_install.h"

#include <QFile>
#include <QStringDecoder>

#include <zip.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

constexpr mode_t file_mode_mask = 0755;
constexpr mode_t default_file_mode = 0644;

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

UnpackStatus failure_of(int error)
{
    return error == ENOSPC || error == EDQUOT ? UnpackStatus::no_space : UnpackStatus::write_failed;
}

// Writes one file into the staging folder `folder`, read to its end so that its CRC is checked.
UnpackStatus stage_file(zip_t* za, const Entry& e, int folder, std::vector<char>& buffer)
{
    const char* leaf = e.parts.last().constData();
    Fd out(open_beneath(folder, leaf, O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (out.get() < 0)
        return failure_of(errno);
    zip_file_t* in = zip_fopen_index(za, e.index, 0);
    if (!in)
        return UnpackStatus::damaged_entry;
    zip_uint64_t total = 0;
    bool damaged = false;
    int write_error = 0;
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
            write_error = errno;
            break;
        }
    }
    if (zip_fclose(in) != 0 && !write_error)
        damaged = true;
    if (write_error)
        return failure_of(write_error);
    if (damaged || total != e.size)
        return UnpackStatus::damaged_entry;
    if (::fchmod(out.get(), e.mode) != 0 || ::close(out.release()) != 0)
        return failure_of(errno);
    return UnpackStatus::done;
}

// The first entry that shares its place with another: a file where another entry has a folder or
// a file, or a file on the way to another entry.
const Entry* clash_in_archive(const std::vector<Entry>& entries)
{
    std::map<QByteArray, bool> folder_at;
    for (const Entry& e : entries) {
        const auto [it, added] = folder_at.emplace(e.parts.join('/'), e.folder);
        if (!added && !(it->second && e.folder))
            return &e;
    }
    for (const Entry& e : entries)
        for (qsizetype count = 1; count < e.parts.size(); ++count) {
            const auto it = folder_at.find(e.parts.mid(0, count).join('/'));
            if (it != folder_at.end() && !it->second)
                return &e;
        }
    return nullptr;
}

// True when the entry can take its place in the destination: its way there is made of folders
// (links are not followed) or missing, and a file does not meet a folder there, nor a folder a
// file or a link.
bool fits_in_place(Folders& destination, const Entry& e)
{
    const qsizetype folder_parts = e.parts.size() - 1;
    const int folder = destination.open(e.parts, folder_parts, false);
    if (folder < 0)
        return errno == ENOENT;
    struct stat st = {};
    if (::fstatat(folder, e.parts.last().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return e.folder == S_ISDIR(st.st_mode);
}

// True when the staged files, their folders and the journal fit the free space of the
// destination's file system (each file and folder rounded up to whole blocks), or when that free
// space cannot be told.
bool enough_space(int destination, const std::vector<Entry>& entries)
{
    struct statvfs st = {};
    if (::fstatvfs(destination, &st) != 0)
        return true;
    const quint64 block = st.f_frsize ? st.f_frsize : 4096;
    const quint64 free = quint64(st.f_bavail) * block;
    std::set<QByteArray> folders;
    quint64 needed = 4 * block; // the install folder, its two folders and the journal
    for (const Entry& e : entries) {
        for (qsizetype count = 1; count < e.parts.size() + (e.folder ? 1 : 0); ++count)
            folders.insert(e.parts.mid(0, count).join('/'));
        if (e.folder)
            continue;
        const quint64 blocks = e.size / block + (e.size % block ? 1 : 0);
        if (blocks > free / block || needed > free - blocks * block)
            return false;
        needed += blocks * block;
    }
    // Each folder once among the staged files and once more where it is new in the destination.
    const quint64 folder_bytes = 2 * block * quint64(folders.size());
    return needed <= free && folder_bytes <= free - needed;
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
        if (parts->first() == install_folder_name)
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

    if (const Entry* clash = clash_in_archive(entries))
        return {UnpackStatus::refused_entry, QString::fromUtf8(clash->parts.join('/'))};

    const Fd root(::open(QFile::encodeName(destination).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        return {UnpackStatus::write_failed, {}};
    recover_interrupted_install(root.get());
    Folders in_place(root.get());
    for (const Entry& e : entries)
        if (!fits_in_place(in_place, e))
            return {UnpackStatus::write_failed, QString::fromUtf8(e.parts.join('/'))};
    if (!enough_space(root.get(), entries))
        return {UnpackStatus::no_space, {}};

    // Every file is staged before the first one is moved into place; whatever fails, the install
    // rolls back and removes its folder when it goes out of scope.
    StagedInstall install(root.get());
    if (!install.create())
        return {failure_of(errno), {}};
    std::vector<char> buffer(size_t(1) << 18);
    for (const Entry& e : entries) {
        if (e.folder)
            continue;
        const QString shown = QString::fromUtf8(e.parts.join('/'));
        const int folder = install.staged().open(e.parts, e.parts.size() - 1);
        if (folder < 0)
            return {failure_of(errno), shown};
        const UnpackStatus status = stage_file(za, e, folder, buffer);
        if (status != UnpackStatus::done)
            return {status, shown};
    }

    // Into place in the archive's order, but the version file last: until it is there, the old
    // version is named and the update is offered again.
    std::vector<const Entry*> order;
    const Entry* version_file = nullptr;
    for (const Entry& e : entries) {
        if (!e.folder && e.parts == QByteArrayList{"vs.txt"})
            version_file = &e;
        else
            order.push_back(&e);
    }
    if (version_file)
        order.push_back(version_file);
    for (const Entry* e : order) {
        const bool moved = e->folder ? install.make_folder(e->parts) : install.move_file(e->parts);
        if (!moved)
            return {UnpackStatus::write_failed, QString::fromUtf8(e->parts.join('/'))};
    }
    install.finish();
    return {};
}

UnpackResult unpack_archive(const QString& archive_path, const QString& destination)
{
    const Fd fd(::open(QFile::encodeName(archive_path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {UnpackStatus::unreadable_archive, {}};
    return unpack_archive(fd.get(), destination);
}
