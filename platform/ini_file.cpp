#include "ini_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool same_name(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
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
        QByteArrayView value = line.sliced(eq + 1);
        while (!value.isEmpty() && is_blank(value.front()))
            value = value.sliced(1);
        if (found)
            *found = true;
        return value.toByteArray();
    }
    return {};
}

std::optional<QByteArray> read_settings_file(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return std::nullopt;
    // Non-blocking: opening a FIFO must not wait for a writer. The kind is checked on the open file.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > settings_file_limit) {
        ::close(fd);
        return std::nullopt;
    }
    // Read to the end, never past the limit: a file that grows meanwhile is refused as well.
    QByteArray contents;
    contents.reserve(qsizetype(st.st_size));
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (contents.size() + n > settings_file_limit) {
            ok = false;
            break;
        }
        contents.append(chunk, qsizetype(n));
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return contents;
}

QByteArray ini_read(const QString& path, const QByteArray& section, const QByteArray& key, bool* found)
{
    return ini_value(read_settings_file(path).value_or(QByteArray()), section, key, found);
}

void make_owner_only(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd, 0600);
    ::close(fd);
}
