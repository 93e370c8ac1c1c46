#include "list_sort.h"

#include "sort_keys.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

namespace {
// GBK bytes of 假, the one logical key that is told apart.
constexpr std::string_view logical_false = "\xBC\xD9";

// ---- reading the keys -----------------------------------------------------------------------------
// The key of every row: trimmed (all kinds but the cell image) and substituted. Substituted and
// folded keys live in `arena`, which the views point into.
class RowKeys
{
public:
    RowKeys(SortCells cells, const std::vector<QByteArray>& table, bool trim) : keys_(cells.size())
    {
        const KeySubstitutions substitutions(table);
        std::vector<std::pair<size_t, size_t>> placed; // in arena_, for substituted keys
        std::string replacement;
        for (size_t r = 0; r < cells.size(); ++r) {
            const std::string_view key = trim ? trim_key_blanks(cells[r]) : cells[r];
            keys_[r] = key;
            if (!substitutions.empty() && substitutions.substitute(key, replacement)) {
                if (placed.empty())
                    placed.assign(cells.size(), {std::string::npos, 0});
                placed[r] = {arena_.size(), replacement.size()};
                arena_.append(replacement);
            }
        }
        for (size_t r = 0; r < placed.size(); ++r)
            if (placed[r].first != std::string::npos)
                keys_[r] = std::string_view(arena_).substr(placed[r].first, placed[r].second);
    }

    // Without case sensitivity: every key in its folded form.
    void fold_case()
    {
        std::vector<std::pair<size_t, size_t>> placed;
        std::string folded;
        for (size_t r = 0; r < keys_.size(); ++r) {
            if (!key_needs_folding(keys_[r]))
                continue;
            if (placed.empty())
                placed.assign(keys_.size(), {std::string::npos, 0});
            const size_t at = folded.size();
            fold_key_case(keys_[r], folded);
            placed[r] = {at, folded.size() - at};
        }
        if (placed.empty())
            return;
        folded_ = std::move(folded);
        for (size_t r = 0; r < placed.size(); ++r)
            if (placed[r].first != std::string::npos)
                keys_[r] = std::string_view(folded_).substr(placed[r].first, placed[r].second);
    }

    const std::vector<std::string_view>& keys() const { return keys_; }

private:
    std::string arena_;
    std::string folded_;
    std::vector<std::string_view> keys_;
};

std::vector<int> logical_order(const std::vector<std::string_view>& keys)
{
    // Other keys at the front, in reverse list order, then the "假" rows in list order.
    const int n = int(keys.size());
    std::vector<int> order(static_cast<size_t>(n));
    const auto falses = std::count(keys.begin(), keys.end(), logical_false);
    size_t front = size_t(n - falses), back = front;
    for (int r = 0; r < n; ++r) {
        if (keys[size_t(r)] == logical_false)
            order[back++] = r;
        else
            order[--front] = r;
    }
    return order;
}

// ---- ranking --------------------------------------------------------------------------------------
struct KeyRow
{
    std::uint64_t key;
    std::uint32_t row;
};

// Stable LSD radix sort by key, 8 bits a pass; passes in which every key has the same byte are
// skipped. `tmp` has room for n.
void radix_sort(KeyRow* a, KeyRow* tmp, size_t n)
{
    if (n < 2)
        return;
    std::uint32_t count[8][256] = {};
    for (size_t i = 0; i < n; ++i) {
        const std::uint64_t k = a[i].key;
        for (int d = 0; d < 8; ++d)
            ++count[d][(k >> (8 * d)) & 0xFF];
    }
    KeyRow* src = a;
    KeyRow* dst = tmp;
    for (int d = 0; d < 8; ++d) {
        std::uint32_t* c = count[d];
        if (c[(src[0].key >> (8 * d)) & 0xFF] == n)
            continue;
        std::uint32_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            const std::uint32_t here = c[b];
            c[b] = sum;
            sum += here;
        }
        for (size_t i = 0; i < n; ++i)
            dst[c[(src[i].key >> (8 * d)) & 0xFF]++] = src[i];
        std::swap(src, dst);
    }
    if (src != a)
        std::memcpy(a, src, n * sizeof(KeyRow));
}

