#include "news.h"

#include "gbk.h"
#include "open_url.h"

#include <QLabel>

QString news_label_text(const QByteArray& title)
{
    return QStringLiteral("官方新闻：") + gbk_to_unicode(title);
}

void show_first_headline(QLabel* label, QueryWindowState& state)
{
    if (state.news.empty()) {
        state.news_link.clear();
        if (label)
            label->setText(news_label_text({}));
        return;
    }
    const NewsItem& last = state.news.back();
    if (label)
        label->setText(news_label_text(last.title));
    state.news_link = last.link;
}

void tick_news(QLabel* label, QueryWindowState& state)
{
    const int n = int(state.news.size());
    state.news_pos += 1;
    if (state.news_pos >= n || state.news_pos < 0)
        state.news_pos = 0;
    if (n == 0)
        return; // no headline to show: the label and the link stay as they are
    const NewsItem& item = state.news[size_t(n - state.news_pos - 1)];
    if (label)
        label->setText(news_label_text(item.title));
    state.news_link = item.link;
}

void click_news(QueryWindowState& state)
{
    if (state.news.empty())
        return;
    open_url_in_ie(state.news_link);
}
