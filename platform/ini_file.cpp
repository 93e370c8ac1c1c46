/*
 * Finds one key in INI text by scanning the bytes once, line by line, and stops at the first
 * match. ini_read loads the file and passes its bytes to ini_value, which compares names through
 * trim_blanks and same_name. Nothing is cached between calls.
 */
#include "ini_file.h"

#include <QFile>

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
        // A last line without a line feed ends at n; pos then becomes n + 1 and the loop stops.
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
            // For "[ service ]" close is 10, and the nine bytes between the brackets trim to
            // "service". Without a "]" the header opens no section, so the keys below it are
            // skipped.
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
        // Blanks at the end and further "=" signs belong to the value: "a= b=c " gives "b=c ".
        QByteArrayView value = line.sliced(eq + 1);
        while (!value.isEmpty() && is_blank(value.front()))
            value = value.sliced(1);
        if (found)
            *found = true;
        return value.toByteArray();
    }
    return {};
}

QByteArray ini_read(const QString& path, const QByteArray& section, const QByteArray& key, bool* found)
{
    QFile f(path);
    QByteArray contents;
    if (f.open(QIODevice::ReadOnly))
        contents = f.readAll();
    return ini_value(contents, section, key, found);
}
