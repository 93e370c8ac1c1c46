#include "query_frame.h"

#include "skin.h"

#include "dialogs.h"
#include "gbk.h"
#include "news.h"
#include "open_url.h"
#include "window_registry.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <memory>

void pass_presses_through(std::initializer_list<QWidget*> labels)
{
    for (QWidget* label : labels)
        if (label)
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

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
    news_ = new NewsTicker(this, state_, c_.news_label, c_.window);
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
    menu_ = ::make_row_menu(c_.window, with_preview, supplier);
    if (menu_.preview)
        connect(menu_.preview, &QAction::triggered, this, [this] { start_preview(); });
    return menu_;
}

void QueryFrame::bind_search(QLineEdit* box, QAbstractButton* button, const QString& placeholder,
                             KeyEdge enter, std::function<void()> search_click)
{
    boxes_.push_back(KeywordBox{box, button, placeholder, search_click});
    bind_keyword_box(boxes_.back(), enter);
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
    news_->load(); // may process events while it waits for the connection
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
        message(query_text::keyword_missing, query_text::hint_title);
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

void QueryFrame::bind_detail_page(QAbstractButton* button, QByteArray column)
{
    const auto open = [this, column = std::move(column)] { open_row_page(column); };
    if (button)
        connect(button, &QAbstractButton::clicked, this, open);
    if (menu_.details)
        connect(menu_.details, &QAction::triggered, this, open);
}

void QueryFrame::message(const QString& text, const QString& title)
{
    const HandlerScope scope(this);
    message_box(text, title);
}

void QueryFrame::bind_header_sort(AfterSort after)
{
    if (c_.result_list)
        connect(c_.result_list, &ListView::header_clicked, this,
                [this, after](int column) { header_click(column, after); });
}

void QueryFrame::header_click(int column, AfterSort after)
{
    if (!ready())
        return;
    sort_list(column, after);
}

void QueryFrame::sort_list(int column, AfterSort after)
{
    ListView* list = c_.result_list;
    if (!list)
        return;
    if (list->row_count() == 0) {
        message(query_text::nothing_to_sort, query_text::sort_hint_title);
        return;
    }
    const ListColumn* definition = sorting_column(columns_, column);
    if (!definition)
        return;
    sort_by_header(list, column, *definition);
    if (after == AfterSort::ProcessEvents) {
        const HandlerScope scope(this);
        QCoreApplication::processEvents();
    }
}

void QueryFrame::popup_row_menu()
{
    ::popup_row_menu(menu_, c_.result_list);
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
