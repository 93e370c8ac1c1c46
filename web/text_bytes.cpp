#include "text_bytes.h"

#include "gbk.h"

#include <QString>
#include <cstring>

// Byte sets ---------------------------------------------------------------------------------------

qsizetype bytes_length(const QByteArray& bytes)
{
    return bytes.size();
}

std::int32_t bytes_get_int32(const QByteArray& bytes, qsizetype position)
{
    if (position < 1 || position > bytes.size())
        return 0;
    std::uint32_t v = 0;
    const qsizetype first = position - 1;
    // Going through an unsigned byte prevents sign extension from filling the higher bits. The
    // bytes 01 02 alone give 0x0201, or 513.
    for (qsizetype i = 0; i < 4 && first + i < bytes.size(); ++i)
        v |= std::uint32_t(std::uint8_t(bytes[first + i])) << (8 * i);
    return std::int32_t(v);
}

QByteArray bytes_mid(const QByteArray& bytes, qsizetype start, qsizetype count)
{
    if (bytes.isEmpty() || count < 1)
        return {};
    // Raising the start does not shorten the count: start -2 with count 3 yields the first three
    // bytes.
    if (start < 1)
        start = 1;
    if (start > bytes.size())
        return {};
    // The count is limited to what remains instead of being added to the start, so a very large
    // count cannot overflow. With 10 bytes, start 8 and count 5, min(5, 3) gives 3 bytes.
    return bytes.mid(start - 1, std::min(count, bytes.size() - (start - 1)));
}

QByteArray bytes_left(const QByteArray& bytes, qsizetype n)
{
    if (n < 1)
        return {};
    return bytes.left(std::min(n, bytes.size()));
}

QByteArray bytes_right(const QByteArray& bytes, qsizetype n)
{
    if (n < 1)
        return {};
    return bytes.right(std::min(n, bytes.size()));
}

