#pragma once
// The keys of the column sort: how a cell text becomes a key, how two keys compare, and the
// position search that decides where a key goes among the keys sorted so far.
//
// Keys are GBK bytes. Text keys compare byte by byte (a shorter text that begins another comes
// first); without case sensitivity the ASCII letters A to Z count as a to z, except where such a
// byte is the second byte of a double-byte GBK character. Number and date-time keys compare as
// doubles, equal when they differ by at most `sort_tolerance`.
#include "sort_key_kind.h"

#include <QByteArray>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Keys whose values differ by at most this much are equal (number, date-time and image keys).
inline constexpr double sort_tolerance = 1e-7;

// Any value outside 0 to 4 is a text key.
SortKeyKind settle_sort_key_kind(int value);

// The key text of a cell: its text without leading and trailing ASCII blanks (spaces and tabs).
std::string_view trim_key_blanks(std::string_view text);

// Text to number: the longest prefix of the form [+-]digits[.digits] (at least one digit), read in
// the C locale whatever the program's locale; anything else, also "inf", "nan" or "0x1A", is 0.
// The result is always finite: a prefix too large for a double gives the largest double.
double key_to_number(std::string_view text);

// Text to date-time as a serial number in days since 1899-12-30, the time of day as the fraction.
// Accepted, with nothing before or after: a date YYYY-M-D, YYYY/M/D, YYYY.M.D or YYYY年M月D日,
// optionally followed by blanks or "T" and a time H:MM or H:MM:SS; or such a time alone (day 0).
// Anything else, also an impossible date such as 2023-02-30, is 0.
double key_to_date_time(std::string_view text);

// Negative when a comes first, 0 when equal, positive when b comes first.
int compare_key_texts(std::string_view a, std::string_view b, bool case_sensitive);

// Appends `text` to `out` with the ASCII letters A to Z lowered, except GBK trail bytes: two texts
// are equal without case sensitivity exactly when their folded forms are equal bytes, and they
// compare as their folded forms.
void fold_key_case(std::string_view text, std::string& out);
// Whether fold_key_case would change `text`.
bool key_needs_folding(std::string_view text);

// The key substitution table: entries "display text:key". An entry matches a key when it begins
// with the key followed by ":"; the first matching entry, with every occurrence of key + ":"
// removed, replaces the key. With no match the key stays.
class KeySubstitutions
{
public:
    explicit KeySubstitutions(const std::vector<QByteArray>& table);

    bool empty() const { return table_.empty(); }
    // Writes the replacement of `key` to `out` and returns true, or returns false for no match.
    bool substitute(std::string_view key, std::string& out) const;

private:
    const std::vector<QByteArray>& table_;
    // For keys without ":": the first entry whose text before its first ":" is the key.
    std::unordered_map<std::string_view, size_t> first_by_prefix_;
};

// How the position search compares two key texts.
enum class KeyComparison : int {
    Number = 0,   // as numbers, tolerance 1e-7
    Text = 1,     // as texts, case-sensitive when told
    DateTime = 2, // as date-times (serial days), tolerance 1e-7
};

// The position search of the sort, by bisection, for `key` among `sorted_keys` (in sorted order);
// every comparison converts both texts anew. Returns the 1-based position at which the key is inserted, 1 to
// size + 1: after a key equal to the last one (this test comes first), before a key equal to the first one,
// right after a probed middle key that it equals.
int find_insert_position(const std::vector<std::string_view>& sorted_keys, std::string_view key,
                         KeyComparison comparison, bool case_sensitive);
