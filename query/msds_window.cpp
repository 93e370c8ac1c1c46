/*
 * Builds a fixed-size window that searches table msds by document name and opens a found
 * document's link. The constructor hands the form's controls to a QueryFrame and binds events to
 * named handlers, many of which just forward to it. A search click checks the box, stores the
 * column in msds_search_field and starts the frame's worker, which calls back msds_search_plan on
 * the window thread for the statement and row reader. Rows carry the record's ID in column 0, from
 * which open_msds_detail_page looks up the link.
 */
#include "msds_window.h"

#include "db.h"
#include "dialogs.h"
#include "gbk.h"
#include "news.h"
#include "open_url.h"

#include "ui_msds_window.h"

#include <QCloseEvent>
#include <QMenu>
#include <QTimer>

#include <charconv>

namespace {
// Converts on first use and keeps the bytes in the caller's static slot, so the returned reference
// stays valid. The search click fills the column name on the window thread before the worker's row
// reader asks for it.
const QByteArray& gbk_text(const char16_t* text, QByteArray& slot)
{
    if (slot.isEmpty())
        slot = unicode_to_gbk(QString::fromUtf16(text));
    return slot;
}
const QByteArray& col_doc_name()
{
    static QByteArray s;
    return gbk_text(u"文档名称", s);
}
const QByteArray& col_link()
{
    static QByteArray s;
    return gbk_text(u"链接", s);
}
const QByteArray& col_id()
{
    static const QByteArray s = QByteArrayLiteral("ID");
    return s;
}
} // namespace

void load_msds_news()
{
    msds_news = load_news();
}

MsdsQueryWindow::MsdsQueryWindow(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MsdsQueryWindow>())
{
    ui->setupUi(this);
    setFixedSize(800, 574);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    setPalette(pal);
    setAutoFillBackground(true);
    set_song_font(ui->高级选择夹1, 12);
    set_song_font(ui->高级选择夹_试剂操作, 12);
    set_song_font(ui->编辑框_文档名称, 12);
    set_song_font(ui->超级列表框_MSDS显示, 12);

    ListView* list = ui->超级列表框_MSDS显示;
    list->add_column(unicode_to_gbk(QStringLiteral("编号")), 0);
    list->add_column(unicode_to_gbk(QStringLiteral("文档名称↑")), 710);
    list->set_images({QPixmap(QStringLiteral(":/images/msds_icon.gif"))});

    // The row menu "试剂操作": never in a menu bar, popped up on a row.
    row_menu_ = new QMenu(QStringLiteral("试剂操作"), this);
    menu_details_ = row_menu_->addAction(QStringLiteral("详细信息"));
    menu_supplier_ = row_menu_->addAction(QStringLiteral("跳转到阿拉丁"));
    menu_supplier_->setVisible(false); // hidden in every mode in this window

    QueryFrameControls c;
    c.window = this;
    c.operations_tab = ui->高级选择夹_试剂操作;
    c.result_list = list;
    c.status_label = ui->标签7;
    c.news_label = ui->标签6;
    c.row_menu = row_menu_;
    // Built after the form and the row menu because their pointers are copied in here. The frame
    // is a QObject child of the window, which deletes it.
    frame_ = new QueryFrame(msds_state, c);

    // ---- events ----
    connect(list, &ListView::row_right_clicked, this, [this] { on_msds_list_rclick(); });
    connect(list, &ListView::double_clicked, this, [this] { on_msds_list_dblclick(); });
    connect(ui->按钮1, &QPushButton::clicked, this, [this] { on_msds_btn_chat_click(); });
    connect(ui->按钮3, &QPushButton::clicked, this, [this] { on_msds_btn_service_click(); });
    connect(ui->按钮2, &QPushButton::clicked, this, [this] { on_msds_btn_back_click(); });
    connect(ui->按钮_名称查找, &QPushButton::clicked, this, [this] { on_msds_btn_name_search_click(); });
    connect(ui->按钮_查看信息, &QPushButton::clicked, this, [this] { on_msds_btn_view_detail_click(); });
    connect(menu_details_, &QAction::triggered, this, [this] { on_msds_menu_details_select(); });
    QueryFrame::bind_mouse_down(ui->图片框1, [this] { on_msds_logo_mousedown(); });
    QueryFrame::bind_mouse_down(ui->标签6, [this] { on_msds_news_label_mousedown(); });
    QueryFrame::bind_focus(
        ui->编辑框_文档名称, [this] { on_msds_edit_doc_name_focus(); },
        [this] { on_msds_edit_doc_name_blur(); });
    QueryFrame::bind_key(ui->编辑框_文档名称, EnterKey::Down,
                         [this](int key) { on_msds_edit_doc_name_keydown(key); });
    // The timer runs from here on, so a tick can come while on_msds_created is still loading news;
    // tick_news copes with an empty list.
    news_timer_ = frame_->make_news_timer([this] { on_msds_news_timer_tick(); });

    // The keyword box keeps its placeholder until the user clicks in.
    list->setFocus(Qt::OtherFocusReason);

    // Comes last: it sets ready to 1, and may process events that reach the handlers bound above.
    on_msds_created();
}

// Defined here, where the form class is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
MsdsQueryWindow::~MsdsQueryWindow() = default;

void MsdsQueryWindow::on_msds_created()
{
    frame_->created(&load_msds_news);
}

bool MsdsQueryWindow::on_msds_can_close()
{
    return frame_->can_close([this] { wait_msds_search_end(); });
}

