#include "query_frame.h"

#include "db.h"
#include "gbk.h"
#include "news.h"
#include "open_url.h"
#include "window_registry.h"
#include "window_thread.h"

#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>

#include <limits>
#include <memory>
#include <thread>

// ---- state ------------------------------------------------------------------------------------
std::atomic<int> instrument_ready{0}, instrument_cancel{0};
NewsList instrument_news;
int instrument_news_pos = 0;
QByteArray instrument_news_link;

std::atomic<int> reagent_ready{0}, reagent_cancel{0};
QByteArray reagent_search_field;
NewsList reagent_news;
int reagent_news_pos = 0;
QByteArray reagent_news_link;

std::atomic<int> imported_ready{0}, imported_cancel{0};
QByteArray imported_search_field;
NewsList imported_news;
int imported_news_pos = 0;
QByteArray imported_news_link;

std::atomic<int> msds_ready{0}, msds_cancel{0};
QByteArray msds_search_field;
NewsList msds_news;
int msds_news_pos = 0;
QByteArray msds_news_link;

const QueryWindowState instrument_state{instrument_ready, instrument_cancel,   nullptr,
                                        instrument_news,  instrument_news_pos, instrument_news_link};
const QueryWindowState reagent_state{reagent_ready, reagent_cancel,   &reagent_search_field,
                                     reagent_news,  reagent_news_pos, reagent_news_link};
const QueryWindowState imported_state{imported_ready, imported_cancel,   &imported_search_field,
                                      imported_news,  imported_news_pos, imported_news_link};
const QueryWindowState msds_state{msds_ready, msds_cancel,   &msds_search_field,
                                  msds_news,  msds_news_pos, msds_news_link};

namespace query_test_hooks {
std::function<void(qint64)> before_row;
std::atomic<int> workers_started{0};
} // namespace query_test_hooks

// ---- texts ------------------------------------------------------------------------------------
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
} // namespace query_text

QString trim_blanks(const QString& text)
{
    qsizetype b = 0, e = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

void set_song_font(QWidget* widget, int pixels)
{
    if (!widget)
        return;
    QFont f = widget->font();
    f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"),
                   QStringLiteral("WenQuanYi Micro Hei")});
    f.setPixelSize(pixels);
    widget->setFont(f);
}

// ---- the search worker ------------------------------------------------------------------------
namespace {
// A batch goes to the window thread after this many rows or this much time, whichever first.
constexpr int batch_rows = 4096;
constexpr qint64 batch_ms = 30;

struct WorkerContext
{
    QueryWindowState state;
    QPointer<QWidget> window;
    QPointer<ListView> list;
    QPointer<QLabel> status;
    SearchPrepare prepare;
};

// The end of every path: applied on the window thread after every earlier write of the worker.
void post_search_end(const WorkerContext& cx, bool write_count)
{
    const QueryWindowState state = cx.state;
    post_to_window_thread([state, write_count, window = cx.window, list = cx.list, status = cx.status] {
        if (write_count && state.cancel.load() == 0 && window && list) {
            list->show_pending_rows();
            if (status)
                status->setText(query_text::found_status(list->row_count()));
        }
        state.ready.store(1);
        state.cancel.store(0);
    });
}

void search_worker(const WorkerContext& cx)
{
    const QueryWindowState& state = cx.state;
    post_to_window(cx.window, [status = cx.status] {
        if (status)
            status->setText(query_text::searching_status());
    });
    state.ready.store(0);

    SearchPlan plan;
    int columns = 1;
    run_on_window_thread([&] {
        if (cx.window && cx.prepare)
            plan = cx.prepare();
        if (cx.list)
            columns = cx.list->column_count();
    });
    if (plan.blank) {
        post_search_end(cx, false);
        return;
    }
    post_to_window(cx.window, [list = cx.list] {
        if (list)
            list->delete_all_rows();
    });

    db_execute(plan.statement);
    ResultSet rs = db_fetch_result();
    const qint64 n = db_row_count(rs);
    const RowReader reader = plan.make_reader ? plan.make_reader(rs) : RowReader();
    post_to_window(cx.window, [list = cx.list, n] {
        if (list)
            list->reserve_rows(int(std::min<qint64>(n, std::numeric_limits<int>::max())));
    });

    auto batch = std::make_shared<ListRowBatch>(columns);
    QElapsedTimer since_post;
    since_post.start();
    auto post_batch = [&] {
        if (batch->empty())
            return;
        post_to_window(cx.window, [list = cx.list, b = std::move(batch)] {
            if (list)
                list->append_rows(*b);
        });
        batch = std::make_shared<ListRowBatch>(columns);
        since_post.restart();
    };

    for (qint64 i = 1; i <= n; ++i) {
        if (query_test_hooks::before_row)
            query_test_hooks::before_row(i);
        if (state.cancel.load() == 1)
            break;
        if (reader)
            reader(rs, i, *batch);
        db_next_row(rs);
        if (batch->rows() >= batch_rows || ((i & 63) == 0 && since_post.elapsed() >= batch_ms))
            post_batch();
    }
    post_batch();
    db_free_result(rs);
    post_search_end(cx, true);
}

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
    KeyFilter(QObject* parent, EnterKey when, std::function<void(int)> fn)
        : QObject(parent), when_(when), fn_(std::move(fn))
    {
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        const QEvent::Type want = when_ == EnterKey::Down ? QEvent::KeyPress : QEvent::KeyRelease;
        if (e->type() != want)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // A held key repeats as release/press pairs; its key-up counts once, at the end.
        if (when_ == EnterKey::Up && k->isAutoRepeat())
            return false;
        const int code = (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) ? 13 : k->key();
        fn_(code);
        return false;
    }

private:
    EnterKey when_;
    std::function<void(int)> fn_;
};
} // namespace