QByteArray bytes_to_text(const QByteArray& bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

QByteArray zero_bytes(qsizetype n)
{
    return n < 1 ? QByteArray() : QByteArray(n, '\0');
}

QByteArray int_to_bytes(std::int32_t value)
{
    const auto v = std::uint32_t(value);
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

void write_memory(void* base, qsizetype offset, const QByteArray& bytes)
{
    if (!base || bytes.isEmpty())
        return;
    // The caller must ensure that the target has room for the offset plus all the bytes, and that
    // the two ranges do not overlap.
    std::memcpy(static_cast<char*>(base) + offset, bytes.constData(), size_t(bytes.size()));
}

QByteArray read_memory(const void* base, qsizetype offset, qsizetype length)
{
    if (!base || length < 1)
        return {};
    // The explicit length keeps zero bytes, and the result owns its copy, so it stays valid after
    // the source memory is released.
    return QByteArray(static_cast<const char*>(base) + offset, length);
}

// Texts -------------------------------------------------------------------------------------------

namespace {

bool is_ascii_letter(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool bytes_match(std::uint8_t a, std::uint8_t b, bool fold_case)
{
    if (a == b)
        return true;
    if (!fold_case || (a & 0x80) || (b & 0x80))
        return false;
    // Upper and lower case differ only in bit 0x20, as 0x41 and 0x61 do. The letter tests are
    // needed because '@' and '`' differ by the same bit.
    return (a ^ b) == 0x20 && is_ascii_letter(a) && is_ascii_letter(b);
}

// Case conversion of one GBK text, character by character.
QByteArray convert_case(const QByteArray& text, bool lower)
{
    QByteArray out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = std::uint8_t(out[i]);
        // A lone byte above 0x80 at the very end has no partner; it falls through to the ASCII
        // tests, which leave it unchanged.
        if (c > 0x80 && i + 1 < n) {
            // A double-byte character: convert it through Unicode when it has a case partner in GBK.
            const QByteArray ch = out.mid(i, 2);
            const QString u = gbk_to_unicode(ch);
            if (u.size() == 1) {
                const QString conv = lower ? u.toLower() : u.toUpper();
                if (conv != u && conv.size() == 1) {
                    const QByteArray back = unicode_to_gbk(conv);
                    // The result must be two bytes, so that the text keeps its length, and must
                    // convert back to the same character, so that a substitute for one without a
                    // GBK form is rejected.
                    if (back.size() == 2 && gbk_to_unicode(back) == conv) {
                        out[i] = back[0];
                        out[i + 1] = back[1];
                    }
                }
            }
            // Skips the second byte even when nothing was converted, since it may have the value
            // of an ASCII letter.
            ++i;
            continue;
        }
        if (lower && c >= 'A' && c <= 'Z')
            out[i] = char(c + 0x20);
        else if (!lower && c >= 'a' && c <= 'z')
            out[i] = char(c - 0x20);
    }
    return out;
}

} // namespace

qsizetype find_text(const QByteArray& text, const QByteArray& what, qsizetype start, bool fold_case)
{
    if (start < 1)
        start = 1;
    const qsizetype n = text.size();
    const qsizetype m = what.size();
    // This also covers a start past the end, where the remaining length is zero or negative and
    // thus below m.
    if (n == 0 || m == 0 || m > n - (start - 1))
        return -1;
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.constData());
    const auto* w = reinterpret_cast<const std::uint8_t*>(what.constData());

    // Character boundaries are found by walking the text from its first byte; `boundary` is the
    // 0-based index of the next character start at or after the candidate.
    qsizetype boundary = 0;
    for (qsizetype pos = start - 1; pos + m <= n; ++pos) {
        // The boundary carries over between candidates, so the text is walked only once. Searching
        // B0 41 41 for "A", position 1 matches but the boundary has moved from 0 to 2, so it is
        // rejected; position 2 is a boundary and the result is 3.
        while (boundary < pos)
            boundary += t[boundary] > 0x80 ? 2 : 1;
        bool all = true;
        for (qsizetype k = 0; k < m && all; ++k)
            all = bytes_match(t[pos + k], w[k], fold_case);
        if (!all || boundary != pos)
            continue;
        if (fold_case) {
            // Second bytes of double-byte characters can be ASCII letters: the byte after every
            // byte above 0x80 of `what` must match exactly.
            bool exact = true;
            for (qsizetype k = 0; k + 1 < m && exact; ++k) {
                // Folding alone would let B0 61 match B0 41, which are two different characters.
                if (w[k] > 0x80)
                    exact = w[k + 1] == t[pos + k + 1];
            }
            if (!exact)
                continue;
        }
        return pos + 1;
    }
    return -1;
}

qsizetype text_length(const QByteArray& text)
{
    return text.size();
}

QByteArray text_to_bytes(const QByteArray& text)
{
    return text;
}

QByteArray text_mid(const QByteArray& text, qsizetype start, qsizetype count)
{
    return bytes_mid(text, start, count);
}

QByteArray text_left(const QByteArray& text, qsizetype n)
{
    return bytes_left(text, n);
}

QByteArray text_right(const QByteArray& text, qsizetype n)
{
    return bytes_right(text, n);
}

QByteArray text_replace(const QByteArray& text, qsizetype start, qsizetype count,
                        const QByteArray& replacement)
{
    if (text.isEmpty())
        return {};
    if (count < 1)
        return text;
    if (start < 1)
        start = 1;
    const qsizetype len = text.size();
    if (start > len)
        return text;
    // The bytes after the replaced ones: len - (start + count) + 1, none when that is below 1,
    // counted so that a count near the largest integer cannot overflow.
    const qsizetype rest = len - (start - 1); // from start to the end, at least 1
    const qsizetype tail = count >= rest ? 0 : rest - count;
    QByteArray out = text.left(start - 1);
    out += replacement;
    if (tail > 0)
        out += text.right(tail);
    return out;
}

QByteArray text_lower(const QByteArray& text)
{
    return convert_case(text, true);
}

QByteArray text_upper(const QByteArray& text)
{
    return convert_case(text, false);
}

QByteArray char_text(int code)
{
    const char c = char(code & 0xFF);
    // A zero byte would break the rule that texts contain none, so code 256, whose low byte is 0,
    // gives an empty text, while 0x141 gives "A".
    return c == '\0' ? QByteArray() : QByteArray(1, c);
}

QByteArray space_text(qsizetype n)
{
    return n < 1 ? QByteArray() : QByteArray(n, ' ');
}

QByteArray int_to_text(std::int32_t value)
{
    return QByteArray::number(value);
}

QByteArray percent_encode_unsafe(QByteArrayView text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}
