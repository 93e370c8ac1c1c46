#include "sort_keys.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// A byte above 0x80 followed by another byte starts a double-byte GBK character.
bool starts_double_byte(unsigned char c)
{
    return c > 0x80;
}

unsigned char lower_ascii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Reads the bytes of a text as fold_key_case would write them.
class FoldedBytes
{
public:
    explicit FoldedBytes(std::string_view text) : t_(text) {}
    bool done() const { return i_ >= t_.size(); }
    unsigned char next()
    {
        const auto c = static_cast<unsigned char>(t_[i_++]);
        if (trail_) {
            trail_ = false;
            return c;
        }
        if (starts_double_byte(c) && i_ < t_.size()) {
            trail_ = true;
            return c;
        }
        return lower_ascii(c);
    }

private:
    std::string_view t_;
    size_t i_ = 0;
    bool trail_ = false;
};

constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Reads 1 to `max_digits` decimal digits at `i`; false when there is none.
bool read_number(std::string_view t, size_t& i, size_t max_digits, int& value)
{
    const size_t start = i;
    value = 0;
    while (i < t.size() && is_digit(t[i]) && i - start < max_digits) {
        value = value * 10 + (t[i] - '0');
        ++i;
    }
    return i > start && (i >= t.size() || !is_digit(t[i]));
}

bool read_text(std::string_view t, size_t& i, std::string_view what)
{
    if (t.substr(i, what.size()) != what)
        return false;
    i += what.size();
    return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap_year(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : days[m - 1];
}

// H:MM or H:MM:SS at `i` up to the end of the text; the fraction of a day.
bool read_time(std::string_view t, size_t i, double& fraction)
{
    int h = 0, m = 0, s = 0;
    if (!read_number(t, i, 2, h) || !read_text(t, i, ":"))
        return false;
    const size_t minute_at = i;
    if (!read_number(t, i, 2, m) || i - minute_at != 2)
        return false;
    if (i < t.size()) {
        if (!read_text(t, i, ":"))
            return false;
        const size_t second_at = i;
        if (!read_number(t, i, 2, s) || i - second_at != 2)
            return false;
    }
    if (i != t.size() || h > 23 || m > 59 || s > 59)
        return false;
    fraction = double(h * 3600 + m * 60 + s) / 86400.0;
    return true;
}

// GBK bytes of 年, 月 and 日.
constexpr std::string_view gbk_year = "\xC4\xEA";
constexpr std::string_view gbk_month = "\xD4\xC2";
constexpr std::string_view gbk_day = "\xC8\xD5";
} // namespace

SortKeyKind settle_sort_key_kind(int value)
{
    return value >= 0 && value <= 4 ? static_cast<SortKeyKind>(value) : SortKeyKind::Text;
}

std::string_view trim_key_blanks(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && is_blank(text[b]))
        ++b;
    while (e > b && is_blank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

double key_to_number(std::string_view t)
{
    const char* p = t.data();
    const char* const end = p + t.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // One pass over [digits][.digits], with the digits as one integer while it is exact.
    const char* const int_begin = p;
    std::uint64_t mantissa = 0;
    int significant = 0;
    while (p < end && is_digit(*p)) {
        mantissa = mantissa * 10 + std::uint64_t(*p++ - '0');
        significant += mantissa != 0;
    }
    const char* const int_end = p;
    const char* frac_end = p;
    int decimals = 0;
    if (p < end && *p == '.') {
        frac_end = ++p;
        while (frac_end < end && is_digit(*frac_end)) {
            mantissa = mantissa * 10 + std::uint64_t(*frac_end++ - '0');
            significant += mantissa != 0;
            ++decimals;
        }
    }
    if (int_end == int_begin && decimals == 0)
        return 0;

    double value = 0;
    if (significant <= 15 && decimals <= 22) {
        // Both exact as doubles: one division, rounded correctly.
        value = double(mantissa);
        if (decimals > 0)
            value /= exact_powers_of_ten[decimals];
    } else {
        // The digits alone (no sign, no exponent), so that nothing else is read.
        const auto [stop, error] = std::from_chars(int_begin, frac_end, value, std::chars_format::fixed);
        if (error == std::errc::result_out_of_range) {
            const bool large = std::any_of(int_begin, int_end, [](char c) { return c != '0'; });
            value = large ? std::numeric_limits<double>::max() : 0.0;
        } else if (error != std::errc() || stop != frac_end) {
            value = 0;
        }
    }
    return negative ? -value : value;
}

double key_to_date_time(std::string_view t)
{
    static const std::int64_t day_zero = days_from_civil(1899, 12, 30);
    double fraction = 0;
    if (read_time(t, 0, fraction))
        return fraction;

    size_t i = 0;
    int y = 0, m = 0, d = 0;
    if (!read_number(t, i, 4, y) || i != 4 || y == 0)
        return 0;
    bool chinese = false;
    char separator = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '/' || t[i] == '.')) {
        separator = t[i++];
    } else if (read_text(t, i, gbk_year)) {
        chinese = true;
    } else {
        return 0;
    }
    if (!read_number(t, i, 2, m))
        return 0;
    if (chinese ? !read_text(t, i, gbk_month) : !(i < t.size() && t[i++] == separator))
        return 0;
    if (!read_number(t, i, 2, d))
        return 0;
    if (chinese && !read_text(t, i, gbk_day))
        return 0;
    if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m))
        return 0;
    if (i < t.size()) {
        if (t[i] == 'T') {
            ++i;
        } else if (is_blank(t[i])) {
            while (i < t.size() && is_blank(t[i]))
                ++i;
        } else {
            return 0;
        }
        if (!read_time(t, i, fraction))
            return 0;
    }
    return double(days_from_civil(y, unsigned(m), unsigned(d)) - day_zero) + fraction;
}