// The next 7 bytes of a text from `depth` (zero-padded) and, in the low byte, how many bytes are
// left: 0 to 7 when the text ends within them, 8 when it goes on. Keys compare as the texts do.
std::uint64_t text_chunk(std::string_view s, size_t depth)
{
    const size_t left = s.size() > depth ? s.size() - depth : 0;
    std::uint64_t k = 0;
    if (left >= 8) {
        std::memcpy(&k, s.data() + depth, 8);
        if constexpr (std::endian::native == std::endian::little)
            k = __builtin_bswap64(k);
        return (k & ~std::uint64_t(0xFF)) | 8;
    }
    for (size_t j = 0; j < 7; ++j)
        k = (k << 8) | (j < left ? static_cast<unsigned char>(s[depth + j]) : 0u);
    return (k << 8) | left;
}

// Rows by group (groups in ascending key order, each group's rows in list order) and the start of
// each group, with one more entry for the end.
struct Ranking
{
    std::vector<std::uint32_t> rows;
    std::vector<std::uint32_t> group_start;
    // Per group: whether its values form a chain (number keys only; empty: no chain anywhere).
    std::vector<std::uint8_t> chain;
    // Where there is a chain: the value of each row of `rows`, at the same index.
    std::vector<double> chain_values;

    size_t groups() const { return group_start.size() - 1; }
    std::uint32_t group_size(size_t g) const { return group_start[g + 1] - group_start[g]; }
    bool is_chain(size_t g) const { return !chain.empty() && chain[g]; }
};

Ranking rank_texts(const std::vector<std::string_view>& keys)
{
    const size_t n = keys.size();
    std::vector<KeyRow> a(n), tmp(n);
    for (size_t r = 0; r < n; ++r)
        a[r] = {0, std::uint32_t(r)};
    // Where a new text begins in sorted order.
    std::vector<std::uint8_t> begins(n, 0);
    if (n > 0)
        begins[0] = 1;

    struct Range
    {
        size_t begin, size, depth;
    };
    std::vector<Range> todo;
    if (n > 1)
        todo.push_back({0, n, 0});
    while (!todo.empty()) {
        const Range range = todo.back();
        todo.pop_back();
        KeyRow* p = a.data() + range.begin;
        const size_t depth = range.depth;
        auto rest = [&](const KeyRow& x) {
            const std::string_view s = keys[x.row];
            return s.size() > depth ? s.substr(depth) : std::string_view();
        };
        if (range.size <= 48) {
            std::sort(p, p + range.size, [&](const KeyRow& x, const KeyRow& y) {
                const int c = compare_key_texts(rest(x), rest(y), true);
                return c != 0 ? c < 0 : x.row < y.row;
            });
            for (size_t i = 1; i < range.size; ++i)
                if (rest(p[i]) != rest(p[i - 1]))
                    begins[range.begin + i] = 1;
            continue;
        }
        for (size_t i = 0; i < range.size; ++i)
            p[i].key = text_chunk(keys[p[i].row], depth);
        radix_sort(p, tmp.data() + range.begin, range.size);
        for (size_t i = 0; i < range.size;) {
            size_t j = i + 1;
            while (j < range.size && p[j].key == p[i].key)
                ++j;
            if (i > 0)
                begins[range.begin + i] = 1;
            // Equal chunks of texts that go on: sort them by what follows.
            if (j - i > 1 && (p[i].key & 0xFF) == 8)
                todo.push_back({range.begin + i, j - i, depth + 7});
            i = j;
        }
    }

    Ranking rk;
    rk.rows.resize(n);
    for (size_t i = 0; i < n; ++i) {
        rk.rows[i] = a[i].row;
        if (begins[i])
            rk.group_start.push_back(std::uint32_t(i));
    }
    rk.group_start.push_back(std::uint32_t(n));
    return rk;
}

constexpr std::uint64_t sign_bit = std::uint64_t(1) << 63;

// The bits of a double as an unsigned number that orders as the values do (-0 before +0).
std::uint64_t sortable_bits(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return bits & sign_bit ? ~bits : bits | sign_bit;
}
double value_of_sortable_bits(std::uint64_t key)
{
    return std::bit_cast<double>(key & sign_bit ? key & ~sign_bit : ~key);
}

