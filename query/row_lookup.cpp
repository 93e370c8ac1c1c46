#include "row_lookup.h"

#include "db.h"

std::optional<QByteArray> lookup_row_text(const RowTable& table, const QByteArray& key,
                                          const QByteArray& column)
{
    ResultSet rs = db_fetch_result(db_execute(QByteArrayLiteral("select * from ") + table.table +
                                              QByteArrayLiteral(" where ") + table.key_column +
                                              QByteArrayLiteral(" = ") + db_quote(key)));
    std::optional<QByteArray> value;
    if (db_row_count(rs) > 0)
        value = db_read_text(rs, column);
    db_free_result(rs);
    return value;
}
