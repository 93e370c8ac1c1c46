#include "ini_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trim_blanks(QByteArrayView v)
{
    while (!v.isEmpty() && is_blank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && is_blank(v.back()))
        v.chop(1);
    return v;
}

bool is_quote(char c)
{
    return c == '"' || c == '\'';
}

// The value as the Windows profile functions return it, since these files were written for them:
// the blanks around it are dropped, and a value enclosed in a pair of the same quotes (double or
// single) loses that one pair, which lets a value keep blanks at its ends (`" a "`) and, doubled,
// quotes (`""a""` gives `"a"`). A lone quote or two different ones (`"a`, `'a"`) are part of the
// value. Trimming byte by byte is safe for GBK: its trail bytes are 0x40 and above, never a blank
// or a quote.
QByteArrayView profile_value(QByteArrayView v)
{
    v = trim_blanks(v);
    if (v.size() >= 2 && is_quote(v.front()) && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    return v;
}

bool same_name(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The whole contents of the open file `fd`, which fstat gave `st`: a regular file of at most
// settings_file_limit bytes, read to its end and never past the limit, so that a file that grows
// meanwhile is refused as well.
std::optional<QByteArray> read_small_file(int fd, const struct stat& st)
{
    if (!S_ISREG(st.st_mode) || st.st_size > settings_file_limit)
        return std::nullopt;
    QByteArray contents;
    contents.reserve(qsizetype(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            return contents;
        if (contents.size() + n > settings_file_limit)
            return std::nullopt;
        contents.append(chunk, qsizetype(n));
    }
}

std::optional<SettingsRefusal> refusal_of(const struct stat& st, const QString& path, bool folder)
{
    SettingsRefusal r;
    r.path = path;
    r.folder = folder;
    r.owner = st.st_uid;
    r.mode = st.st_mode & 07777;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        r.reason = SettingsRefusal::foreign_owner;
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        r.reason = SettingsRefusal::writable_by_others;
    else
        return std::nullopt;
    return r;
}

SettingsRefusal link_refusal(const QString& path, bool folder)
{
    SettingsRefusal r;
    r.reason = SettingsRefusal::link;
    r.path = path;
    r.folder = folder;
    return r;
}

QString folder_of(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QByteArray native_name_of(const QString& path)
{
    return QFile::encodeName(path.mid(path.lastIndexOf(u'/') + 1));
}

// The settings file `path`, opened below its checked folder without following a link, as `flags`
// asks; -1 when the folder or the file is missing or refused (then `refusal` says why).
int open_own_settings_file(const QString& path, int flags, std::optional<SettingsRefusal>* refusal)
{
    const Descriptor folder(open_settings_folder(path, refusal));
    if (folder.get() < 0)
        return -1;
    const QByteArray name = native_name_of(path);
    if (name.isEmpty())
        return -1;
    const int fd = ::openat(folder.get(), name.constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0 && errno == ELOOP)
        *refusal = link_refusal(path, false);
    return fd;
}

QString owner_text(uid_t uid)
{
    struct passwd pw = {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QStringLiteral("%1（uid %2）").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
    return QStringLiteral("uid %1").arg(uid);
}
} // namespace

QByteArray ini_value(const QByteArray& contents, const QByteArray& section, const QByteArray& key,
                     bool* found)
{
    if (found)
        *found = false;
    bool in_section = false;
    qsizetype pos = 0;
    const qsizetype n = contents.size();
    while (pos < n) {
        qsizetype end = contents.indexOf('\n', pos);
        if (end < 0)
            end = n;
        QByteArrayView line(contents.constData() + pos, end - pos);
        pos = end + 1;
        if (!line.isEmpty() && line.back() == '\r')
            line.chop(1);
        QByteArrayView t = trim_blanks(line);
        if (t.isEmpty() || t.front() == ';')
            continue;
        if (t.front() == '[') {
            const qsizetype close = t.indexOf(']');
            in_section = close > 0 && same_name(trim_blanks(t.sliced(1, close - 1)), section);
            continue;
        }
        if (!in_section)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        if (!same_name(trim_blanks(line.first(eq)), key))
            continue;
        if (found)
            *found = true;
        return profile_value(line.sliced(eq + 1)).toByteArray();
    }
    return {};
}

std::optional<QByteArray> read_settings_file(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return std::nullopt;
    // Non-blocking: opening a FIFO must not wait for a writer. The kind is checked on the open file.
    const Descriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st = {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    return read_small_file(fd.get(), st);
}

int open_settings_folder(const QString& path, std::optional<SettingsRefusal>* refusal)
{
    std::optional<SettingsRefusal> none;
    if (!refusal)
        refusal = &none;
    refusal->reset();
    const QString folder = folder_of(path);
    const QByteArray native = QFile::encodeName(folder);
    // O_PATH: a folder that this user may search but not list (0711 of root's) is checked as well.
    Descriptor fd(::open(native.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        // Whether a link made the open fail (ELOOP or ENOTDIR, as the kernel chooses) only decides
        // the message: nothing below it is opened either way.
        struct stat st = {};
        if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            *refusal = link_refusal(folder, true);
        return -1;
    }
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0)
        return -1;
    if (S_ISLNK(st.st_mode)) {
        *refusal = link_refusal(folder, true);
        return -1;
    }
    if (!S_ISDIR(st.st_mode))
        return -1;
    *refusal = refusal_of(st, folder, true);
    return *refusal ? -1 : fd.release();
}

SettingsFile read_own_settings_file(const QString& path)
{
    SettingsFile file;
    // Non-blocking: opening a FIFO must not wait for a writer.
    const Descriptor fd(open_own_settings_file(path, O_RDONLY | O_NONBLOCK, &file.refusal));
    struct stat st = {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return file;
    file.refusal = refusal_of(st, path, false);
    if (!file.refusal)
        file.contents = read_small_file(fd.get(), st);
    return file;
}

QByteArray ini_read(const QString& path, const QByteArray& section, const QByteArray& key, bool* found)
{
    return ini_value(read_own_settings_file(path).contents.value_or(QByteArray()), section, key, found);
}

QString settings_refusal_text(const SettingsRefusal& refusal)
{
    const QString what = refusal.folder ? QStringLiteral("配置文件夹") : QStringLiteral("配置文件");
    const QString it = refusal.folder ? QStringLiteral("该文件夹") : QStringLiteral("该文件");
    QString reason;
    switch (refusal.reason) {
    case SettingsRefusal::link:
        reason = it + QStringLiteral("是一个符号链接！请用%1本身代替链接。")
                          .arg(refusal.folder ? QStringLiteral("文件夹") : QStringLiteral("文件"));
        break;
    case SettingsRefusal::foreign_owner:
        reason =
            it +
            QStringLiteral("属于用户 %1，既不属于当前用户，也不属于 root！").arg(owner_text(refusal.owner));
        break;
    case SettingsRefusal::writable_by_others:
        reason =
            it + QStringLiteral("可被同组用户或其他用户修改（权限 %1）！请去掉他们的写权限（chmod go-w）。")
                     .arg(QString::asprintf("%04o", unsigned(refusal.mode)));
        break;
    }
    const QString refused =
        refusal.folder ? QStringLiteral("，其中的配置文件未被读取！") : QStringLiteral("，未被读取！");
    return what + QStringLiteral("不安全") + refused + QStringLiteral("\r\n") + refusal.path +
           QStringLiteral("\r\n") + reason;
}

void make_owner_only(const QString& path)
{
    std::optional<SettingsRefusal> refusal;
    const Descriptor fd(open_own_settings_file(path, O_RDONLY | O_NONBLOCK, &refusal));
    struct stat st = {};
    if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && !refusal_of(st, path, false))
        ::fchmod(fd.get(), 0600);
}