// Stable sort by key, most significant digits first: the keys are spread over up to 2048 buckets by
// the highest bits in which they differ, and each bucket is sorted alike, until buckets are small
// enough for insertion. After the first spread a bucket fits a processor's cache, so memory is read
// and written in sequence. `tmp` has room for n; the result is in `a`.
void sort_by_key(KeyRow* a, KeyRow* tmp, size_t n)
{
    if (n <= 24) {
        for (size_t i = 1; i < n; ++i) {
            const KeyRow x = a[i];
            size_t j = i;
            for (; j > 0 && a[j - 1].key > x.key; --j)
                a[j] = a[j - 1];
            a[j] = x;
        }
        return;
    }
    std::uint64_t low = a[0].key, high = a[0].key;
    for (size_t i = 1; i < n; ++i) {
        low = std::min(low, a[i].key);
        high = std::max(high, a[i].key);
    }
    if (low == high)
        return;
    const int spread = std::bit_width(high - low);
    const int digit = std::clamp(int(std::bit_width(n)) - 4, 1, 11);
    const int shift = std::max(0, spread - digit);
    const size_t buckets = size_t((high - low) >> shift) + 1;
    std::vector<std::uint32_t> start(buckets + 1, 0);
    for (size_t i = 0; i < n; ++i)
        ++start[((a[i].key - low) >> shift) + 1];
    for (size_t b = 0; b < buckets; ++b)
        start[b + 1] += start[b];
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i)
        tmp[next[(a[i].key - low) >> shift]++] = a[i];
    std::memcpy(a, tmp, n * sizeof(KeyRow));
    if (shift == 0)
        return; // each bucket holds one key
    for (size_t b = 0; b < buckets; ++b)
        sort_by_key(a + start[b], tmp + start[b], start[b + 1] - start[b]);
}

// Groups of number values: sorted, split where neighbours differ by more than the tolerance. A
// group that spans more than the tolerance is a chain: its values are not all equal to each other.
//
// With few distinct values (prices, counts), only those are sorted: each row finds its value's
// number in a hash table, and the rows are then counted into their groups in list order.
bool rank_few_numbers(const std::vector<double>& values, Ranking& rk)
{
    const size_t n = values.size();
    const size_t most = std::max<size_t>(64, n / 16);
    std::vector<std::uint32_t> value_of(n);
    std::vector<std::uint64_t> distinct; // bits of each distinct value, by number
    constexpr std::uint32_t empty = ~std::uint32_t(0);
    struct Slot
    {
        std::uint64_t bits = 0;
        std::uint32_t value = empty;
    };
    size_t capacity = 1024;
    std::vector<Slot> table(capacity);
    auto slot_for = [&](std::uint64_t bits) {
        const size_t mask = capacity - 1;
        size_t i = size_t((bits * 0x9E3779B97F4A7C15ull) >> 40) & mask;
        while (table[i].value != empty && table[i].bits != bits)
            i = (i + 1) & mask;
        return i;
    };
    for (size_t r = 0; r < n; ++r) {
        const auto bits = std::bit_cast<std::uint64_t>(values[r]);
        size_t i = slot_for(bits);
        if (table[i].value == empty) {
            if (distinct.size() >= most)
                return false;
            if ((distinct.size() + 1) * 2 > capacity) {
                capacity *= 4;
                table.assign(capacity, Slot{});
                for (std::uint32_t v = 0; v < distinct.size(); ++v)
                    table[slot_for(distinct[v])] = {distinct[v], v};
                i = slot_for(bits);
            }
            table[i] = {bits, std::uint32_t(distinct.size())};
            distinct.push_back(bits);
        }
        value_of[r] = table[i].value;
    }
    // The distinct values in order, then their groups.
    std::vector<std::uint32_t> by_value(distinct.size());
    for (std::uint32_t v = 0; v < by_value.size(); ++v)
        by_value[v] = v;
    auto value = [&](std::uint32_t v) { return std::bit_cast<double>(distinct[v]); };
    std::sort(by_value.begin(), by_value.end(), [&](std::uint32_t a, std::uint32_t b) {
        return sortable_bits(value(a)) < sortable_bits(value(b));
    });
    std::vector<std::uint32_t> group_of_value(distinct.size());
    std::vector<std::uint8_t> chain;
    bool any_chain = false;
    size_t first = 0, groups = 0;
    for (size_t i = 0; i <= by_value.size(); ++i) {
        if (i < by_value.size() && (i == 0 || value(by_value[i]) - value(by_value[i - 1]) <= sort_tolerance))
            continue;
        if (i == 0)
            break;
        const bool is_chain = value(by_value[i - 1]) - value(by_value[first]) > sort_tolerance;
        any_chain = any_chain || is_chain;
        chain.push_back(is_chain ? 1 : 0);
        for (size_t j = first; j < i; ++j)
            group_of_value[by_value[j]] = std::uint32_t(groups);
        ++groups;
        first = i;
    }
    // The rows counted into their groups, in list order.
    rk.group_start.assign(groups + 1, 0);
    for (size_t r = 0; r < n; ++r) {
        value_of[r] = group_of_value[value_of[r]]; // from here on the row's group
        ++rk.group_start[value_of[r] + 1];
    }
    for (size_t g = 0; g < groups; ++g)
        rk.group_start[g + 1] += rk.group_start[g];
    std::vector<std::uint32_t> next(rk.group_start.begin(), rk.group_start.end() - 1);
    rk.rows.resize(n);
    if (any_chain)
        rk.chain_values.resize(n);
    for (size_t r = 0; r < n; ++r) {
        const std::uint32_t at = next[value_of[r]]++;
        rk.rows[at] = std::uint32_t(r);
        if (any_chain)
            rk.chain_values[at] = values[r];
    }
    if (any_chain)
        rk.chain = std::move(chain);
    return true;
}

