// Fuzz target: the byte-level INI reader of the settings files.
//
// Input: byte 0 gives the length of the section name and byte 1 that of the key name, which follow;
// the rest is the file's contents. A value found is part of one line: it holds no LF; a key not
// found gives the empty text; and any value, written back in double quotes, reads back as it is
// (the quotes keep its blanks and its own quotes).
#include "ini_file.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void check(bool ok, const char* what, const QByteArray& detail = {})
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_ini: %s [%s]\n", what, detail.toHex(' ').constData());
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t section_len = data[0] % 16, key_len = data[1] % 16;
    if (size < 2 + section_len + key_len)
        return 0;
    const char* p = reinterpret_cast<const char*>(data + 2);
    const QByteArray section(p, qsizetype(section_len));
    const QByteArray key(p + section_len, qsizetype(key_len));
    const QByteArray contents(p + section_len + key_len, qsizetype(size - 2 - section_len - key_len));

    bool found = true;
    const QByteArray value = ini_value(contents, section, key, &found);
    check(found || value.isEmpty(), "a key not found gave a value", value);
    check(!value.contains('\n'), "a value runs past its line", value);
    if (found) {
        // The value is a piece of one line of the contents.
        check(contents.contains(value), "a value that is not in the file", value);
        bool again_found = false;
        check(ini_value("[s]\r\nk=\"" + value + "\"\r\n", "s", "k", &again_found) == value && again_found,
              "a quoted value does not read back", value);
    }
    // The same question gives the same answer.
    bool again = false;
    check(ini_value(contents, section, key, &again) == value && again == found, "not repeatable", value);
    return 0;
}
