#include "event_binding.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QWidget>

namespace {
// Event filters for the events Qt has no signal for.
class MouseDownFilter : public QObject
{
public:
    MouseDownFilter(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            fn_();
        return false;
    }

private:
    std::function<void()> fn_;
};

class FocusFilter : public QObject
{
public:
    FocusFilter(QObject* parent, std::function<void()> got, std::function<void()> lost)
        : QObject(parent), got_(std::move(got)), lost_(std::move(lost))
    {
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut)
            return false;
        // A pop-up menu (the box's own context menu included) takes the keyboard only for a
        // moment and gives it back to the box: the box keeps its focus meanwhile.
        if (static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason)
            return false;
        if (e->type() == QEvent::FocusIn && got_)
            got_();
        else if (e->type() == QEvent::FocusOut && lost_)
            lost_();
        return false;
    }

private:
    std::function<void()> got_, lost_;
};

class KeyFilter : public QObject
{
public:
    KeyFilter(QObject* parent, KeyEdge when, std::function<void(int)> fn)
        : QObject(parent), when_(when), fn_(std::move(fn))
    {
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (when_ == KeyEdge::Up) {
            // A key-up counts only for a key that went down in this box: the release of the Enter
            // that closed a message box lands here once the box has its focus back, and must not
            // start the same search (and the same message) again.
            if (e->type() == QEvent::FocusOut) {
                pressed_.clear();
                return false;
            }
            if (e->type() == QEvent::KeyPress) {
                pressed_.insert(static_cast<QKeyEvent*>(e)->key());
                return false;
            }
        }
        const QEvent::Type want = when_ == KeyEdge::Down ? QEvent::KeyPress : QEvent::KeyRelease;
        if (e->type() != want)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (when_ == KeyEdge::Up) {
            // A held key repeats as release/press pairs; its key-up counts once, at the end.
            if (k->isAutoRepeat() || !pressed_.remove(k->key()))
                return false;
        }
        const int code = (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) ? 13 : k->key();
        fn_(code);
        return false;
    }

private:
    KeyEdge when_;
    std::function<void(int)> fn_;
    QSet<int> pressed_;
};
} // namespace

void bind_mouse_down(QWidget* widget, std::function<void()> handler)
{
    if (widget)
        widget->installEventFilter(new MouseDownFilter(widget, std::move(handler)));
}

void bind_focus(QWidget* widget, std::function<void()> got, std::function<void()> lost)
{
    if (widget)
        widget->installEventFilter(new FocusFilter(widget, std::move(got), std::move(lost)));
}

void bind_key(QWidget* widget, KeyEdge when, std::function<void(int)> handler)
{
    if (widget)
        widget->installEventFilter(new KeyFilter(widget, when, std::move(handler)));
}