Ranking rank_numbers(const std::vector<double>& values)
{
    {
        Ranking few;
        if (rank_few_numbers(values, few))
            return few;
    }
    const size_t n = values.size();
    std::vector<KeyRow> a(n), tmp(n);
    for (size_t r = 0; r < n; ++r)
        a[r] = {sortable_bits(values[r]), std::uint32_t(r)};
    sort_by_key(a.data(), tmp.data(), n);

    Ranking rk;
    bool any_chain = false;
    auto close_group = [&](size_t first, size_t end) {
        const double span = value_of_sortable_bits(a[end - 1].key) - value_of_sortable_bits(a[first].key);
        const bool chain = span > sort_tolerance;
        if (chain && !any_chain) {
            rk.chain.assign(rk.group_start.size(), 0);
            any_chain = true;
        }
        if (any_chain)
            rk.chain.push_back(chain ? 1 : 0);
        rk.group_start.push_back(std::uint32_t(first));
        // Different values in one group: their rows back into list order.
        if (a[end - 1].key != a[first].key)
            std::sort(a.begin() + std::ptrdiff_t(first), a.begin() + std::ptrdiff_t(end),
                      [](const KeyRow& x, const KeyRow& y) { return x.row < y.row; });
    };
    // A group is closed when the next one begins, so that the keys compared are not yet reordered.
    size_t first = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 &&
            value_of_sortable_bits(a[i].key) - value_of_sortable_bits(a[i - 1].key) > sort_tolerance) {
            close_group(first, i);
            first = i;
        }
    }
    if (n > 0)
        close_group(first, n);
    rk.group_start.push_back(std::uint32_t(n));
    rk.rows.resize(n);
    for (size_t i = 0; i < n; ++i)
        rk.rows[i] = a[i].row;
    if (any_chain) {
        rk.chain_values.resize(n);
        for (size_t i = 0; i < n; ++i)
            rk.chain_values[i] = value_of_sortable_bits(a[i].key);
    }
    return rk;
}

// ---- placing the rows -----------------------------------------------------------------------------
// A set of rows with the count of its rows before a row, both O(log n): a bit a row, and the counts
// of the set's rows in each word of 64 rows summed in a Fenwick tree. Small enough for a processor's
// own cache at a few million rows, so that the rows can come in any order.
class RowSet
{
public:
    explicit RowSet(size_t n) : bits_((n + 63) / 64, 0), tree_(bits_.size() + 1, 0) {}

    void add(std::uint32_t row)
    {
        bits_[row / 64] |= std::uint64_t(1) << (row % 64);
        for (size_t i = row / 64 + 1; i < tree_.size(); i += i & (~i + 1))
            ++tree_[i];
    }
    // Rows of the set before `row`.
    std::uint32_t before(std::uint32_t row) const
    {
        std::uint32_t s = ones(bits_[row / 64] & ((std::uint64_t(1) << (row % 64)) - 1));
        for (size_t i = row / 64; i > 0; i -= i & (~i + 1))
            s += tree_[i];
        return s;
    }

private:
    // The bits set in x (without relying on a processor instruction for it).
    static std::uint32_t ones(std::uint64_t x)
    {
        x -= (x >> 1) & 0x5555555555555555ull;
        x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        return std::uint32_t((x * 0x0101010101010101ull) >> 56);
    }

    std::vector<std::uint64_t> bits_;
    std::vector<std::uint32_t> tree_;
};

