#include "search_plan.h"

#include "db.h"

#include <charconv>

QString trim_blanks(const QString& text)
{
    qsizetype b = 0, e = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

std::string_view decimal_text(qint64 value, char (&digits)[24])
{
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string_view(digits, size_t(end - digits));
}

std::function<RowReader(const ResultSet&)> numbered_rows(QByteArray key, std::vector<ReadColumn> columns)
{
    return [key = std::move(key), columns = std::move(columns)](const ResultSet& rs) -> RowReader {
        struct Resolved
        {
            DbColumn column;
            bool as_int;
        };
        const DbColumn number = db_column(rs, key);
        std::vector<Resolved> cells;
        cells.reserve(columns.size());
        for (const ReadColumn& c : columns)
            cells.push_back({db_column(rs, c.name), c.as_int});
        return [number, cells = std::move(cells)](const ResultSet& r, qint64 i, ListRowBatch& batch) {
            char digits[24];
            batch.add_row(decimal_text(db_read_int(r, number), digits));
            batch.set_text(1, decimal_text(i, digits));
            for (size_t k = 0; k < cells.size(); ++k) {
                const int column = int(k) + 2;
                if (cells[k].as_int)
                    batch.set_text(column, decimal_text(db_read_int(r, cells[k].column), digits));
                else
                    batch.set_text(column, db_read_view(r, cells[k].column));
            }
        };
    };
}
