#pragma once
// The headlines of table `news`, as the news tickers of the query windows show them.
#include <QByteArray>
#include <vector>

struct NewsItem
{
    QByteArray title; // 标题, GBK
    QByteArray link;  // 链接, GBK
};
using NewsList = std::vector<NewsItem>; // item i of the ticker is news[i - 1]

// "select * from news": every row as title and link, in the server's order; an empty list when the
// statement fails. On the window thread it keeps serving events while it waits for the connection.
NewsList load_news();
