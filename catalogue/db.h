#pragma once
// The program's one catalogue connection and the operations every query routine uses on it.
// All statements, names and values are GBK bytes.
//
// Calling order: db_open once; then per statement db_execute, db_fetch_result, reads,
// db_free_result, all on one thread. db_execute takes db_lock and the ResultSet holds it until
// db_free_result. Workers wait for the lock plainly; the window thread waits while processing events.
#include <QByteArray>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

struct DbResultData;

// The complete result of one statement, fetched whole into the client. Move-only; its destructor
// frees it as db_free_result does.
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

private:
    friend ResultSet db_fetch_result();
    friend void db_free_result(ResultSet& rs);
    DbResultData* d_ = nullptr;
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

bool db_execute(const QByteArray& statement);
ResultSet db_fetch_result();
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
