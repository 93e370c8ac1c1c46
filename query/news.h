#pragma once
// The news ticker of the query windows: the rows of table `news`, shown one at a time in the news
// label as "官方新闻：" and the headline, from the last row to the first, every 5000 ms.
//
// With an empty list (no rows, a failed statement, a tick before the first load) the label shows
// "官方新闻：" alone, a tick moves the position back to 0 and shows nothing new, and a click opens
// nothing.
#include "news_loader.h"
#include "query_state.h"

class QLabel;

// "官方新闻：" followed directly by the headline.
QString news_label_text(const QByteArray& title);

// Shows item n (the last row) and keeps its link; the position does not change.
void show_first_headline(QLabel* label, QueryWindowState& state);
// Moves the position on and shows item n - position.
void tick_news(QLabel* label, QueryWindowState& state);
// Opens the link of the headline shown, with open_url_in_ie.
void click_news(QueryWindowState& state);