void MsdsQueryWindow::wait_msds_search_end()
{
    frame_->wait_search_end();
}

// The frame guards against re-entry, then calls back through on_msds_can_close to
// wait_msds_search_end, which holds the close until a running search has ended.
void MsdsQueryWindow::closeEvent(QCloseEvent* event)
{
    frame_->close_event(event, [this] { return on_msds_can_close(); });
}

void MsdsQueryWindow::on_msds_list_rclick()
{
    frame_->popup_row_menu();
}

void MsdsQueryWindow::on_msds_btn_chat_click()
{
    QueryFrame::open_chat();
}

void MsdsQueryWindow::on_msds_btn_service_click()
{
    QueryFrame::open_service();
}

void MsdsQueryWindow::on_msds_btn_back_click()
{
    frame_->back_to_list();
}

void MsdsQueryWindow::on_msds_logo_mousedown()
{
    QueryFrame::open_maker_site();
}

void MsdsQueryWindow::on_msds_news_timer_tick()
{
    frame_->news_tick();
}

void MsdsQueryWindow::on_msds_news_label_mousedown()
{
    frame_->news_label_click();
}

void MsdsQueryWindow::on_msds_edit_doc_name_focus()
{
    QueryFrame::keyword_focus(ui->编辑框_文档名称, query_text::keyword_placeholder());
}

void MsdsQueryWindow::on_msds_edit_doc_name_blur()
{
    QueryFrame::keyword_blur(ui->编辑框_文档名称, query_text::keyword_placeholder());
}

void MsdsQueryWindow::on_msds_edit_doc_name_keydown(int key_code)
{
    QueryFrame::keyword_key(key_code, [this] { on_msds_btn_name_search_click(); });
}

void MsdsQueryWindow::on_msds_btn_name_search_click()
{
    // The list comes to the front also while a search runs.
    if (ui->高级选择夹_试剂操作->currentIndex() == 1)
        ui->高级选择夹_试剂操作->setCurrentIndex(0);
    // Ready is 0 during creation and while a search runs, so a second click does not start another
    // worker beside the first.
    if (msds_ready.load() == 0)
        return;
    // A box of spaces alone passes this test and is caught later as a blank plan.
    const QString text = ui->编辑框_文档名称->text();
    if (text.isEmpty() || text == query_text::keyword_placeholder()) {
        message_box(query_text::keyword_missing(), query_text::hint_title());
        return;
    }
    msds_search_field = col_doc_name();
    start_msds_search();
}

void MsdsQueryWindow::start_msds_search()
{
    // The plan is asked for later, from the worker; if the window is gone by then, a default plan,
    // which is blank, ends the search.
    QPointer<MsdsQueryWindow> self(this);
    frame_->start_search([self] { return self ? self->msds_search_plan() : SearchPlan{}; });
}

SearchPlan MsdsQueryWindow::msds_search_plan()
{
    SearchPlan plan;
    // Read again at this moment, so an edit made since the click counts. Trimming serves the blank
    // test alone; the untrimmed text goes into the statement.
    const QString keyword = ui->编辑框_文档名称->text();
    if (trim_blanks(keyword).isEmpty())
        return plan;
    // From here on the worker clears the list before it runs the statement; a blank plan keeps the
    // old rows.
    plan.blank = false;
    // The column comes from the program's own list; anything else finds nothing.
    if (msds_search_field != col_doc_name())
        return plan;
    plan.statement = QByteArrayLiteral("select * from msds where ") + col_doc_name() +
                     QByteArrayLiteral(" like ") + db_like_contains(unicode_to_gbk(keyword)) +
                     QByteArrayLiteral(" order by ") + col_doc_name();
    // Runs on the worker, so it captures nothing of the window; the columns are looked up once per
    // result and copied into the per-row reader.
    plan.make_reader = [](const ResultSet& rs) -> RowReader {
        const DbColumn id = db_column(rs, col_id());
        const DbColumn name = db_column(rs, col_doc_name());
        return [id, name](const ResultSet& r, qint64, ListRowBatch& batch) {
            char digits[16];
            // to_chars writes no end mark, so the length comes from the returned pointer: ID 1234
            // gives a view of 4 characters.
            const auto end = std::to_chars(digits, digits + sizeof digits, db_read_int(r, id)).ptr;
            batch.add_row(std::string_view(digits, size_t(end - digits)));
            batch.set_image(1, 0);
            batch.set_text(1, db_read_view(r, name));
        };
    };
    return plan;
}

void MsdsQueryWindow::on_msds_btn_view_detail_click()
{
    open_msds_detail_page();
}

void MsdsQueryWindow::on_msds_menu_details_select()
{
    open_msds_detail_page();
}

void MsdsQueryWindow::on_msds_list_dblclick()
{
    if (ui->超级列表框_MSDS显示->current_row() != -1)
        open_msds_detail_page();
}

void MsdsQueryWindow::open_msds_detail_page()
{
    const ListView* list = ui->超级列表框_MSDS显示;
    const int row = list->current_row();
    if (row == -1)
        return;
    const QByteArray id = list->cell_text(row, 0);
    // Looks the record up again by ID, as the list has no column for the link. Both ways out below
    // free the result.
    db_execute(QByteArrayLiteral("select * from msds where ID = ") + db_quote(id));
    ResultSet rs = db_fetch_result();
    if (db_row_count(rs) == 0) {
        db_free_result(rs);
        return;
    }
    const QByteArray link = db_read_text(rs, col_link());
    db_free_result(rs);
    open_url_in_ie(link);
}
