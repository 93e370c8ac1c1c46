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

    size_t groups() const { return group_start.size() - 1; }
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

std::uint64_t sortable_bits(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return bits & (std::uint64_t(1) << 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

// Groups of number values: sorted, split where neighbours differ by more than the tolerance. A
// group that spans more than the tolerance is a chain: its values are not all equal to each other.
Ranking rank_numbers(const std::vector<double>& values)
{
    const size_t n = values.size();
    std::vector<KeyRow> a(n), tmp(n);
    for (size_t r = 0; r < n; ++r)
        a[r] = {sortable_bits(values[r]), std::uint32_t(r)};
    radix_sort(a.data(), tmp.data(), n);

    Ranking rk;
    rk.rows.resize(n);
    bool any_chain = false;
    auto close_group = [&](size_t first, size_t end) {
        const double span = values[a[end - 1].row] - values[a[first].row];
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
            std::sort(rk.rows.begin() + std::ptrdiff_t(first), rk.rows.begin() + std::ptrdiff_t(end));
    };
    size_t first = 0;
    for (size_t i = 0; i < n; ++i) {
        rk.rows[i] = a[i].row;
        if (i > 0 && values[a[i].row] - values[a[i - 1].row] > sort_tolerance) {
            close_group(first, i);
            first = i;
        }
    }
    if (n > 0)
        close_group(first, n);
    rk.group_start.push_back(std::uint32_t(n));
    return rk;
}

// ---- placing the rows -----------------------------------------------------------------------------
// Counts per group of the rows placed so far, with sums over the groups before a group.
class GroupCounts
{
public:
    explicit GroupCounts(size_t groups) : tree_(groups + 1, 0) {}
    void add(size_t group)
    {
        for (size_t i = group + 1; i < tree_.size(); i += i & (~i + 1))
            ++tree_[i];
    }
    // Rows placed in groups before `group`.
    std::uint32_t before(size_t group) const
    {
        std::uint32_t s = 0;
        for (size_t i = group; i > 0; i -= i & (~i + 1))
            s += tree_[i];
        return s;
    }

private:
    std::vector<std::uint32_t> tree_;
};

// The free places 0 .. n-1 of a run, taken one by one: the k-th free one in O(log n).
class FreePlaces
{
public:
    void reset(size_t n)
    {
        tree_.resize(n + 1);
        for (size_t i = 1; i <= n; ++i)
            tree_[i] = std::uint32_t(i & (~i + 1));
        top_ = std::bit_floor(n);
    }
    // Takes the k-th free place (from 0).
    size_t take(std::uint32_t k)
    {
        size_t at = 0;
        for (size_t step = top_; step > 0; step >>= 1) {
            if (at + step < tree_.size() && tree_[at + step] <= k) {
                at += step;
                k -= tree_[at];
            }
        }
        for (size_t i = at + 1; i < tree_.size(); i += i & (~i + 1))
            --tree_[i];
        return at;
    }

private:
    std::vector<std::uint32_t> tree_;
    size_t top_ = 0;
};

// A sequence of rows with insertion at a place and reading by place, both O(log n): a B+ tree
// whose inner nodes count the rows below each child.
class RowSequence
{
public:
    RowSequence() { nodes_.emplace_back(); }

    std::uint32_t size() const { return size_; }

    std::uint32_t at(std::uint32_t place) const
    {
        const Node* node = &nodes_[root_];
        while (!node->leaf) {
            std::uint32_t i = 0;
            while (place >= node->count[i])
                place -= node->count[i++];
            node = &nodes_[node->item[i]];
        }
        return node->item[place];
    }

    void insert(std::uint32_t place, std::uint32_t row)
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
            put(nodes_[id], place, row, 0);
        } else {
            right = split(id);
            Node& l = nodes_[id];
            Node& r = nodes_[right];
            if (place <= l.n)
                put(l, place, row, 0);
            else
                put(r, place - l.n, row, 0);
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
        node.item[at] = item;
        if (!node.leaf) {
            std::memmove(node.count + at + 1, node.count + at, (node.n - at) * sizeof(std::uint32_t));
            node.count[at] = count;
        }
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

// Chains up to this many rows insert by moving the rows after the place; longer ones use a tree.
constexpr std::uint32_t short_chain = 512;

// Where the position search puts a row of a group without chain: `placed` rows are in place,
// `before` of them in smaller groups, `equal` (at least 1) in the row's own group. Returns the
// place among the group's rows.
std::uint32_t place_in_run(std::uint32_t placed, std::uint32_t before, std::uint32_t equal)
{
    if (placed - before - equal == 0)
        return equal; // not smaller than the last key: after it
    if (before == 0)
        return 0; // not larger than the first key: before it
    // Bisection over the places 1 .. placed: at most `before` smaller, after before + equal larger.
    std::uint32_t lo = 1, hi = placed;
    for (;;) {
        const std::uint32_t mid = (lo + hi) / 2;
        if (mid <= before)
            lo = mid;
        else if (mid > before + equal)
            hi = mid;
        else
            return mid - before;
    }
}

std::vector<int> place_rows(const Ranking& rk, const std::vector<double>& values)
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
    std::vector<std::uint32_t> group_of(n);
    for (size_t g = 0; g < groups; ++g)
        for (std::uint32_t i = rk.group_start[g]; i < rk.group_start[g + 1]; ++i)
            group_of[rk.rows[i]] = std::uint32_t(g);
    auto chain = [&](size_t g) { return !rk.chain.empty() && rk.chain[g]; };
    auto group_size = [&](size_t g) { return rk.group_start[g + 1] - rk.group_start[g]; };

    // Chains: short ones in their place of `order`, long ones in a tree.
    std::vector<std::uint32_t> tree_of;
    std::deque<RowSequence> trees;
    if (!rk.chain.empty()) {
        tree_of.assign(groups, 0);
        for (size_t g = 0; g < groups; ++g) {
            if (chain(g) && group_size(g) > short_chain) {
                trees.emplace_back();
                tree_of[g] = std::uint32_t(trees.size() - 1);
            }
        }
    }

    GroupCounts counts(groups);
    std::vector<std::uint32_t> in_group(groups, 0);
    std::vector<std::uint32_t> run_place(n, 0); // groups without chain: the place the row took
    for (std::uint32_t r = 0; r < n; ++r) {
        const std::uint32_t g = group_of[r];
        const std::uint32_t equal = in_group[g];
        if (equal == 0) {
            // The first row of its group goes after the smaller keys, before the larger ones.
            if (chain(g)) {
                if (group_size(g) > short_chain)
                    trees[tree_of[g]].insert(0, r);
                else
                    order[rk.group_start[g]] = int(r);
            }
        } else if (!chain(g)) {
            run_place[r] = place_in_run(r, counts.before(g), equal);
        } else {
            // The position search as written, the group's own rows compared by value.
            const std::uint32_t before = counts.before(g);
            const double k = values[r];
            const std::uint32_t first = rk.group_start[g];
            const bool in_tree = group_size(g) > short_chain;
            auto value_at = [&](std::uint32_t place) {
                const std::uint32_t row =
                    in_tree ? trees[tree_of[g]].at(place) : std::uint32_t(order[first + place]);
                return values[row];
            };
            // Negative: the key is smaller than the key at `position` (1-based, over all placed).
            auto compare = [&](std::uint32_t position) {
                if (position <= before)
                    return 1;
                if (position > before + equal)
                    return -1;
                const double d = k - value_at(position - before - 1);
                return d < -sort_tolerance ? -1 : d > sort_tolerance ? 1 : 0;
            };
            std::uint32_t p = 0;
            if (compare(r) >= 0) {
                p = r + 1;
            } else if (compare(1) <= 0) {
                p = 1;
            } else {
                std::uint32_t lo = 1, hi = r;
                while (p == 0 && lo < hi - 1) {
                    const std::uint32_t mid = (lo + hi) / 2;
                    const int c = compare(mid);
                    if (c == 0)
                        p = mid + 1;
                    else if (c < 0)
                        hi = mid;
                    else
                        lo = mid;
                }
                if (p == 0)
                    p = lo + 1;
            }
            // Group order holds for every search, so the place is within the group's rows.
            assert(p >= before + 1 && p <= before + equal + 1);
            const std::uint32_t place = std::clamp(p - 1 - before, std::uint32_t(0), equal);
            if (in_tree) {
                trees[tree_of[g]].insert(place, r);
            } else {
                int* run = order.data() + first;
                std::memmove(run + place + 1, run + place, (equal - place) * sizeof(int));
                run[place] = int(r);
            }
        }
        counts.add(g);
        ++in_group[g];
    }

    // Each run of equal keys from the places its rows took: the last row placed keeps its place,
    // each earlier one takes its place among the places the later ones left free.
    FreePlaces free_places;
    for (size_t g = 0; g < groups; ++g) {
        const std::uint32_t first = rk.group_start[g], size = group_size(g);
        const std::uint32_t* rows = rk.rows.data() + first;
        int* out = order.data() + first;
        if (chain(g)) {
            if (size > short_chain)
                trees[tree_of[g]].append_to(order, first);
            continue;
        }
        bool appended = true, prepended = true;
        for (std::uint32_t j = 0; j < size; ++j) {
            appended = appended && run_place[rows[j]] == j;
            prepended = prepended && run_place[rows[j]] == 0;
        }
        if (appended) {
            for (std::uint32_t j = 0; j < size; ++j)
                out[j] = int(rows[j]);
        } else if (prepended) {
            for (std::uint32_t j = 0; j < size; ++j)
                out[size - 1 - j] = int(rows[j]);
        } else {
            free_places.reset(size);
            for (std::uint32_t j = size; j-- > 0;)
                out[free_places.take(run_place[rows[j]])] = int(rows[j]);
        }
    }
    return order;
}

int search_mode(SortKeyKind kind)
{
    return kind == SortKeyKind::Text ? 1 : kind == SortKeyKind::DateTime ? 2 : 0;
}
} // namespace

std::vector<int> list_sort_order(SortCells cells, const std::vector<QByteArray>& substitutions,
                                 SortKeyKind kind, bool case_sensitive, bool ascending)
{
    kind = settle_sort_key_kind(int(kind));
    RowKeys keys(cells, substitutions, kind != SortKeyKind::CellImage);
    std::vector<int> order;
    if (kind == SortKeyKind::Logical) {
        order = logical_order(keys.keys());
    } else if (kind == SortKeyKind::Text) {
        if (!case_sensitive)
            keys.fold_case();
        order = place_rows(rank_texts(keys.keys()), {});
    } else {
        const std::vector<std::string_view>& k = keys.keys();
        std::vector<double> values(k.size());
        for (size_t r = 0; r < k.size(); ++r)
            values[r] = kind == SortKeyKind::DateTime ? key_to_date_time(k[r]) : key_to_number(k[r]);
        order = place_rows(rank_numbers(values), values);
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
        const int mode = search_mode(kind);
        std::vector<std::string_view> sorted_keys;
        for (int r = 0; r < n; ++r) {
            const int p = find_insert_position(sorted_keys, keys[size_t(r)], mode, case_sensitive);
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
