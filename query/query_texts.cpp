#include "query_texts.h"

namespace query_text {
QString ready_status()
{
    return QStringLiteral(" 准备就绪");
}
QString searching_status()
{
    return QStringLiteral(" 查找数据中..请耐心等候！");
}
QString found_status(int rows)
{
    return QStringLiteral(" 查找完毕！ 共找到相关数据") + QString::number(rows) + QStringLiteral("条");
}
QString closing_status()
{
    return QStringLiteral("正在退出...请稍后");
}
QString keyword_placeholder()
{
    return QStringLiteral(" 请输入要查找的关键字！");
}
QString instrument_placeholder()
{
    return QStringLiteral("请输入要查找的关键字！");
}
QString keyword_missing()
{
    return QStringLiteral(" 请输入要查找的关键字！");
}
QString hint_title()
{
    return QStringLiteral("温馨提示");
}
QString nothing_to_sort()
{
    return QStringLiteral("没有数据可提供排序哦！");
}
QString sort_hint_title()
{
    return QStringLiteral("温馨提示！");
}
} // namespace query_text
