#pragma once
// Text and byte helpers of the web access module.
//
// A text is a GBK byte string without zero bytes inside; a byte set is any run of bytes. Both are
// QByteArray here. Positions are 1-based and counted in bytes; every length is a byte count. None of
// the cuts knows about double-byte characters (a cut can split one); only find_text respects
// character boundaries. Integers are signed 32-bit, little-endian in their byte form.
#include <QByteArray>
#include <cstdint>

// Byte sets.
qsizetype bytes_length(const QByteArray& bytes);
// The signed 32-bit little-endian value of the 4 bytes from `position`; 0 when the position lies
// outside 1..length; missing high bytes at the end count as 0.
std::int32_t bytes_get_int32(const QByteArray& bytes, qsizetype position = 1);
QByteArray bytes_mid(const QByteArray& bytes, qsizetype start, qsizetype count);
QByteArray bytes_left(const QByteArray& bytes, qsizetype n);
QByteArray bytes_right(const QByteArray& bytes, qsizetype n);
// The bytes up to the first zero byte (all of them when there is none).
QByteArray bytes_to_text(const QByteArray& bytes);
QByteArray zero_bytes(qsizetype n);
QByteArray int_to_bytes(std::int32_t value);
// Copies exactly the bytes of `bytes` to base + offset, and nothing else.
void write_memory(void* base, qsizetype offset, const QByteArray& bytes);
// A copy of `length` bytes from base + offset.
QByteArray read_memory(const void* base, qsizetype offset, qsizetype length);

// Texts.
// 1-based byte position of the first match of `what` in `text` at or after `start` (below 1 counts
// as 1), or -1. A match must begin on a character boundary (a byte above 0x80 starts a double-byte
// character). With `fold_case`, ASCII letters match regardless of case, but the byte after any byte
// above 0x80 in `what` (the second byte of a double-byte character) must match exactly.
qsizetype find_text(const QByteArray& text, const QByteArray& what, qsizetype start = 1,
                    bool fold_case = false);
qsizetype text_length(const QByteArray& text);
QByteArray text_to_bytes(const QByteArray& text);
QByteArray text_mid(const QByteArray& text, qsizetype start, qsizetype count);
QByteArray text_left(const QByteArray& text, qsizetype n);
QByteArray text_right(const QByteArray& text, qsizetype n);
// `count` bytes from `start` replaced by `replacement`.
QByteArray text_replace(const QByteArray& text, qsizetype start, qsizetype count,
                        const QByteArray& replacement);
// Case conversion of a GBK text as the system's ANSI conversion does it: every character that has a
// lower (upper) case form in GBK is converted, ASCII letters and double-byte ones (full-width Latin,
// Greek, Cyrillic, Roman numerals); second bytes of double-byte characters are never touched.
QByteArray text_lower(const QByteArray& text);
QByteArray text_upper(const QByteArray& text);
// The one-byte text of the code's low byte; empty when that byte is 0.
QByteArray char_text(int code);
QByteArray space_text(qsizetype n);
// Decimal text: a minus sign for negative values, then the digits.
QByteArray int_to_text(std::int32_t value);
// The text with blanks, control bytes and every byte from 0x7F on (the bytes of GBK characters)
// written as "%" and two upper-case hexadecimal digits, everything else as it is: what may stand in
// an address as written.
QByteArray percent_encode_unsafe(QByteArrayView text);
