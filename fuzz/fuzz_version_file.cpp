// Fuzz target: the version file rule that the start-up check and the updater share.
//
// Input: two version files, split at the first byte 0x00 (remote, then local). Line 2 never holds
// a CR LF, its number is a whole number from 0 to 9, its text at most 10 bytes of it; no file is
// newer than itself, and of two files at most one is newer than the other.
#include "version_file.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void check(bool ok, const char* what, const QByteArray& detail = {})
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_version_file: %s [%s]\n", what, detail.toHex(' ').constData());
        std::abort();
    }
}

void check_file(const QByteArray& file)
{
    const std::optional<QByteArray> line = version_line(file);
    check(line.has_value() == file.contains("\r\n"), "line 2 without a CR LF before it", file);
    if (!line)
        return;
    check(!line->contains("\r\n"), "line 2 holds a line end", *line);
    check(file.contains(*line), "line 2 is not in the file", *line);
    const double n = version_number(*line);
    check(n >= 0 && n <= 9 && n == std::floor(n), "version number out of 0..9", *line);
    const QByteArray text = version_text(*line);
    check(text.size() <= 10 && line->mid(3).startsWith(text), "version text not from byte 4", *line);
    check(!remote_version_is_newer(file, file), "a file newer than itself", file);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray remote = split < 0 ? input : input.left(split);
    const QByteArray local = split < 0 ? QByteArray() : input.mid(split + 1);
    check_file(remote);
    check_file(local);
    check(!(remote_version_is_newer(remote, local) && remote_version_is_newer(local, remote)),
          "each file newer than the other", input);
    return 0;
}