// The free places 0 .. n-1 of a run, taken one by one: the k-th free one in O(log n).
class FreePlaces
{
public:
    void reset(size_t n)
    {
        size_ = std::bit_ceil(std::max<size_t>(n, 1));
        // Counts over the places, the places from n on never free.
        tree_.assign(size_ + 1, 0);
        for (size_t i = 1; i <= n; ++i)
            tree_[i] = 1;
        for (size_t i = 1; i <= size_; ++i) {
            const size_t up = i + (i & (~i + 1));
            if (up <= size_)
                tree_[up] += tree_[i];
        }
    }
    // Takes the k-th free place (from 0).
    size_t take(std::uint32_t k)
    {
        size_t at = 0;
        for (size_t step = size_ / 2; step > 0; step >>= 1) {
            const std::uint32_t here = tree_[at + step];
            const bool skip = here <= k;
            at = skip ? at + step : at;
            k = skip ? k - here : k;
        }
        for (size_t i = at + 1; i <= size_; i += i & (~i + 1))
            --tree_[i];
        return at;
    }

private:
    std::vector<std::uint32_t> tree_;
    size_t size_ = 0;
};

// A sequence of rows, each with its key value, with insertion at a place and reading by place,
// both O(log n): a B+ tree whose inner nodes count the rows below each child.
class RowSequence
{
public:
    RowSequence() { nodes_.emplace_back(); }

    std::uint32_t size() const { return size_; }

    // The key value of the row at `place`.
    double value_at(std::uint32_t place) const
    {
        const Node* node = &nodes_[root_];
        while (!node->leaf) {
            std::uint32_t i = 0;
            while (place >= node->count[i])
                place -= node->count[i++];
            node = &nodes_[node->item[i]];
        }
        return node->value[place];
    }

    void insert(std::uint32_t place, std::uint32_t row, double value)
    {
        std::uint32_t path[48], slot[48];
        int depth = 0;
        std::uint32_t id = root_;
        while (!nodes_[id].leaf) {
            Node& node = nodes_[id];
            std::uint32_t i = 0;
            while (i + 1 < node.n && place > node.count[i])
                place -= node.count[i++];
            ++node.count[i];
            path[depth] = id;
            slot[depth] = i;
            ++depth;
            id = node.item[i];
        }
        ++size_;
        // The leaf, split when full; a split goes up as a new right sibling.
        std::uint32_t right = none, right_count = 0;
        if (nodes_[id].n < capacity) {
            put_row(nodes_[id], place, row, value);
        } else {
            right = split(id);
            Node& l = nodes_[id];
            Node& r = nodes_[right];
            if (place <= l.n)
                put_row(l, place, row, value);
            else
                put_row(r, place - l.n, row, value);
            right_count = r.n;
        }
        std::uint32_t child = id;
        while (right != none) {
            if (depth == 0) {
                const std::uint32_t top = new_node(false);
                Node& t = nodes_[top];
                t.n = 2;
                t.item[0] = child;
                t.count[0] = size_ - right_count;
                t.item[1] = right;
                t.count[1] = right_count;
                root_ = top;
                break;
            }
            --depth;
            const std::uint32_t parent = path[depth], i = slot[depth];
            nodes_[parent].count[i] -= right_count;
            if (nodes_[parent].n < capacity) {
                put(nodes_[parent], i + 1, right, right_count);
                right = none;
            } else {
                const std::uint32_t sibling = split(parent);
                Node& p = nodes_[parent];
                Node& q = nodes_[sibling];
                if (i + 1 <= p.n)
                    put(p, i + 1, right, right_count);
                else
                    put(q, i + 1 - p.n, right, right_count);
                right = sibling;
                right_count = 0;
                for (std::uint32_t k = 0; k < q.n; ++k)
                    right_count += q.count[k];
            }
            child = parent;
        }
    }

    // Appends the rows in sequence order.
    void append_to(std::vector<int>& out, size_t at) const { collect(root_, out, at); }

private:
    static constexpr std::uint32_t capacity = 64;
    static constexpr std::uint32_t none = ~std::uint32_t(0);
    struct Node
    {
        std::uint32_t n = 0;
        bool leaf = true;
        std::uint32_t item[capacity] = {};  // rows (leaf) or child nodes
        std::uint32_t count[capacity] = {}; // rows below each child (inner nodes)
        double value[capacity] = {};        // the rows' key values (leaf)
    };

    std::uint32_t new_node(bool leaf)
    {
        nodes_.emplace_back();
        nodes_.back().leaf = leaf;
        return std::uint32_t(nodes_.size() - 1);
    }

