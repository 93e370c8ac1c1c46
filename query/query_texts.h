#pragma once
// The texts that the query windows share: status texts, the keyword boxes' placeholders and the
// frame's messages.
#include <QString>

namespace query_text {
inline const QString searching_status = QStringLiteral(" 查找数据中..请耐心等候！");
inline const QString closing_status = QStringLiteral("正在退出...请稍后");
// The placeholder of the reagent, imported-reagent and MSDS windows' boxes, and of the instrument
// window's box.
inline const QString keyword_placeholder = QStringLiteral(" 请输入要查找的关键字！");
inline const QString instrument_placeholder = QStringLiteral("请输入要查找的关键字！");
// The messages: a search button with an empty box, a header click on an empty list.
inline const QString keyword_missing = QStringLiteral(" 请输入要查找的关键字！");
inline const QString hint_title = QStringLiteral("温馨提示");
inline const QString nothing_to_sort = QStringLiteral("没有数据可提供排序哦！");
inline const QString sort_hint_title = QStringLiteral("温馨提示！");

// " 查找完毕！ 共找到相关数据" N "条"
QString found_status(int rows);
} // namespace query_text
