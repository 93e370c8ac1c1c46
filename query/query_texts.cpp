#include "query_texts.h"

namespace query_text {
QString found_status(int rows)
{
    return QStringLiteral(" 查找完毕！ 共找到相关数据") + QString::number(rows) + QStringLiteral("条");
}
} // namespace query_text
