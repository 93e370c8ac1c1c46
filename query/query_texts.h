#pragma once
// The texts that the query windows share: status texts, the keyword boxes' placeholders and the
// frame's messages.
#include <QString>

namespace query_text {
QString ready_status();           // " 准备就绪"
QString searching_status();       // " 查找数据中..请耐心等候！"
QString found_status(int rows);   // " 查找完毕！ 共找到相关数据" N "条"
QString closing_status();         // "正在退出...请稍后"
QString keyword_placeholder();    // " 请输入要查找的关键字！" (reagent, imported, MSDS boxes)
QString instrument_placeholder(); // "请输入要查找的关键字！"
QString keyword_missing();        // " 请输入要查找的关键字！" (the message)
QString hint_title();             // "温馨提示"
QString nothing_to_sort();        // "没有数据可提供排序哦！"
QString sort_hint_title();        // "温馨提示！"
} // namespace query_text
