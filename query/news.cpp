#include "news.h"

#include "event_binding.h"
#include "gbk.h"
#include "open_url.h"

#include <QLabel>
#include <QTimer>

QString news_label_text(const QByteArray& title)
{
    return QStringLiteral("官方新闻：") + gbk_to_unicode(title);
}

NewsTicker::NewsTicker(QObject* parent, QueryWindowState& state, QLabel* label, QWidget* window)
    : QObject(parent), state_(state), label_(label), timer_(new QTimer(window))
{
    bind_mouse_down(label_, [this] { click(); });
    timer_->setObjectName(QStringLiteral("时钟1"));
    timer_->setInterval(5000);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start();
}

void NewsTicker::load()
{
    state_.news = load_news(); // may process events while it waits for the connection
    show_first_headline();
}

void NewsTicker::show_first_headline()
{
    if (state_.news.empty()) {
        state_.news_link.clear();
        if (label_)
            label_->setText(news_label_text({}));
        return;
    }
    const NewsItem& last = state_.news.back();
    if (label_)
        label_->setText(news_label_text(last.title));
    state_.news_link = last.link;
}

void NewsTicker::tick()
{
    const int n = int(state_.news.size());
    state_.news_pos += 1;
    if (state_.news_pos >= n || state_.news_pos < 0)
        state_.news_pos = 0;
    if (n == 0)
        return; // no headline to show: the label and the link stay as they are
    const NewsItem& item = state_.news[size_t(n - state_.news_pos - 1)];
    if (label_)
        label_->setText(news_label_text(item.title));
    state_.news_link = item.link;
}

void NewsTicker::click()
{
    if (state_.news.empty())
        return;
    open_url_in_ie(state_.news_link);
}