    static void put(Node& node, std::uint32_t at, std::uint32_t item, std::uint32_t count)
    {
        std::memmove(node.item + at + 1, node.item + at, (node.n - at) * sizeof(std::uint32_t));
        std::memmove(node.count + at + 1, node.count + at, (node.n - at) * sizeof(std::uint32_t));
        node.item[at] = item;
        node.count[at] = count;
        ++node.n;
    }
    static void put_row(Node& node, std::uint32_t at, std::uint32_t row, double value)
    {
        std::memmove(node.item + at + 1, node.item + at, (node.n - at) * sizeof(std::uint32_t));
        std::memmove(node.value + at + 1, node.value + at, (node.n - at) * sizeof(double));
        node.item[at] = row;
        node.value[at] = value;
        ++node.n;
    }

    // Moves the upper half of a full node into a new node, which it returns.
    std::uint32_t split(std::uint32_t id)
    {
        const std::uint32_t sibling = new_node(nodes_[id].leaf);
        Node& l = nodes_[id];
        Node& r = nodes_[sibling];
        const std::uint32_t half = capacity / 2;
        r.n = l.n - half;
        std::memcpy(r.item, l.item + half, r.n * sizeof(std::uint32_t));
        std::memcpy(r.count, l.count + half, r.n * sizeof(std::uint32_t));
        std::memcpy(r.value, l.value + half, r.n * sizeof(double));
        l.n = half;
        return sibling;
    }

    void collect(std::uint32_t id, std::vector<int>& out, size_t& at) const
    {
        const Node& node = nodes_[id];
        for (std::uint32_t i = 0; i < node.n; ++i) {
            if (node.leaf)
                out[at++] = int(node.item[i]);
            else
                collect(node.item[i], out, at);
        }
    }

    std::vector<Node> nodes_;
    std::uint32_t root_ = 0;
    std::uint32_t size_ = 0;
};

// Chains up to this many rows take their rows in place, moving the rows after the place; longer
// ones use a tree.
constexpr std::uint32_t short_chain = 256;
// Runs of equal keys up to this many rows are rebuilt by inserting their rows again.
constexpr std::uint32_t short_run = 256;

// Where the position search puts a row of a group without chain: `placed` rows are in place,
// `before` of them in smaller groups, `equal` (at least 1) in the row's own group. Returns the
// place among the group's rows.
std::uint32_t place_in_run(std::uint32_t placed, std::uint32_t before, std::uint32_t equal)
{
    if (placed - before - equal == 0)
        return equal; // not smaller than the last key: after it
    if (before == 0)
        return 0; // not larger than the first key: before it
    // Bisection over the places 1 .. placed: up to `before` smaller, after before + equal larger.
    // One test a step for the end (before < mid <= before + equal), so that the only branch that
    // is hard to foresee becomes a conditional move.
    std::uint32_t lo = 1, hi = placed;
    for (;;) {
        const std::uint32_t mid = (lo + hi) / 2;
        const std::uint32_t place = mid - before - 1;
        if (place < equal)
            return place + 1;
        const bool smaller = mid <= before;
        lo = smaller ? mid : lo;
        hi = smaller ? hi : mid;
    }
}

// Where the position search puts a row of a chain, its key compared with the group's own rows by
// value: `placed` rows are in place, `before` of them in smaller groups, `equal` (at least 1) in the
// row's own group; compare(at) compares the key with the group's row at `at` (1 larger, 0 equal,
// -1 smaller). Returns the place among the group's rows.
template <typename Compare>
std::uint32_t place_in_chain(std::uint32_t placed, std::uint32_t before, std::uint32_t equal, Compare compare)
{
    // Positions (1-based, over all rows placed) up to `before` hold smaller keys, those after
    // before + equal larger ones.
    const std::uint32_t larger = placed - before - equal;
    std::uint32_t p = 0;
    if (larger == 0 && compare(equal - 1) >= 0) {
        p = placed + 1; // not smaller than the last key
    } else if (before == 0 && compare(0) <= 0) {
        p = 1; // not larger than the first key
    } else {
        std::uint32_t lo = 1, hi = placed;
        while (lo < hi - 1) {
            const std::uint32_t mid = (lo + hi) / 2;
            const std::uint32_t at = mid - before - 1;
            bool key_larger = mid <= before;
            if (at < equal) {
                const int c = compare(at);
                if (c == 0) {
                    p = mid + 1;
                    break;
                }
                key_larger = c > 0;
            }
            lo = key_larger ? mid : lo;
            hi = key_larger ? hi : mid;
        }
        if (p == 0)
            p = lo + 1;
    }
    // Group order holds for every search, so the place is within the group's rows.
    assert(p >= before + 1 && p <= before + equal + 1);
    return std::clamp(p - 1 - before, std::uint32_t(0), equal);
}

