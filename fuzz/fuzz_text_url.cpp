// Fuzz target: the web module's text helpers (find_text, text_replace and the cuts) and the URL
// parts (url_host, url_path, url_port).
//
// Input: byte 0 holds the flags (bit 0: ASCII case folding), bytes 1 to 8 a start and bytes 9 to 16
// a count (signed 64-bit, little-endian), then the text, and after its first zero byte the text to
// find, which is also the replacement. The text is also taken as a URL.
#include "text_bytes.h"
#include "web_request_worker.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::int64_t read_int64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t(p[i]) << (8 * i);
    return std::int64_t(v);
}

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_text_url: %s\n", what);
        std::abort();
    }
}

bool letter(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool same(std::uint8_t a, std::uint8_t b, bool fold)
{
    return a == b || (fold && (a ^ b) == 0x20 && letter(a) && letter(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 17)
        return 0;
    const bool fold = (data[0] & 1) != 0;
    const qsizetype start = read_int64(data + 1);
    const qsizetype count = read_int64(data + 9);
    const QByteArray rest(reinterpret_cast<const char*>(data + 17), qsizetype(size - 17));
    const qsizetype zero = rest.indexOf('\0');
    const QByteArray text = zero < 0 ? rest : rest.left(zero);
    const QByteArray what = zero < 0 ? QByteArray() : rest.mid(zero + 1);
    const qsizetype n = text.size();

    // find_text: -1, or a position at or after the start where the bytes match.
    const qsizetype at = find_text(text, what, start, fold);
    if (at != -1) {
        check(at >= 1 && at >= start && at - 1 + what.size() <= n, "find_text: position out of range");
        for (qsizetype k = 0; k < what.size(); ++k)
            check(same(std::uint8_t(text[at - 1 + k]), std::uint8_t(what[k]), fold),
                  "find_text: bytes do not match");
    }

    // text_replace: the first start - 1 bytes, the replacement, the bytes after the replaced ones.
    const QByteArray replaced = text_replace(text, start, count, what);
    if (n == 0) {
        check(replaced.isEmpty(), "text_replace: empty text");
    } else if (count < 1 || start > n) {
        check(replaced == text, "text_replace: text changed");
    } else {
        const qsizetype s = std::max<qsizetype>(start, 1);
        const __int128 tail = __int128(n) - (__int128(s) + count) + 1;
        const qsizetype keep = tail > 0 ? qsizetype(tail) : 0;
        check(replaced.size() == (s - 1) + what.size() + keep, "text_replace: length");
        check(replaced.startsWith(text.left(s - 1)) && replaced.endsWith(text.right(keep)),
              "text_replace: kept bytes");
    }

    // The cuts stay within the text.
    check(text_mid(text, start, count).size() <= n, "text_mid");
    check(text_left(text, count).size() <= n && text_right(text, count).size() <= n, "text_left/right");
    (void)bytes_get_int32(text, start);
    check(text_lower(text).size() == n && text_upper(text).size() == n, "case conversion length");

    // URL parts.
    const QByteArray host = url_host(text);
    const QByteArray host_port = url_host(text, true);
    const QByteArray path = url_path(text);
    const int port = url_port(text);
    check(port >= 0 && port <= 65535, "url_port range");
    check(path.startsWith('/'), "url_path starts with /");
    // No "/" that begins a character: the host part ends before the first one ("/" can be the
    // second byte of a double-byte character).
    check(find_text(host_port, QByteArrayLiteral("/")) == -1, "url_host holds a /");
    check(host_port.startsWith(host), "url_host without port is not a prefix of it with port");
    return 0;
}
