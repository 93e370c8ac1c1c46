#include "db.h"

#include "large_memory.h"
#include "window_thread.h"

#include <mysql.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

// ---- db_lock -----------------------------------------------------------------------------------
// Not a std::mutex: a statement's hold of it passes from db_execute into its ResultSet, and the
// window thread must keep serving its events while it waits. Not recursive: a thread that already
// holds it (a ResultSet not yet freed) is refused at once instead of waiting for itself forever.
namespace {
class DbLock
{
public:
    bool acquire()
    {
        std::unique_lock lk(m_);
        if (held_ && owner_ == std::this_thread::get_id())
            return false;
        if (!on_window_thread()) {
            cv_.wait(lk, [this] { return !held_; });
        } else {
            while (held_) {
                lk.unlock();
                wait_processing_events([this] {
                    std::lock_guard g(m_);
                    return !held_;
                });
                lk.lock();
            }
        }
        held_ = true;
        owner_ = std::this_thread::get_id();
        return true;
    }
    void release()
    {
        {
            std::lock_guard lk(m_);
            held_ = false;
            owner_ = {};
        }
        cv_.notify_one();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false;
    std::thread::id owner_;
};

DbLock db_lock;
std::atomic<unsigned int> g_connect_timeout_s{10};
std::atomic<unsigned int> g_io_timeout_s{300}; // long enough for the slowest whole-table search
MYSQL* g_conn = nullptr;                       // db_connection
std::atomic<bool> g_open{false};
} // namespace

DbLockHold DbLockHold::take()
{
    return DbLockHold(db_lock.acquire());
}

void DbLockHold::release()
{
    if (std::exchange(held_, false))
        db_lock.release();
}

// A column name that a by-name read asked for, and the index it resolved to (-1: missing).
struct DbNameLookup
{
    QByteArray name;
    int index = -1;
};

struct DbResultData
{
    MYSQL_RES* res = nullptr;
    unsigned int columns = 0;
    std::vector<QByteArray> names; // GBK, as the server sends them
    // By-name reads resolved so far, in the order they were first asked for. A list reads the same
    // columns in the same order on every row, so the next read is nearly always the next entry.
    std::vector<DbNameLookup> lookups;
    size_t next_lookup = 0;
    my_ulonglong rows = 0;
    MYSQL_ROW row = nullptr; // current row; null past the last
    unsigned long* lengths = nullptr;
};

// ---- statements and their results ------------------------------------------------------------------
DbStatement::~DbStatement()
{
    drop_result();
}

DbStatement::DbStatement(DbStatement&& other) noexcept
    : lock_(std::move(other.lock_)), ran_(std::exchange(other.ran_, false))
{
}

DbStatement& DbStatement::operator=(DbStatement&& other) noexcept
{
    if (this != &other) {
        drop_result();
        lock_ = std::move(other.lock_);
        ran_ = std::exchange(other.ran_, false);
    }
    return *this;
}

// A statement that ran but whose result nobody fetched: the result is read off the connection, so
// that the next statement finds it clean, and the lock goes back.
void DbStatement::drop_result()
{
    if (std::exchange(ran_, false) && lock_.held() && g_conn) {
        if (MYSQL_RES* r = mysql_store_result(g_conn))
            mysql_free_result(r);
    }
    lock_.release();
}

ResultSet::ResultSet() = default;

ResultSet::~ResultSet()
{
    free();
}

ResultSet::ResultSet(ResultSet&& other) noexcept
    : d_(std::exchange(other.d_, nullptr)), lock_(std::move(other.lock_))
{
}

ResultSet& ResultSet::operator=(ResultSet&& other) noexcept
{
    if (this != &other) {
        free();
        d_ = std::exchange(other.d_, nullptr);
        lock_ = std::move(other.lock_);
    }
    return *this;
}

ResultSet ResultSet::fetch(DbStatement statement)
{
    ResultSet rs;
    auto* d = new DbResultData;
    rs.d_ = d;
    rs.lock_ = std::move(statement.lock_);
    const bool ran = std::exchange(statement.ran_, false);
    if (!ran || !g_conn)
        return rs;
    // A large result is many blocks of the client's: they go back to the system when it is freed.
    keep_large_blocks_returned();
    d->res = mysql_store_result(g_conn);
    if (!d->res)
        return rs;
    d->columns = mysql_num_fields(d->res);
    const MYSQL_FIELD* fields = mysql_fetch_fields(d->res);
    d->names.reserve(d->columns);
    for (unsigned int i = 0; i < d->columns; ++i)
        d->names.emplace_back(fields[i].name, qsizetype(fields[i].name_length));
    d->rows = mysql_num_rows(d->res);
    d->row = mysql_fetch_row(d->res);
    d->lengths = d->row ? mysql_fetch_lengths(d->res) : nullptr;
    return rs;
}

void ResultSet::free()
{
    if (DbResultData* d = std::exchange(d_, nullptr)) {
        if (d->res)
            mysql_free_result(d->res);
        delete d;
    }
    lock_.release();
}

// ---- opening -----------------------------------------------------------------------------------
bool db_open(const QByteArray& server, const QByteArray& user, const QByteArray& password,
             const QByteArray& database, int port)
{
    if (g_open)
        return true;
    // An empty address would make the client use the local socket.
    if (server.trimmed().isEmpty())
        return false;
    // The client would take a port outside 0..65535 modulo 65536 and reach another server; 0 is the
    // client's default port.
    if (port < 0 || port > 65535)
        return false;
    MYSQL* m = mysql_init(nullptr);
    if (!m)
        return false;
    const unsigned int connect_timeout = g_connect_timeout_s.load();
    const unsigned int io_timeout = g_io_timeout_s.load();
    const my_bool no_reconnect = 0;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &io_timeout);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &io_timeout);
    mysql_options(m, MYSQL_OPT_RECONNECT, &no_reconnect);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "gbk");
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_options(m, MYSQL_OPT_PROTOCOL, &tcp);
    if (!mysql_real_connect(m, server.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(),
                            static_cast<unsigned int>(port), nullptr, 0)) {
        mysql_close(m);
        return false;
    }
    {
        const DbLockHold hold = DbLockHold::take();
        g_conn = m;
        // Sends "set names gbk" and makes the client's own escaping GBK.
        mysql_set_character_set(g_conn, "gbk");
    }
    g_open = true;
    return true;
}

