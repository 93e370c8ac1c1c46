#pragma once
// Files below a folder and never outside it: every path is opened with openat2 and
// RESOLVE_BENEATH|RESOLVE_NO_SYMLINKS, so that neither "..", an absolute path nor a link (the last
// part included) leads elsewhere; folders are opened once each; a tree is removed without
// following links.
#include <QByteArray>
#include <QByteArrayList>

#include <functional>
#include <map>
#include <sys/types.h>

// openat2 below the folder `dir`; -1 with errno on failure.
int open_beneath(int dir, const char* path, int flags, mode_t mode = 0);

// An owned file descriptor.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release();
    void reset();

private:
    int fd_;
};

inline constexpr mode_t folder_mode = 0755;

// The folders below a root folder (not owned), opened once each. Made folders get folder_mode;
// `before_make` (when given) hears of each folder before it is made, by its parts joined with "/",
// and may forbid it.
class Folders
{
public:
    explicit Folders(int root, std::function<bool(const QByteArray&)> before_make = {});

    // The folder of the first `count` parts of `parts`, made where missing when `make` is set; -1
    // with errno when it cannot be opened or made (ENOENT: missing; ENOTDIR or ELOOP: a file or a
    // link is in the way).
    int open(const QByteArrayList& parts, qsizetype count, bool make = true);

private:
    int root_;
    std::function<bool(const QByteArray&)> before_make_;
    std::map<QByteArray, Fd> open_;
};

// Removes `name` in the folder `dir`: a file or link, or a folder with everything in it (links
// removed, never followed). True when it is gone (or was never there).
bool remove_tree(int dir, const char* name);