// The rows of the chains, each placed where the position search puts it among its group's rows as
// they are so far: long chains in trees, short ones in their group's places of the order, their
// values beside them.
class ChainRows
{
public:
    ChainRows(const Ranking& rk, std::vector<int>& order) : rk_(rk), order_(order)
    {
        if (rk.chain.empty())
            return;
        run_value_.resize(rk.rows.size());
        for (size_t g = 0; g < rk.groups(); ++g) {
            if (rk.is_chain(g) && rk.group_size(g) > short_chain) {
                if (tree_of_.empty())
                    tree_of_.assign(rk.groups(), 0);
                trees_.emplace_back();
                tree_of_[g] = std::uint32_t(trees_.size() - 1);
            }
        }
    }

    // Places row `r` of chain `g`, of which `equal` rows are placed already, `before` rows of smaller
    // groups before it.
    void place(std::uint32_t r, std::uint32_t g, std::uint32_t equal, std::uint32_t before, double value)
    {
        const std::uint32_t first = rk_.group_start[g];
        const bool in_tree = rk_.group_size(g) > short_chain;
        std::uint32_t place = 0;
        if (equal > 0) {
            auto compare = [&](std::uint32_t at) {
                const double d =
                    value - (in_tree ? trees_[tree_of_[g]].value_at(at) : run_value_[first + at]);
                return (d > sort_tolerance) - (d < -sort_tolerance);
            };
            place = place_in_chain(r, before, equal, compare);
        }
        if (in_tree) {
            trees_[tree_of_[g]].insert(place, r, value);
            return;
        }
        int* run = order_.data() + first;
        double* run_values = run_value_.data() + first;
        std::memmove(run + place + 1, run + place, (equal - place) * sizeof(int));
        std::memmove(run_values + place + 1, run_values + place, (equal - place) * sizeof(double));
        run[place] = int(r);
        run_values[place] = value;
    }

    // Writes the rows of a long chain into its places of the order (a short one is there already).
    void finish(std::uint32_t g)
    {
        if (rk_.group_size(g) > short_chain)
            trees_[tree_of_[g]].append_to(order_, rk_.group_start[g]);
    }

private:
    const Ranking& rk_;
    std::vector<int>& order_;
    std::vector<std::uint32_t> tree_of_;
    std::deque<RowSequence> trees_;
    std::vector<double> run_value_;
};

// A run of equal keys from the places its rows took (`places[j]`: where row j went among the rows
// before it). Short runs insert their rows again, moving the rows after the place; in longer ones
// the last row placed keeps its place, and each earlier one takes its place among the places the
// later ones left free.
void rebuild_run(const std::uint32_t* rows, const std::uint32_t* places, std::uint32_t size, int* out,
                 FreePlaces& free_places)
{
    bool appended = true, prepended = true;
    for (std::uint32_t j = 0; j < size; ++j) {
        appended = appended && places[j] == j;
        prepended = prepended && places[j] == 0;
    }
    if (appended) {
        for (std::uint32_t j = 0; j < size; ++j)
            out[j] = int(rows[j]);
    } else if (prepended) {
        for (std::uint32_t j = 0; j < size; ++j)
            out[size - 1 - j] = int(rows[j]);
    } else if (size <= short_run) {
        int run[short_run];
        for (std::uint32_t j = 0; j < size; ++j) {
            for (std::uint32_t q = j; q > places[j]; --q)
                run[q] = run[q - 1];
            run[places[j]] = int(rows[j]);
        }
        std::copy_n(run, size, out);
    } else {
        free_places.reset(size);
        for (std::uint32_t j = size; j-- > 0;)
            out[free_places.take(places[j])] = int(rows[j]);
    }
}