int compare_key_texts(std::string_view a, std::string_view b, bool case_sensitive)
{
    if (case_sensitive) {
        const size_t n = std::min(a.size(), b.size());
        if (n > 0) {
            if (const int c = std::memcmp(a.data(), b.data(), n); c != 0)
                return c;
        }
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    FoldedBytes x(a), y(b);
    while (!x.done() && !y.done()) {
        const unsigned char p = x.next(), q = y.next();
        if (p != q)
            return p < q ? -1 : 1;
    }
    return x.done() ? (y.done() ? 0 : -1) : 1;
}

void fold_key_case(std::string_view text, std::string& out)
{
    FoldedBytes f(text);
    while (!f.done())
        out.push_back(static_cast<char>(f.next()));
}

bool key_needs_folding(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (starts_double_byte(c) && i + 1 < text.size())
            ++i;
        else if (c >= 'A' && c <= 'Z')
            return true;
    }
    return false;
}

// ---- KeySubstitutions -----------------------------------------------------------------------------
KeySubstitutions::KeySubstitutions(const std::vector<QByteArray>& table) : table_(table)
{
    for (size_t i = 0; i < table_.size(); ++i) {
        const std::string_view entry(table_[i].constData(), size_t(table_[i].size()));
        const size_t colon = entry.find(':');
        if (colon != std::string_view::npos)
            first_by_prefix_.emplace(entry.substr(0, colon), i); // keeps the first
    }
}

bool KeySubstitutions::substitute(std::string_view key, std::string& out) const
{
    if (table_.empty())
        return false;
    size_t found = table_.size();
    if (key.find(':') == std::string_view::npos) {
        // Such a key followed by ":" begins an entry exactly when it is the entry's text before
        // its first ":".
        const auto it = first_by_prefix_.find(key);
        if (it != first_by_prefix_.end())
            found = it->second;
    } else {
        for (size_t i = 0; i < table_.size(); ++i) {
            const std::string_view entry(table_[i].constData(), size_t(table_[i].size()));
            if (entry.size() > key.size() && entry.substr(0, key.size()) == key && entry[key.size()] == ':') {
                found = i;
                break;
            }
        }
    }
    if (found == table_.size())
        return false;
    const std::string_view entry(table_[found].constData(), size_t(table_[found].size()));
    std::string what(key);
    what.push_back(':');
    out.clear();
    size_t at = 0;
    for (size_t hit = entry.find(what); hit != std::string_view::npos; hit = entry.find(what, at)) {
        out.append(entry.substr(at, hit - at));
        at = hit + what.size();
    }
    out.append(entry.substr(at));
    return true;
}

// ---- the position search --------------------------------------------------------------------------
namespace {
// Negative: k is smaller than x; 0: equal; positive: larger.
int compare_as(KeyComparison comparison, std::string_view k, std::string_view x, bool case_sensitive)
{
    if (comparison == KeyComparison::Text)
        return compare_key_texts(k, x, case_sensitive);
    const double d = comparison == KeyComparison::DateTime ? key_to_date_time(k) - key_to_date_time(x)
                                                           : key_to_number(k) - key_to_number(x);
    return d < -sort_tolerance ? -1 : d > sort_tolerance ? 1 : 0;
}
} // namespace

int find_insert_position(const std::vector<std::string_view>& sorted_keys, std::string_view key,
                         KeyComparison comparison, bool case_sensitive)
{
    const int n = int(sorted_keys.size());
    auto x = [&](int position) { return sorted_keys[size_t(position - 1)]; };
    if (n == 0)
        return 1;
    if (compare_as(comparison, key, x(n), case_sensitive) >= 0)
        return n + 1;
    if (compare_as(comparison, key, x(1), case_sensitive) <= 0)
        return 1;
    int lo = 1, hi = n;
    while (lo < hi - 1) {
        const int mid = (lo + hi) / 2;
        const int c = compare_as(comparison, key, x(mid), case_sensitive);
        if (c == 0)
            return mid + 1;
        if (c < 0)
            hi = mid;
        else
            lo = mid;
    }
    return lo + 1;
}
