#include "contains_search.h"

#include "db.h"
#include "gbk.h"

#include <optional>

SearchPlan contains_search_plan(const QString& keyword, const QByteArray& table, const QByteArray& column,
                                const QByteArray& tail)
{
    SearchPlan plan;
    if (trim_blanks(keyword).isEmpty())
        return plan;
    plan.blank = false;
    // A keyword that GBK cannot hold matches nothing.
    const std::optional<QByteArray> gbk = unicode_to_gbk_strict(keyword);
    if (!gbk)
        return plan;
    plan.statement = QByteArrayLiteral("select * from ") + table + QByteArrayLiteral(" where ") + column +
                     QByteArrayLiteral(" like ") + db_like_contains(*gbk) + tail;
    return plan;
}
