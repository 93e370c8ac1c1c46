#pragma once
// The authenticity check of the update archive: a signature in the format of the minisign tool,
// published beside the archive, verified against the supplier's public key.
//
// Public key (the base64 line of minisign.pub): "Ed", an 8-byte key id, the 32-byte Ed25519 key.
// Signature file (update1.zip.minisig), four lines:
//   untrusted comment: ...
//   base64 of "ED", the key id and the 64-byte Ed25519 signature of the file's BLAKE2b-512 hash
//   trusted comment: ...
//   base64 of the 64-byte Ed25519 signature of the first signature followed by the trusted comment
// Only the hashed form ("ED", what minisign -S writes) is accepted; the file is hashed as a stream.
#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

struct MinisignPublicKey
{
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature
{
    std::array<std::uint8_t, 2> algorithm{};
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    QByteArray trusted_comment; // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// The key from its base64 line (blanks around it ignored); nothing when it is not a minisign
// Ed25519 public key.
std::optional<MinisignPublicKey> parse_minisign_public_key(const QByteArray& line);

// The parts of a signature file (LF or CR LF line ends); nothing when its form is wrong.
std::optional<MinisignSignature> parse_minisign_signature(const QByteArray& file);

enum class SignatureCheck {
    valid,
    bad_public_key,     // the key setting is missing or not a minisign key
    bad_signature_file, // missing or malformed signature file
    legacy_algorithm,   // a signature of the whole file ("Ed"), not of its hash
    other_key,          // made with a key of another id
    bad_trusted_comment,
    bad_signature, // the file is not the one that was signed
    unreadable_file,
};

// Checks the open file `fd` (read from its start with pread; the file position is not moved)
// against `signature_file` and `public_key_line`. On success `trusted_comment` receives the comment.
SignatureCheck verify_minisign(int fd, const QByteArray& signature_file, const QByteArray& public_key_line,
                               QByteArray* trusted_comment = nullptr);

// True when the trusted comment names the archive and the version it was published for: among its
// blank-separated words are "file:" + file_name and "version:" + version (version trimmed of
// blanks; it may hold blanks itself, then the comment holds it as written).
bool trusted_comment_names(const QByteArray& comment, const QByteArray& file_name, const QByteArray& version);
