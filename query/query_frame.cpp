#include "query_frame.h"

#include "skin.h"

#include "dialogs.h"
#include "gbk.h"
#include "list_sort_view.h"
#include "news.h"
#include "open_url.h"
#include "service_mode.h"
#include "window_registry.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

#include <memory>

// ---- QueryFrame -------------------------------------------------------------------------------
QueryFrame::HandlerScope::HandlerScope(QueryFrame* frame) : frame_(frame)
{
    ++frame_->handlers_;
}

QueryFrame::HandlerScope::~HandlerScope()
{
    if (--frame_->handlers_ == 0 && frame_->delete_when_idle_) {
        frame_->delete_when_idle_ = false;
        frame_->c_.window->deleteLater();
    }
}

QueryFrame::QueryFrame(QueryWindowState& state, const QueryFrameControls& controls, RowTable table,
                       TabSwitch tab_switch)
    : QObject(controls.window), state_(state), c_(controls),
      search_(state, controls.window, controls.result_list, controls.status_label), table_(std::move(table)),
      tab_switch_(tab_switch)
{
    if (c_.window)
        c_.window->installEventFilter(this);
    if (c_.result_list)
        connect(c_.result_list, &ListView::row_right_clicked, this, [this] { popup_row_menu(); });
    if (c_.chat_button)
        connect(c_.chat_button, &QAbstractButton::clicked, this, [] { open_chat(); });
    if (c_.service_button)
        connect(c_.service_button, &QAbstractButton::clicked, this, [] { open_service(); });
    if (c_.back_button)
        connect(c_.back_button, &QAbstractButton::clicked, this, [this] { back_to_list(); });
    bind_mouse_down(c_.banner, [] { open_maker_site(); });
    bind_mouse_down(c_.news_label, [this] { news_label_click(); });

    news_timer_ = new QTimer(c_.window);
    news_timer_->setObjectName(QStringLiteral("时钟1"));
    news_timer_->setInterval(5000);
    connect(news_timer_, &QTimer::timeout, this, [this] { news_tick(); });
    news_timer_->start();
}

QueryFrame::~QueryFrame() = default;

void QueryFrame::set_look(QSize size, std::initializer_list<std::pair<QWidget*, int>> song_fonts)
{
    QWidget* w = c_.window;
    w->setFixedSize(size);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    for (const auto& [widget, pixels] : song_fonts)
        set_song_font(widget, pixels);
}

void QueryFrame::set_columns(std::vector<ListColumn> columns)
{
    columns_ = std::move(columns);
    for (const ListColumn& c : columns_)
        c_.result_list->add_column(unicode_to_gbk(c.title), c.width);
}

const RowMenu& QueryFrame::make_row_menu(bool with_preview, SupplierItem supplier)
{
    menu_.menu = new QMenu(QStringLiteral("试剂操作"), c_.window);
    if (with_preview)
        menu_.preview = menu_.menu->addAction(QStringLiteral("预览信息"));
    menu_.details = menu_.menu->addAction(QStringLiteral("详细信息"));
    if (supplier != SupplierItem::None) {
        QAction* item = menu_.menu->addAction(QStringLiteral("跳转到阿拉丁"));
        menu_.supplier = item;
        item->setVisible(false);
        if (supplier == SupplierItem::FollowsServiceMode)
            follow_service_mode(item, [item](bool on) { item->setVisible(on); });
    }
    return menu_;
}

void QueryFrame::bind_search(QLineEdit* box, QAbstractButton* button, const QString& placeholder,
                             KeyEdge enter, std::function<void()> search_click)
{
    boxes_.push_back(KeywordBox{box, button, placeholder, search_click});
    bind_focus(
        box, [box, placeholder] { keyword_focus(box, placeholder); },
        [box, placeholder] { keyword_blur(box, placeholder); });
    bind_key(box, enter, [search_click](int key) { keyword_key(key, search_click); });
    if (button)
        connect(button, &QAbstractButton::clicked, this, [search_click] {
            if (search_click)
                search_click();
        });
}

void QueryFrame::set_preview(PreviewPage page)
{
    preview_ = new PreviewController(this, c_.operations_tab, c_.result_list, table_, std::move(page));
}

void QueryFrame::created()
{
    const HandlerScope scope(this);
    // The keyword boxes keep their placeholders until the user clicks in.
    if (c_.result_list)
        c_.result_list->setFocus(Qt::OtherFocusReason);
    state_.news = load_news(); // may process events while it waits for the connection
    show_first_headline(c_.news_label, state_);
    created_ = true;
    state_.ready.store(1);
}

bool QueryFrame::can_close()
{
    // A window still in its created handler has no search to wait for.
    if (state_.ready.load() != 0 || !created_)
        return true;
    search_.cancel_and_wait();
    return true;
}

