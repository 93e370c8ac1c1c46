#include "folder_access.h"

#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

int open_beneath(int dir, const char* path, int flags, mode_t mode)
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

Fd& Fd::operator=(Fd&& o) noexcept
{
    if (this != &o) {
        reset();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

int Fd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Fd::reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

Folders::Folders(int root, std::function<bool(const QByteArray&)> before_make)
    : root_(root), before_make_(std::move(before_make))
{
}

int Folders::open(const QByteArrayList& parts, qsizetype count, bool make)
{
    if (count == 0)
        return root_;
    const QByteArray key = parts.mid(0, count).join('/');
    const auto it = open_.find(key);
    if (it != open_.end())
        return it->second.get();
    const int parent = open(parts, count - 1, make);
    if (parent < 0)
        return -1;
    const QByteArray& name = parts[count - 1];
    Fd fd(open_beneath(parent, name.constData(), O_PATH | O_DIRECTORY));
    if (fd.get() < 0) {
        if (errno != ENOENT || !make)
            return -1;
        if (before_make_ && !before_make_(key))
            return -1;
        if (::mkdirat(parent, name.constData(), folder_mode) != 0)
            return -1;
        fd = Fd(open_beneath(parent, name.constData(), O_RDONLY | O_DIRECTORY));
        if (fd.get() < 0)
            return -1;
        ::fchmod(fd.get(), folder_mode); // the umask takes nothing away
    }
    const int result = fd.get();
    open_.emplace(key, std::move(fd));
    return result;
}

bool remove_tree(int dir, const char* name)
{
    if (::unlinkat(dir, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR)
        return false;
    Fd folder(open_beneath(dir, name, O_RDONLY | O_DIRECTORY));
    if (folder.get() < 0)
        return errno == ENOENT;
    DIR* listing = ::fdopendir(folder.get());
    if (!listing)
        return false;
    folder.release();
    bool ok = true;
    while (const dirent* e = ::readdir(listing)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ok = remove_tree(::dirfd(listing), e->d_name) && ok;
    }
    ::closedir(listing);
    return ok && (::unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}
