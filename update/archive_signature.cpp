/*
 * Verifies a file, read through a descriptor, against a minisign signature file and a public key
 * line, using libsodium. verify_minisign parses both texts, compares algorithm and key id, checks
 * the signature over the trusted comment and only then hashes the file; the first step that fails
 * decides the result. trusted_comment_names only searches text, so its answer carries weight only
 * for a comment that verify_minisign handed out.
 */
#include "archive_signature.h"

#include <QByteArrayList>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

bool sodium_ready()
{
    // sodium_init gives 1 when it has already run and a negative value on failure, hence >= 0. The
    // outcome is kept for the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Decodes standard base64 (with padding) into exactly `size` bytes.
bool decode_base64(const QByteArray& text, std::uint8_t* out, size_t size)
{
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out, size, text.constData(), size_t(text.size()), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    // Decoding stops at the first character that is not base64 without failing, so the end must be
    // checked to refuse trailing characters; the length check refuses short input.
    return length == size && end == text.constData() + text.size();
}

QByteArray without_cr(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

std::optional<MinisignPublicKey> parse_minisign_public_key(const QByteArray& line)
{
    if (!sodium_ready())
        return std::nullopt;
    // 42 bytes: algorithm at 0, key id at 2, key at 10. The caller passes just the base64 line,
    // without the comment line of a key file.
    std::uint8_t raw[2 + 8 + 32];
    if (!decode_base64(line.trimmed(), raw, sizeof raw) || raw[0] != 'E' || raw[1] != 'd')
        return std::nullopt;
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw + 2, 8);
    std::memcpy(key.key.data(), raw + 10, 32);
    return key;
}

std::optional<MinisignSignature> parse_minisign_signature(const QByteArray& file)
{
    if (!sodium_ready())
        return std::nullopt;
    QList<QByteArray> lines = file.split('\n');
    // The newline that ends the file leaves an empty last piece after the split.
    while (!lines.isEmpty() && without_cr(lines.last()).isEmpty())
        lines.removeLast();
    if (lines.size() != 4)
        return std::nullopt;
    for (QByteArray& l : lines)
        l = without_cr(l);
    static const QByteArray untrusted = "untrusted comment: ";
    static const QByteArray trusted = "trusted comment: ";
    if (!lines[0].startsWith(untrusted) || !lines[2].startsWith(trusted))
        return std::nullopt;
    std::uint8_t raw[2 + 8 + 64];
    MinisignSignature sig;
    // The first signature carries algorithm and key id in front (74 bytes); the global one is 64
    // bare bytes and is decoded straight into place.
    if (!decode_base64(lines[1], raw, sizeof raw) ||
        !decode_base64(lines[3], sig.global_signature.data(), 64))
        return std::nullopt;
    std::memcpy(sig.algorithm.data(), raw, 2);
    std::memcpy(sig.key_id.data(), raw + 2, 8);
    std::memcpy(sig.signature.data(), raw + 10, 64);
    // Kept exactly, trailing spaces included, because these bytes are signed.
    sig.trusted_comment = lines[2].mid(trusted.size());
    return sig;
}

SignatureCheck verify_minisign(int fd, const QByteArray& signature_file, const QByteArray& public_key_line,
                               QByteArray* trusted_comment)
{
    const std::optional<MinisignPublicKey> key = parse_minisign_public_key(public_key_line);
    if (!key)
        return SignatureCheck::bad_public_key;
    const std::optional<MinisignSignature> sig = parse_minisign_signature(signature_file);
    if (!sig)
        return SignatureCheck::bad_signature_file;
    // "ED" signs the file's BLAKE2b hash, "Ed" the file itself; the latter gets its own result.
    // The key line says "Ed" in either case.
    if (sig->algorithm[0] != 'E' || sig->algorithm[1] != 'D')
        return sig->algorithm[0] == 'E' && sig->algorithm[1] == 'd' ? SignatureCheck::legacy_algorithm
                                                                    : SignatureCheck::bad_signature_file;
    if (sig->key_id != key->key_id)
        return SignatureCheck::other_key;

    // The trusted comment is signed together with the file's signature.
    QByteArray global(reinterpret_cast<const char*>(sig->signature.data()), 64);
    global += sig->trusted_comment;
    if (crypto_sign_verify_detached(sig->global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(global.constData()),
                                    size_t(global.size()), key->key.data()) != 0)
        return SignatureCheck::bad_trusted_comment;

    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<unsigned char> buffer(size_t(1) << 18);
    off_t offset = 0;
    for (;;) {
        // pread leaves the descriptor's position alone. A short read is fine: n bytes are hashed
        // and the offset moves by n.
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return SignatureCheck::unreadable_file;
        }
        if (n == 0)
            break;
        crypto_generichash_update(&state, buffer.data(), size_t(n));
        offset += n;
    }
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    if (crypto_sign_verify_detached(sig->signature.data(), hash, sizeof hash, key->key.data()) != 0)
        return SignatureCheck::bad_signature;
    // Written only on success; null means the caller does not want it.
    if (trusted_comment)
        *trusted_comment = sig->trusted_comment;
    return SignatureCheck::valid;
}

bool trusted_comment_names(const QByteArray& comment, const QByteArray& file_name, const QByteArray& version)
{
    const auto has_word = [&](const QByteArray& word) {
        // Padding both sides makes whole words match, also at the ends: "version:1.2" is not found
        // in "version:1.20".
        const QByteArray padded = ' ' + QByteArray(comment).replace('\t', ' ') + ' ';
        return padded.contains(' ' + word + ' ');
    };
    const QByteArray v = version.trimmed();
    // An empty name or version is refused, since a bare "file:" or "version:" would otherwise
    // match.
    return !file_name.isEmpty() && !v.isEmpty() && has_word("file:" + file_name) && has_word("version:" + v);
}