// The order of the rows: the rows in list order, each where the position search puts it. Only the
// place of a row among the rows of its own group is worked out: the groups' order is the ranking's.
// A row's place follows from the rows of its group before it and from how many rows of smaller
// groups come before it in the list, so the groups are taken in order, each from the rows of all
// smaller groups, and every group's rows in list order.
std::vector<int> place_rows(const Ranking& rk)
{
    const size_t n = rk.rows.size();
    const size_t groups = rk.groups();
    std::vector<int> order(n);
    if (groups == n) {
        // All keys differ.
        for (size_t i = 0; i < n; ++i)
            order[i] = int(rk.rows[i]);
        return order;
    }

    // The place each row of a group without chain took among its group's rows.
    std::vector<std::uint32_t> place_at;
    ChainRows chains(rk, order);
    RowSet smaller(n);
    FreePlaces free_places;
    for (size_t g = 0; g < groups; ++g) {
        const std::uint32_t first = rk.group_start[g], size = rk.group_size(g);
        const std::uint32_t* rows = rk.rows.data() + first;
        if (rk.is_chain(g)) {
            for (std::uint32_t j = 0; j < size; ++j)
                chains.place(rows[j], std::uint32_t(g), j, smaller.before(rows[j]),
                             rk.chain_values[first + j]);
            chains.finish(std::uint32_t(g));
        } else if (size == 1) {
            order[first] = int(rows[0]);
        } else {
            // The first row keeps place 0: after the smaller keys, before the larger ones.
            place_at.resize(size);
            place_at[0] = 0;
            for (std::uint32_t j = 1; j < size; ++j)
                place_at[j] = place_in_run(rows[j], smaller.before(rows[j]), j);
            rebuild_run(rows, place_at.data(), size, order.data() + first, free_places);
        }
        if (g + 1 < groups)
            for (std::uint32_t j = 0; j < size; ++j)
                smaller.add(rows[j]);
    }
    return order;
}

// How the position search compares the keys of a kind.
KeyComparison comparison_of(SortKeyKind kind)
{
    switch (kind) {
    case SortKeyKind::Text:
        return KeyComparison::Text;
    case SortKeyKind::DateTime:
        return KeyComparison::DateTime;
    default:
        return KeyComparison::Number;
    }
}
} // namespace

std::vector<int> list_sort_order(SortCells cells, const std::vector<QByteArray>& substitutions,
                                 SortKeyKind kind, bool case_sensitive, bool ascending)
{
    kind = settle_sort_key_kind(int(kind));
    const bool trim = kind != SortKeyKind::CellImage;
    std::vector<int> order;
    if (kind == SortKeyKind::Logical || kind == SortKeyKind::Text) {
        RowKeys keys(cells, substitutions, trim);
        if (kind == SortKeyKind::Logical) {
            order = logical_order(keys.keys());
        } else {
            if (!case_sensitive)
                keys.fold_case();
            order = place_rows(rank_texts(keys.keys()));
        }
    } else {
        auto convert = kind == SortKeyKind::DateTime ? key_to_date_time : key_to_number;
        std::vector<double> values(cells.size());
        if (substitutions.empty()) {
            // Each cell read once.
            for (size_t r = 0; r < cells.size(); ++r)
                values[r] = convert(trim ? trim_key_blanks(cells[r]) : cells[r]);
        } else {
            const RowKeys keys(cells, substitutions, trim);
            for (size_t r = 0; r < cells.size(); ++r)
                values[r] = convert(keys.keys()[r]);
        }
        order = place_rows(rank_numbers(values));
    }
    if (!ascending)
        std::reverse(order.begin(), order.end());
    return order;
}

std::vector<int> list_sort_order_by_bisection(SortCells cells, const std::vector<QByteArray>& substitutions,
                                              SortKeyKind kind, bool case_sensitive, bool ascending)
{
    kind = settle_sort_key_kind(int(kind));
    RowKeys row_keys(cells, substitutions, kind != SortKeyKind::CellImage);
    const std::vector<std::string_view>& keys = row_keys.keys();
    const int n = int(keys.size());
    std::vector<int> order;
    if (kind == SortKeyKind::Logical) {
        for (int r = 0; r < n; ++r) {
            if (keys[size_t(r)] == logical_false)
                order.push_back(r);
            else
                order.insert(order.begin(), r);
        }
    } else {
        const KeyComparison comparison = comparison_of(kind);
        std::vector<std::string_view> sorted_keys;
        for (int r = 0; r < n; ++r) {
            const int p = find_insert_position(sorted_keys, keys[size_t(r)], comparison, case_sensitive);
            sorted_keys.insert(sorted_keys.begin() + (p - 1), keys[size_t(r)]);
            order.insert(order.begin() + (p - 1), r);
        }
    }
    if (!ascending)
        std::reverse(order.begin(), order.end());
    return order;
}

bool has_tolerance_chain(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t first = 0;
    for (size_t i = 1; i <= values.size(); ++i) {
        if (i == values.size() || values[i] - values[i - 1] > sort_tolerance) {
            if (values[i - 1] - values[first] > sort_tolerance)
                return true;
            first = i;
        }
    }
    return false;
}