bool QueryFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == c_.window) {
        if (event->type() == QEvent::Close) {
            close_event(static_cast<QCloseEvent*>(event));
            return true;
        }
        if (event->type() == QEvent::Show && delete_when_idle_) {
            // Opened again before the waiting handler ended: the window stays.
            delete_when_idle_ = false;
            c_.window->setAttribute(Qt::WA_DeleteOnClose, true);
        }
    }
    return QObject::eventFilter(watched, event);
}

void QueryFrame::close_event(QCloseEvent* event)
{
    // A second close request during the wait is dropped.
    if (closing_) {
        event->ignore();
        return;
    }
    closing_ = true;
    const bool ok = can_close();
    closing_ = false;
    if (!ok) {
        event->ignore();
        return;
    }
    // A handler of this window is still waiting below us: the window closes now, and is deleted
    // once that handler has returned.
    if (handlers_ > 0 && c_.window->testAttribute(Qt::WA_DeleteOnClose)) {
        c_.window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete_when_idle_ = true;
    }
    event->accept();
}

void QueryFrame::search_button(QLineEdit* box, std::optional<QByteArray> field, SearchPrepare prepare)
{
    auto switch_to_list = [this] {
        if (c_.operations_tab && c_.operations_tab->currentIndex() == 1)
            c_.operations_tab->setCurrentIndex(0);
    };
    if (tab_switch_ == TabSwitch::BeforeReadyTest)
        switch_to_list();
    if (!ready())
        return;
    if (tab_switch_ == TabSwitch::AfterReadyTest)
        switch_to_list();
    QString placeholder;
    for (const KeywordBox& k : boxes_)
        if (k.box == box)
            placeholder = k.placeholder;
    const QString text = box ? box->text() : QString();
    if (text.isEmpty() || text == placeholder) {
        message(query_text::keyword_missing(), query_text::hint_title());
        return;
    }
    if (field)
        state_.search_field = std::move(*field);
    start_search(std::move(prepare));
}

void QueryFrame::start_search_when_ready(SearchPrepare prepare)
{
    if (ready())
        start_search(std::move(prepare));
}

void QueryFrame::start_search(SearchPrepare prepare)
{
    search_.start(std::move(prepare));
}

int QueryFrame::current_row() const
{
    return c_.result_list ? c_.result_list->current_row() : -1;
}

void QueryFrame::start_preview()
{
    if (preview_)
        preview_->start();
}

void QueryFrame::open_row_page(const QByteArray& column)
{
    const HandlerScope scope(this);
    const int row = current_row();
    if (row == -1)
        return;
    const QByteArray key = c_.result_list->cell_text(row, 0);
    const std::optional<QByteArray> address = lookup_row_text(table_, key, column); // processes events
    if (address)
        open_url_in_ie(*address);
}

void QueryFrame::message(const QString& text, const QString& title)
{
    const HandlerScope scope(this);
    message_box(text, title);
}

void QueryFrame::bind_header_click(std::function<void(int column)> click)
{
    if (c_.result_list)
        connect(c_.result_list, &ListView::header_clicked, this, [click = std::move(click)](int column) {
            if (click)
                click(column);
        });
}

void QueryFrame::header_click(int column, const std::function<void(int column)>& sort)
{
    if (!ready() || !sort)
        return;
    sort(column);
}

void QueryFrame::sort_list(int column, AfterSort after)
{
    ListView* list = c_.result_list;
    if (!list)
        return;
    if (list->row_count() == 0) {
        message(query_text::nothing_to_sort(), query_text::sort_hint_title());
        return;
    }
    if (column <= 1 || size_t(column) >= columns_.size() || !columns_[size_t(column)].sort_key)
        return;
    const SortKeyKind kind = *columns_[size_t(column)].sort_key;

    // The arrow: the bare name's bytes of the title as it stands, then the other arrow.
    QString bare = columns_[size_t(column)].title;
    if (bare.endsWith(u'↑') || bare.endsWith(u'↓'))
        bare.chop(1);
    const qsizetype b = unicode_to_gbk(bare).size();
    const QByteArray up = unicode_to_gbk(QStringLiteral("↑")), down = unicode_to_gbk(QStringLiteral("↓"));
    const QByteArray title = list->column_title(column);
    const QByteArray name = title.left(b);
    const bool was_up = title == name + up;
    list->set_column_title(column, name + (was_up ? down : up));

    // The same arrow means opposite directions for text keys and for the others (numbers).
    const bool ascending = kind == SortKeyKind::Text ? was_up : !was_up;
    sort_list_view(list, column, {}, kind, true, ascending);
    if (after == AfterSort::ProcessEvents) {
        const HandlerScope scope(this);
        QCoreApplication::processEvents();
    }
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
    if (!c_.result_list || !menu_.menu)
        return;
    if (c_.result_list->current_row() == -1)
        return;
    menu_.menu->popup(QCursor::pos());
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
