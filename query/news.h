#pragma once
// The news ticker of a query window: the rows of table `news`, shown one at a time in the news label
// as "官方新闻：" and the headline, from the last row to the first, every 5000 ms; a left-button
// click on the label opens the link of the headline shown. The list, the position and the link are
// the window's state (query_state.h): the position carries over from one opening to the next.
//
// With an empty list (no rows, a failed statement, a tick before the first load) the label shows
// "官方新闻：" alone, a tick moves the position back to 0 and shows nothing new, and a click opens
// nothing.
#include "query_state.h"

#include <QObject>

class QLabel;
class QTimer;
class QWidget;

// "官方新闻：" followed directly by the headline.
QString news_label_text(const QByteArray& title);

class NewsTicker : public QObject
{
public:
    // Binds the label's left-button click and starts the window's timer 时钟1 (5000 ms), which
    // ticks until the window is destroyed.
    NewsTicker(QObject* parent, QueryWindowState& state, QLabel* label, QWidget* window);

    // The news steps of the created handler: the list loaded anew (waiting for the connection,
    // events processed), then item n (the last row) shown and its link kept; the position does not
    // change.
    void load();
    // Moves the position on and shows item n - position.
    void tick();
    // Opens the link of the headline shown, with open_url_in_ie.
    void click();
    QTimer* timer() const { return timer_; }

private:
    void show_first_headline();

    QueryWindowState& state_;
    QLabel* label_;
    QTimer* timer_;
};