// ---- QueryFrame -------------------------------------------------------------------------------
QueryFrame::QueryFrame(const QueryWindowState& state, const QueryFrameControls& controls)
    : QObject(controls.window), state_(state), c_(controls)
{
}

void QueryFrame::created(const std::function<void()>& load_news_routine)
{
    QPointer<QObject> alive(this);
    if (load_news_routine)
        load_news_routine(); // may process events while it waits for the connection
    if (!alive)
        return;
    show_first_headline(c_.news_label, state_);
    created_ = true;
    state_.ready.store(1);
}

bool QueryFrame::can_close(const std::function<void()>& wait_routine)
{
    // A window still in its created handler has no search to wait for.
    if (state_.ready.load() != 0 || !created_)
        return true;
    state_.cancel.store(1);
    if (wait_routine)
        wait_routine();
    else
        wait_search_end();
    return true;
}

void QueryFrame::wait_search_end()
{
    if (c_.status_label)
        c_.status_label->setText(query_text::closing_status());
    const QueryWindowState s = state_;
    wait_processing_events([s] { return s.ready.load() == 1; });
}

void QueryFrame::close_event(QCloseEvent* event, const std::function<bool()>& can_close_handler)
{
    if (closing_) {
        event->ignore();
        return;
    }
    closing_ = true;
    QPointer<QObject> alive(this);
    const bool ok = can_close_handler ? can_close_handler() : true;
    if (alive)
        closing_ = false;
    if (ok)
        event->accept();
    else
        event->ignore();
}

void QueryFrame::start_search(SearchPrepare prepare)
{
    state_.ready.store(0);
    ++query_test_hooks::workers_started;
    WorkerContext cx{state_, c_.window, c_.result_list, c_.status_label, std::move(prepare)};
    std::thread([cx = std::move(cx)] { search_worker(cx); }).detach();
}

void QueryFrame::keyword_focus(QLineEdit* box, const QString& placeholder)
{
    if (box && box->text() == placeholder)
        box->setText(QString());
}

void QueryFrame::keyword_blur(QLineEdit* box, const QString& placeholder)
{
    if (box && box->text().isEmpty())
        box->setText(placeholder);
}

void QueryFrame::keyword_key(int key_code, const std::function<void()>& search_click)
{
    if (key_code == 13 && search_click)
        search_click();
}

void QueryFrame::popup_row_menu()
{
    if (!c_.result_list || !c_.row_menu)
        return;
    if (c_.result_list->current_row() == -1)
        return;
    c_.row_menu->popup(QCursor::pos());
}

void QueryFrame::back_to_list()
{
    if (c_.operations_tab)
        c_.operations_tab->setCurrentIndex(0);
}

void QueryFrame::open_chat()
{
    open_window(WindowId::WebChat);
}

void QueryFrame::open_service()
{
    open_window(WindowId::ConsultWait);
    open_window(WindowId::Consult);
}

void QueryFrame::open_maker_site()
{
    ::open_maker_site();
}

void QueryFrame::news_tick()
{
    tick_news(c_.news_label, state_);
}

void QueryFrame::news_label_click()
{
    click_news(state_);
}

QTimer* QueryFrame::make_news_timer(const std::function<void()>& tick)
{
    auto* t = new QTimer(c_.window);
    t->setObjectName(QStringLiteral("时钟1"));
    t->setInterval(5000);
    QObject::connect(t, &QTimer::timeout, t, [tick] {
        if (tick)
            tick();
    });
    t->start();
    return t;
}

void QueryFrame::bind_mouse_down(QWidget* widget, std::function<void()> handler)
{
    if (widget)
        widget->installEventFilter(new MouseDownFilter(widget, std::move(handler)));
}

void QueryFrame::bind_focus(QWidget* widget, std::function<void()> got, std::function<void()> lost)
{
    if (widget)
        widget->installEventFilter(new FocusFilter(widget, std::move(got), std::move(lost)));
}

void QueryFrame::bind_key(QWidget* widget, EnterKey when, std::function<void(int)> handler)
{
    if (widget)
        widget->installEventFilter(new KeyFilter(widget, when, std::move(handler)));
}