void db_set_timeouts(unsigned int connect_s, unsigned int read_write_s)
{
    g_connect_timeout_s = connect_s;
    g_io_timeout_s = read_write_s;
}

bool db_is_open()
{
    return g_open;
}

// ---- the operations ------------------------------------------------------------------------------
DbStatement db_execute(const QByteArray& statement)
{
    DbStatement st;
    st.lock_ = DbLockHold::take();
    // Refused: this thread still holds a ResultSet, which must be freed first.
    if (st.lock_.held())
        st.ran_ = g_conn && mysql_real_query(g_conn, statement.constData(),
                                             static_cast<unsigned long>(statement.size())) == 0;
    return st;
}

ResultSet db_fetch_result(DbStatement statement)
{
    return ResultSet::fetch(std::move(statement));
}

qint64 db_row_count(const ResultSet& rs)
{
    return rs.data() ? qint64(rs.data()->rows) : 0;
}

DbColumn db_column(const ResultSet& rs, const QByteArray& column)
{
    const DbResultData* d = rs.data();
    if (!d)
        return {};
    for (unsigned int i = 0; i < d->columns; ++i) {
        if (d->names[i] == column)
            return DbColumn{int(i)};
    }
    return {};
}

namespace {
bool same_name(const QByteArray& a, const QByteArray& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The column of a by-name read, without scanning the result's names again for every cell.
DbColumn lookup_column(const ResultSet& rs, const QByteArray& column)
{
    DbResultData* d = rs.data();
    if (!d)
        return {};
    auto& lookups = d->lookups;
    if (!lookups.empty()) {
        if (d->next_lookup >= lookups.size())
            d->next_lookup = 0;
        if (same_name(lookups[d->next_lookup].name, column))
            return DbColumn{lookups[d->next_lookup++].index};
        for (size_t i = 0; i < lookups.size(); ++i) {
            if (same_name(lookups[i].name, column)) {
                d->next_lookup = i + 1;
                return DbColumn{lookups[i].index};
            }
        }
    }
    const DbColumn resolved = db_column(rs, column);
    lookups.push_back(DbNameLookup{column, resolved.index});
    d->next_lookup = lookups.size();
    return resolved;
}
} // namespace

std::string_view db_read_view(const ResultSet& rs, DbColumn column)
{
    const DbResultData* d = rs.data();
    if (!d || !d->row || column.index < 0 || unsigned(column.index) >= d->columns)
        return {};
    const char* cell = d->row[column.index];
    if (!cell)
        return {};
    return std::string_view(cell, d->lengths[column.index]);
}

QByteArray db_read_text(const ResultSet& rs, DbColumn column)
{
    const std::string_view v = db_read_view(rs, column);
    return QByteArray(v.data(), qsizetype(v.size()));
}

int db_read_int(const ResultSet& rs, DbColumn column)
{
    return db_text_to_int(db_read_view(rs, column));
}

QByteArray db_read_text(const ResultSet& rs, const QByteArray& column)
{
    return db_read_text(rs, lookup_column(rs, column));
}

int db_read_int(const ResultSet& rs, const QByteArray& column)
{
    return db_read_int(rs, lookup_column(rs, column));
}

void db_next_row(ResultSet& rs)
{
    DbResultData* d = rs.data();
    if (!d || !d->res || !d->row)
        return;
    d->row = mysql_fetch_row(d->res);
    d->lengths = d->row ? mysql_fetch_lengths(d->res) : nullptr;
}

void db_free_result(ResultSet& rs)
{
    rs.free();
}

bool db_add_record(const QByteArray& table, const std::vector<std::pair<QByteArray, QByteArray>>& values)
{
    if (values.empty())
        return false;
    QByteArray names, literals;
    for (const auto& [name, value] : values) {
        if (!names.isEmpty()) {
            names += ',';
            literals += ',';
        }
        names += name;
        literals += db_quote(value);
    }
    const QByteArray statement = "insert into " + table + " (" + names + ") values (" + literals + ")";
    const DbLockHold hold = DbLockHold::take();
    if (!hold.held() || !g_conn)
        return false;
    return mysql_real_query(g_conn, statement.constData(), static_cast<unsigned long>(statement.size())) ==
               0 &&
           mysql_affected_rows(g_conn) == 1;
}

QByteArray db_quote(const QByteArray& value)
{
    QByteArray out;
    out.resize(value.size() * 2 + 3);
    out[0] = '\'';
    unsigned long n = 0;
    if (g_conn) {
        n = mysql_real_escape_string(g_conn, out.data() + 1, value.constData(),
                                     static_cast<unsigned long>(value.size()));
    } else {
        // Before the connection exists: the same escaping, GBK pairs copied whole.
        const auto* s = reinterpret_cast<const unsigned char*>(value.constData());
        const qsizetype len = value.size();
        char* o = out.data() + 1;
        for (qsizetype i = 0; i < len; ++i) {
            const unsigned char c = s[i];
            if (c >= 0x81 && c <= 0xFE) {
                const unsigned char t = i + 1 < len ? s[i + 1] : 0;
                if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
                    o[n++] = char(c);
                    o[n++] = char(t);
                    ++i;
                    continue;
                }
                // A lead byte without its trail byte is escaped itself, as the client does: left
                // bare, the backslash put before a following quote would become its trail byte
                // (0xBF 0x27 -> 0xBF 0x5C 0x27) and the quote would end the literal.
                o[n++] = '\\';
                o[n++] = char(c);
                continue;
            }
            char esc = 0;
            switch (c) {
            case 0:
                esc = '0';
                break;
            case '\n':
                esc = 'n';
                break;
            case '\r':
                esc = 'r';
                break;
            case '\\':
                esc = '\\';
                break;
            case '\'':
                esc = '\'';
                break;
            case '"':
                esc = '"';
                break;
            case 0x1A:
                esc = 'Z';
                break;
            default:
                break;
            }
            if (esc) {
                o[n++] = '\\';
                o[n++] = esc;
            } else {
                o[n++] = char(c);
            }
        }
    }
    out[qsizetype(n) + 1] = '\'';
    out.resize(qsizetype(n) + 2);
    return out;
}

QByteArray db_like_contains(const QByteArray& keyword)
{
    QByteArray pattern;
    pattern.reserve(keyword.size() * 2 + 2);
    pattern += '%';
    const auto* s = reinterpret_cast<const unsigned char*>(keyword.constData());
    const qsizetype len = keyword.size();
    for (qsizetype i = 0; i < len; ++i) {
        const unsigned char c = s[i];
        if (c >= 0x81 && c <= 0xFE && i + 1 < len) {
            const unsigned char t = s[i + 1];
            if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
                pattern += char(c);
                pattern += char(t);
                ++i;
                continue;
            }
        }
        if (c == '\\')
            pattern += '\\';
        pattern += char(c);
    }
    pattern += '%';
    return db_quote(pattern);
}

int db_text_to_int(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        if (v < 10'000'000'000LL)
            v = v * 10 + (text[i] - '0');
    }
    if (!any)
        return 0;
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(v);
}
