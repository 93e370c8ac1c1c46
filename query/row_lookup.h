#pragma once
// The table whose rows a query window's result list shows, and the single-row lookup by its key that
// the previews and the pages make.
#include <QByteArray>

#include <optional>

// The table and its key: the column that the list keeps in its hidden column 0 and that every
// preview and page lookup reads.
struct RowTable
{
    QByteArray table;      // GBK
    QByteArray key_column; // GBK: 产品编号, or ID in msds
};

// The single-row lookup of the row whose key column equals `key` (a db_quote literal): `column` of
// its first row, the result freed before the return; nothing when no row matches. On the window
// thread it keeps processing events while it waits for the connection.
std::optional<QByteArray> lookup_row_text(const RowTable& table, const QByteArray& key,
                                          const QByteArray& column);
