// Fuzz target: what the updater reads from outside before it trusts it: the names of the archive's
// entries, the signature file, the public key line and the trusted comment.
//
// Input: byte 0 chooses what is fed the rest (bit 0: the name is flagged UTF-8). A name that is
// accepted leads nowhere but below the program folder: its parts are neither empty, "." nor "..",
// and hold no "/", "\" or NUL. The parsers never crash and give consistent parts.
#include "archive_signature.h"
#include "archive_unpack.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void check(bool ok, const char* what, const QByteArray& detail = {})
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_archive_entry: %s [%s]\n", what, detail.toHex(' ').constData());
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0: {
        bool folder = false;
        const std::optional<QByteArrayList> parts = entry_path(rest, (data[0] & 0x10) != 0, &folder);
        if (parts) {
            check(!parts->isEmpty() || folder, "an accepted file name without a part", rest);
            for (const QByteArray& part : *parts) {
                check(!part.isEmpty() && part != "." && part != "..", "a part that leads elsewhere", rest);
                check(!part.contains('/') && !part.contains('\\') && !part.contains('\0'),
                      "a part with a separator or NUL", rest);
            }
        }
        break;
    }
    case 1: {
        const std::optional<MinisignSignature> sig = parse_minisign_signature(rest);
        if (sig) {
            check(!sig->trusted_comment.contains('\n'), "a trusted comment over two lines", rest);
            check(rest.contains(sig->trusted_comment), "a trusted comment not in the file", rest);
        }
        break;
    }
    case 2:
        (void)parse_minisign_public_key(rest);
        break;
    default: {
        const qsizetype split = rest.indexOf('\0');
        const QByteArray comment = split < 0 ? rest : rest.left(split);
        const QByteArray version = split < 0 ? QByteArray("2.0") : rest.mid(split + 1);
        if (trusted_comment_names(comment, "update1.zip", version))
            check(comment.contains("file:update1.zip"), "a comment accepted without the file's name",
                  comment);
        break;
    }
    }
    return 0;
}
