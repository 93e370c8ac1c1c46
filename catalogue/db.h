#pragma once
// The program's one catalogue connection and the operations every query routine uses on it.
// All statements, names and values are GBK bytes.
//
// Calling order: db_open once; then per statement db_execute, db_fetch_result of what it returned,
// reads, db_free_result, all on one thread. db_lock is held by what owns it: db_execute takes it
// into the DbStatement it returns, db_fetch_result moves it into the ResultSet, and db_free_result
// (or the end of the ResultSet) gives it back. Workers wait for the lock plainly; the window thread
// waits while processing events.
#include <QByteArray>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

struct DbResultData;

// A hold of db_lock, given back when the hold ends or is released. Move-only. The lock is not
// recursive: on a thread that holds it already, take() gives a hold that holds nothing at once
// instead of waiting for itself forever.
class DbLockHold
{
public:
    DbLockHold() = default;
    ~DbLockHold() { release(); }
    DbLockHold(DbLockHold&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    DbLockHold& operator=(DbLockHold&& other) noexcept
    {
        if (this != &other) {
            release();
            held_ = std::exchange(other.held_, false);
        }
        return *this;
    }
    DbLockHold(const DbLockHold&) = delete;
    DbLockHold& operator=(const DbLockHold&) = delete;

    // Waits for db_lock: plainly on a worker, processing events on the window thread.
    static DbLockHold take();
    bool held() const { return held_; }
    void release();

private:
    explicit DbLockHold(bool held) : held_(held) {}
    bool held_ = false;
};

// A statement that db_execute ran (or refused). It holds db_lock until db_fetch_result moves the
// lock into the statement's ResultSet; a statement whose result is never fetched reads and drops
// that result when it ends, and gives the lock back. True when the server ran it. Move-only.
class [[nodiscard]] DbStatement
{
public:
    DbStatement() = default;
    ~DbStatement();
    DbStatement(DbStatement&& other) noexcept;
    DbStatement& operator=(DbStatement&& other) noexcept;
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;

    explicit operator bool() const { return ran_; }

private:
    friend DbStatement db_execute(const QByteArray& statement);
    friend class ResultSet;
    void drop_result();
    DbLockHold lock_;
    bool ran_ = false;
};

// The complete result of one statement, fetched whole into the client. It holds db_lock from its
// statement on until it is freed. Move-only; its destructor frees it as db_free_result does.
class ResultSet
{
public:
    ResultSet();
    ~ResultSet();
    ResultSet(ResultSet&& other) noexcept;
    ResultSet& operator=(ResultSet&& other) noexcept;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    DbResultData* data() const { return d_; }

    // The rows of what `statement` ran, and its hold of db_lock; empty when it did not run.
    static ResultSet fetch(DbStatement statement);
    // Releases the rows and db_lock; a second call does nothing.
    void free();

private:
    DbResultData* d_ = nullptr;
    DbLockHold lock_;
};

// A column of one result, resolved once by name; -1 when the result lacks it.
struct DbColumn
{
    int index = -1;
};

bool db_open(const QByteArray& server, const QByteArray& user, const QByteArray& password,
             const QByteArray& database, int port);
bool db_is_open();
// Time-outs of the connection that db_open makes, in seconds: connecting (10) and each read or
// write (300). Tests shorten them; set before db_open.
void db_set_timeouts(unsigned int connect_s, unsigned int read_write_s);

// Takes db_lock and runs the statement. Refused at once (false, no lock) on a thread that holds
// the lock already, for a ResultSet not yet freed.
DbStatement db_execute(const QByteArray& statement);
// The result of the statement that db_execute returned; current row = first row.
ResultSet db_fetch_result(DbStatement statement);
qint64 db_row_count(const ResultSet& rs);

int db_read_int(const ResultSet& rs, const QByteArray& column);
QByteArray db_read_text(const ResultSet& rs, const QByteArray& column);

// Reads by a column resolved once per result (the fast path for long lists).
DbColumn db_column(const ResultSet& rs, const QByteArray& column);
int db_read_int(const ResultSet& rs, DbColumn column);
QByteArray db_read_text(const ResultSet& rs, DbColumn column);
// The cell's bytes without a copy; valid until db_free_result. Empty for NULL or no current row.
std::string_view db_read_view(const ResultSet& rs, DbColumn column);

void db_next_row(ResultSet& rs);
void db_free_result(ResultSet& rs);

// Takes and gives back db_lock itself: no ResultSet.
bool db_add_record(const QByteArray& table, const std::vector<std::pair<QByteArray, QByteArray>>& values);

// The value as an SQL string literal, escaped for the connection's character set (GBK).
QByteArray db_quote(const QByteArray& value);

// The LIKE literal of "contains the keyword as typed": db_quote of "%", the keyword and "%". "%" and
// "_" in the keyword keep their LIKE meaning; a backslash, LIKE's own escape character, is doubled so
// that it matches itself (the 0x5C trail byte of a GBK character is left alone).
QByteArray db_like_contains(const QByteArray& keyword);

// Text as an integer the way the program reads numbers: leading blanks skipped, an optional sign,
// decimal digits up to the first other character (a fraction is dropped), 32-bit range clamped;
// anything else gives 0.
int db_text_to_int(std::string_view text);
