#pragma once
// What a query window's search hands the search runner (search_runner.h): whether its keyword is
// blank, its statement and the reader that turns one result row into one list row; and the readers
// and helpers that the windows' searches share.
#include "list_view.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <string_view>
#include <vector>

class ResultSet;

// Removes leading and trailing blanks (the test for a blank keyword).
QString trim_blanks(const QString& text);

// Reads the current result row into a new row of `batch`; `i` counts the rows from 1.
using RowReader = std::function<void(const ResultSet& rs, qint64 i, ListRowBatch& batch)>;

struct SearchPlan
{
    bool blank = true; // keyword empty once trimmed: end at once, no statement, rows kept
    // GBK; outside values only as db_quote literals. Empty in a plan that is not blank: nothing can
    // match (a keyword that GBK cannot hold, a column the program does not know), so the list is
    // emptied and counts 0 without a statement.
    QByteArray statement;
    // Runs on the worker once the result is fetched; resolves the columns and returns the reader.
    std::function<RowReader(const ResultSet&)> make_reader;
};

// Runs on the window thread at the worker's first step.
using SearchPrepare = std::function<SearchPlan()>;

// The SearchPrepare that runs `window`'s `plan` while the window exists; once it is gone, a blank
// plan (nothing searched, nothing written).
template <typename Window> SearchPrepare window_search(Window* window, SearchPlan (Window::*plan)())
{
    return [self = QPointer<Window>(window), plan] { return self ? (self.data()->*plan)() : SearchPlan{}; };
}

// The reader of the lists with a running number: column 0 the key read as an integer in decimal,
// column 1 the row's number in this search, then one list column per entry, read as text or
// (`as_int`) as an integer in decimal.
struct ReadColumn
{
    QByteArray name; // GBK
    bool as_int = false;
};
std::function<RowReader(const ResultSet&)> numbered_rows(QByteArray key, std::vector<ReadColumn> columns);

// `value` in decimal, written into `digits`.
std::string_view decimal_text(qint64 value, char (&digits)[24]);
