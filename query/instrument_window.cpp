/*
 * Runs the instrument query window. Searches go through the shared QueryFrame:
 * start_instrument_search gives it a callback that reads the keyword, the search kind and the
 * conditions and returns the statement with a row reader. A preview runs on a detached thread,
 * which returns to the window thread for every widget access and is dropped once a newer preview
 * has started or the window is gone. Column 0 of the result list holds the product number, by
 * which the preview and the detail page look the product up again.
 */
#include "instrument_window.h"

#include "db.h"
#include "dialogs.h"
#include "gbk.h"
#include "news.h"
#include "open_url.h"
#include "web_request.h"
#include "window_thread.h"

#include "ui_instrument_window.h"

#include <QCloseEvent>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <charconv>
#include <thread>

namespace instrument_test_hooks {
// Started is counted when a preview is launched, finished after its last step on the window
// thread. Superseded previews count as finished too, so equal numbers mean that none is still
// under way.
std::atomic<int> previews_started{0};
std::atomic<int> previews_finished{0};
} // namespace instrument_test_hooks

namespace {
QByteArray gbk(const char16_t* text)
{
    return unicode_to_gbk(QString::fromUtf16(text));
}
// The columns of yiqi that this window reads, as GBK names.
struct InstrumentColumns
{
    QByteArray number = gbk(u"产品编号");
    QByteArray name = gbk(u"产品名称");
    QByteArray model = gbk(u"产品型号");
    QByteArray maker = gbk(u"产家名称");
    QByteArray size = gbk(u"产品规格");
    QByteArray params = gbk(u"产品参数");
    QByteArray price = gbk(u"产品价格");
    QByteArray page = gbk(u"产品网址");
    QByteArray picture = gbk(u"产品图片");
};
const InstrumentColumns& columns()
{
    // Built on first use, which may happen on the window thread or on a preview worker; C++ makes
    // this initialisation thread-safe. The object is constant afterwards, so both may read it
    // without a lock.
    static const InstrumentColumns c;
    return c;
}

// "select * from yiqi where 产品编号 = '<key>'"
QByteArray lookup_statement(const QByteArray& key)
{
    // The key comes from a list cell, so it enters the statement as a quoted literal, while the
    // column name comes from the fixed set above.
    return QByteArrayLiteral("select * from yiqi where ") + columns().number + QByteArrayLiteral(" = ") +
           db_quote(key);
}

// The single-row lookup of one column of the product `key`; empty when no row matches.
QByteArray lookup_column(const QByteArray& key, const QByteArray& column)
{
    // db_fetch_result takes no statement, so it has to follow its own db_execute directly.
    db_execute(lookup_statement(key));
    ResultSet rs = db_fetch_result();
    // Stays empty when no row matches, which the caller treats like a product without a picture
    // address.
    QByteArray value;
    if (db_row_count(rs) > 0)
        value = db_read_text(rs, column);
    db_free_result(rs);
    return value;
}

std::string_view decimal(qint64 value, char (&digits)[24])
{
    // The longest qint64, -9223372036854775808, takes 20 characters, so 24 are enough and the
    // error code needs no check. The view returned points into the caller's buffer and is valid
    // only until that is written again or goes out of scope.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string_view(digits, size_t(end - digits));
}

QString condition_missing()
{
    return QStringLiteral("请输入条件内容！");
}
QString condition_title()
{
    return QStringLiteral("温馨提示！");
}
QString advanced_missing()
{
    return QStringLiteral("很抱歉！此版本暂未支持该功能！");
}
} // namespace

void load_instrument_news()
{
    instrument_news = load_news();
}

// ---- the preview worker -----------------------------------------------------------------------
struct InstrumentPreview
{
    // Tested on the window thread only. Elsewhere the window could be deleted between the test and
    // the use.
    QPointer<InstrumentQueryWindow> window;
    // The value of preview_generation_ when this preview was started. If preview 1 is still
    // loading when the user starts preview 2, the window holds 2, current() is false for 1, and
    // its late picture is discarded.
    int generation = 0;

    // On the window thread: true while the window is open and this is its latest preview.
    bool current() const { return window && window->preview_generation_ == generation; }

    // instrument_preview_worker, on a thread of its own.
    void run() const
    {
        // Steps 1 to 3: the operations tab, the picture box, the six fields and the loading label.
        QByteArray key;
        // Tells a missing row or an outdated preview from a row whose number is empty. While it is
        // false neither the database nor the network is asked.
        bool have_row = false;
        // The call blocks until the function has run, so capturing the locals key and have_row by
        // reference is sound, and the worker reads them only after they have been written.
        run_on_window_thread([&] {
            if (!current())
                return;
            Ui::InstrumentQueryWindow* ui = window->form();
            ui->高级选择夹_仪器操作->setCurrentIndex(1);
            ui->图片框_图片预览->clear();
            const ListView* list = ui->超级列表框1;
            const int row = list->current_row();
            // The order must follow list columns 2 to 7, because the loop below pairs the boxes
            // with them by position.
            QLineEdit* boxes[] = {ui->编辑框_产品名称, ui->编辑框_产品型号, ui->编辑框_产家名称,
                                  ui->编辑框_产品规格, ui->编辑框_产品参数, ui->编辑框_产品价格};
            // Columns 0 and 1 hold the product number and the running number, so i = 0 reads the
            // product name from column 2 and i = 5 the price from column 7. Without a current row
            // the boxes are emptied.
            for (int i = 0; i < 6; ++i)
                boxes[i]->setText(row == -1 ? QString() : gbk_to_unicode(list->cell_view(row, i + 2)));
            ui->标签8->show();
            if (row != -1) {
                key = list->cell_text(row, 0);
                have_row = true;
            }
        });

        // Step 4: the picture's address; the result is freed before the network is asked.
        const QByteArray address = have_row ? lookup_column(key, columns().picture) : QByteArray();

        // Step 5: the picture, decoded and fitted here so that the window thread only shows it.
        QImage picture;
        // QImage may be used off the window thread, QPixmap is made from it later on the window
        // thread. An empty address, a failed request or undecodable data leaves the picture null.
        if (!address.isEmpty()) {
            const QByteArray body = web_request(address);
            // The aspect ratio is kept: an 800 x 600 picture is limited by the height and becomes
            // 277 x 208, not 295 x 208.
            if (!body.isEmpty() && picture.loadFromData(body) && !picture.isNull())
                picture = picture.scaled(QSize(295, 208), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }

        // Steps 5 and 6 on the window: the picture, then the loading label hidden.
        const InstrumentPreview self = *this;
        // The call may run after run() has returned and the worker has ended, so it carries its
        // own copies of the preview and the picture instead of using this.
        post_to_window_thread([self, picture] {
            // An outdated preview must not hide the loading label either, since that now belongs
            // to the newer one.
            if (!self.current())
                return;
            Ui::InstrumentQueryWindow* ui = self.window->form();
            // A null picture leaves the box empty, as the first step cleared it, but the loading
            // label still goes away.
            if (!picture.isNull())
                ui->图片框_图片预览->setPixmap(QPixmap::fromImage(picture));
            ui->标签8->hide();
        });
        // Posted after the picture call from the same thread, so it runs after it. It stands apart
        // so that it counts even when the call above returned early.
        post_to_window_thread([] { ++instrument_test_hooks::previews_finished; });
    }
};

// ---- the window -------------------------------------------------------------------------------
InstrumentQueryWindow::InstrumentQueryWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::InstrumentQueryWindow>())
{
    // Creates the widgets, so it has to come before any other use of ui.
    ui->setupUi(this);
    setFixedSize(800, 600);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    setPalette(pal);
    setAutoFillBackground(true);
    set_song_font(ui->高级选择夹1, 12);
    set_song_font(ui->高级选择夹_仪器操作, 12);
    set_song_font(ui->组合框_仪器查找, 14);
    set_song_font(ui->编辑框_仪器关键词输入框, 12);
    set_song_font(ui->超级列表框1, 14);
    for (QLineEdit* box : {ui->编辑框_产品名称, ui->编辑框_产品型号, ui->编辑框_产家名称, ui->编辑框_产品规格,
                           ui->编辑框_产品参数, ui->编辑框_产品价格})
        set_song_font(box, 12);
    // Mouse clicks pass through these two labels to the widgets beneath them.
    ui->透明标签1->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->标签8->setAttribute(Qt::WA_TransparentForMouseEvents);

    ListView* list = ui->超级列表框1;
    // The positions are a contract with the row reader in instrument_search_plan, which fills
    // columns 0 to 7 in this order, and with the preview, which reads columns 2 to 7. Column 0 has
    // width 0: it carries the product number as the lookup key without showing it.
    const std::pair<const char16_t*, int> columns[] = {
        {u"产品编号", 0},    {u"ID", 50},         {u"产品名称↑", 170}, {u"产品型号↑", 100},
        {u"产家名称↑", 150}, {u"产品规格↑", 120}, {u"产品参数↑", 100}, {u"产品价格↑", 110},
    };
    for (const auto& [title, width] : columns)
        list->add_column(gbk(title), width);

    // The row menu "试剂操作": never in a menu bar, popped up on a row.
    row_menu_ = new QMenu(QStringLiteral("试剂操作"), this);
    menu_preview_ = row_menu_->addAction(QStringLiteral("预览信息"));
    menu_details_ = row_menu_->addAction(QStringLiteral("详细信息"));
    menu_supplier_ = row_menu_->addAction(QStringLiteral("跳转到阿拉丁"));
    menu_supplier_->setVisible(false); // shown in customer-service mode only

    // The frame gets pointers to widgets of this window, so the form and the row menu must exist
    // before it is made.
    QueryFrameControls c;
    c.window = this;
    c.operations_tab = ui->高级选择夹_仪器操作;
    c.result_list = list;
    c.status_label = ui->标签9;
    c.news_label = ui->标签1;
    c.row_menu = row_menu_;
    frame_ = new QueryFrame(instrument_state, c);

    // ---- events ----
    connect(list, &ListView::row_right_clicked, this, [this] { on_instrument_list_rclick(); });
    connect(list, &ListView::double_clicked, this, [this] { on_instrument_list_dblclick(); });
    connect(ui->按钮1, &QPushButton::clicked, this, [this] { on_instrument_btn_chat_click(); });
    connect(ui->按钮3, &QPushButton::clicked, this, [this] { on_instrument_btn_service_click(); });
    connect(ui->按钮2, &QPushButton::clicked, this, [this] { on_instrument_btn_back_click(); });
    connect(ui->按钮_仪器查找, &QPushButton::clicked, this, [this] { on_instrument_btn_search_click(); });
    // activated is emitted for a choice by the user, not for changes made in code, so refilling
    // the operator box triggers no handler.
    connect(ui->组合框_仪器查找, &QComboBox::activated, this,
            [this] { on_instrument_combo_search_mode_select(); });
    connect(ui->组合框_条件名, &QComboBox::activated, this,
            [this] { on_instrument_combo_cond_name_select(); });
    connect(ui->组合框_条件计算符, &DropDownComboBox::about_to_drop_down, this,
            [this] { on_instrument_combo_cond_op_dropdown(); });
    connect(ui->组合框_条件计算符, &QComboBox::activated, this,
            [this] { on_instrument_combo_cond_op_select(); });
    connect(ui->按钮_添加条件, &QPushButton::clicked, this, [this] { on_instrument_btn_add_cond_click(); });
    connect(ui->列表框1, &QListWidget::itemDoubleClicked, this,
            [this] { on_instrument_cond_list_dblclick(); });
    // clicked, not toggled: the handler unchecks the box itself, and setChecked emits toggled but
    // not clicked, so the message appears once per click.
    connect(ui->选择框2, &QCheckBox::clicked, this, [this] { on_instrument_check_advanced_click(); });
    connect(ui->按钮_查看详细, &QPushButton::clicked, this,
            [this] { on_instrument_btn_view_detail_click(); });
    connect(menu_preview_, &QAction::triggered, this, [this] { on_instrument_menu_preview_select(); });
    connect(menu_details_, &QAction::triggered, this, [this] { on_instrument_menu_details_select(); });
    connect(menu_supplier_, &QAction::triggered, this, [this] { on_instrument_menu_supplier_select(); });
    QueryFrame::bind_mouse_down(ui->图片框1, [this] { on_instrument_logo_mousedown(); });
    QueryFrame::bind_mouse_down(ui->标签1, [this] { on_instrument_news_label_mousedown(); });
    QueryFrame::bind_focus(
        ui->编辑框_仪器关键词输入框, [this] { on_instrument_edit_keyword_focus(); },
        [this] { on_instrument_edit_keyword_blur(); });
    QueryFrame::bind_key(ui->编辑框_仪器关键词输入框, EnterKey::Up,
                         [this](int key) { on_instrument_edit_keyword_keyup(key); });
    QueryFrame::bind_focus(ui->编辑框_条件内容, [this] { on_instrument_edit_cond_value_focus(); }, {});
    QueryFrame::bind_key(ui->编辑框_条件内容, EnterKey::Up,
                         [this](int) { on_instrument_edit_cond_value_keyup(); });
    news_timer_ = frame_->make_news_timer([this] { on_instrument_news_timer_tick(); });

    // The keyword box keeps its placeholder until the user clicks in.
    list->setFocus(Qt::OtherFocusReason);

    // Comes last because it works through frame_, which needs the widgets, the menu and the
    // connections set up above.
    on_instrument_created();
}

// Defined here because deleting the form needs its complete type, which the generated ui header
// included above provides.
InstrumentQueryWindow::~InstrumentQueryWindow() = default;

void InstrumentQueryWindow::on_instrument_created()
{
    frame_->created(&load_instrument_news);
}

bool InstrumentQueryWindow::on_instrument_can_close()
{
    // The frame receives the wait as a callback, so it decides whether and when the window waits
    // for a running search.
    return frame_->can_close([this] { wait_instrument_search_end(); });
}

void InstrumentQueryWindow::wait_instrument_search_end()
{
    frame_->wait_search_end();
}

void InstrumentQueryWindow::closeEvent(QCloseEvent* event)
{
    frame_->close_event(event, [this] { return on_instrument_can_close(); });
}

void InstrumentQueryWindow::on_instrument_list_rclick()
{
    frame_->popup_row_menu();
}

void InstrumentQueryWindow::on_instrument_btn_chat_click()
{
    QueryFrame::open_chat();
}

void InstrumentQueryWindow::on_instrument_btn_service_click()
{
    QueryFrame::open_service();
}

void InstrumentQueryWindow::on_instrument_btn_back_click()
{
    frame_->back_to_list();
}

void InstrumentQueryWindow::on_instrument_logo_mousedown()
{
    QueryFrame::open_maker_site();
}

void InstrumentQueryWindow::on_instrument_news_timer_tick()
{
    frame_->news_tick();
}

void InstrumentQueryWindow::on_instrument_news_label_mousedown()
{
    frame_->news_label_click();
}

void InstrumentQueryWindow::on_instrument_edit_keyword_focus()
{
    QueryFrame::keyword_focus(ui->编辑框_仪器关键词输入框, query_text::instrument_placeholder());
}

void InstrumentQueryWindow::on_instrument_edit_keyword_blur()
{
    QueryFrame::keyword_blur(ui->编辑框_仪器关键词输入框, query_text::instrument_placeholder());
}

void InstrumentQueryWindow::on_instrument_edit_keyword_keyup(int key_code)
{
    QueryFrame::keyword_key(key_code, [this] { on_instrument_btn_search_click(); });
}

void InstrumentQueryWindow::on_instrument_btn_search_click()
{
    // Stops at 0 only, while start_instrument_search demands exactly 1. With any other value the
    // tab and the keyword are still handled here, but no search starts.
    if (instrument_ready.load() == 0)
        return;
    // Leaves the operations tab, which a preview opens, and returns to the first page before the
    // keyword is checked.
    if (ui->高级选择夹_仪器操作->currentIndex() == 1)
        ui->高级选择夹_仪器操作->setCurrentIndex(0);
    const QString text = ui->编辑框_仪器关键词输入框->text();
    // The placeholder is real text in the box, so it has to be compared explicitly and counts as
    // no keyword.
    if (text.isEmpty() || text == query_text::instrument_placeholder()) {
        message_box(query_text::keyword_missing(), query_text::hint_title());
        return;
    }
    start_instrument_search();
}

void InstrumentQueryWindow::start_instrument_search()
{
    // The button, a change of the search kind and every change of the conditions come through
    // here, so this one test covers them all.
    if (instrument_ready.load() != 1)
        return;
    // The frame calls the function later, when the window may be gone. The guarded pointer then
    // yields a default SearchPlan instead of touching a deleted window.
    QPointer<InstrumentQueryWindow> self(this);
    frame_->start_search([self] { return self ? self->instrument_search_plan() : SearchPlan{}; });
}

SearchPlan InstrumentQueryWindow::instrument_search_plan()
{
    SearchPlan plan;
    const QString keyword = ui->编辑框_仪器关键词输入框->text();
    // Trimming serves this test alone; a keyword such as " ab " goes into the statement with its
    // blanks.
    if (trim_blanks(keyword).isEmpty())
        return plan;
    plan.blank = false;
    // Read in one step on the window thread: the conditions as they stand at this moment.
    const QByteArray column = instrument_search_column(ui->组合框_仪器查找->currentText());
    // An unlisted search kind gives an empty column and so an empty statement.
    plan.statement = instrument_search_statement(column, keyword, custom_conditions_);
    // Works in two stages: the outer function resolves the columns once per result, the inner one
    // is called with a row index and uses them. Neither captures the window, so reading rows does
    // not depend on its staying open.
    plan.make_reader = [](const ResultSet& rs) -> RowReader {
        const DbColumn number = db_column(rs, columns().number);
        const DbColumn texts[] = {db_column(rs, columns().name), db_column(rs, columns().model),
                                  db_column(rs, columns().maker), db_column(rs, columns().size),
                                  db_column(rs, columns().params)};
        const DbColumn price = db_column(rs, columns().price);
        return [number, texts, price](const ResultSet& r, qint64 i, ListRowBatch& batch) {
            char digits[24];
            batch.add_row(decimal(db_read_int(r, number), digits));
            // Column 1 shows the row index as a running number; it is not read from the database.
            batch.set_text(1, decimal(i, digits));
            // k = 0 fills column 2 with the product name and k = 4 fills column 6 with the
            // parameters, so texts must keep the order of the list's columns.
            for (int k = 0; k < 5; ++k)
                batch.set_text(2 + k, db_read_view(r, texts[k]));
            batch.set_text(7, decimal(db_read_int(r, price), digits));
        };
    };
    return plan;
}

void InstrumentQueryWindow::on_instrument_combo_search_mode_select()
{
    // Nothing has been typed yet, so changing the search kind stays silent instead of asking for a
    // keyword as the button does. An empty box goes on, and its plan comes back unchanged from the
    // default.
    if (ui->编辑框_仪器关键词输入框->text() == query_text::instrument_placeholder())
        return;
    start_instrument_search();
}

void InstrumentQueryWindow::on_instrument_combo_cond_name_select()
{
    refresh_condition_operators();
}

void InstrumentQueryWindow::on_instrument_combo_cond_op_dropdown()
{
    refresh_condition_operators();
}

void InstrumentQueryWindow::on_instrument_combo_cond_op_select() {}

void InstrumentQueryWindow::on_instrument_edit_cond_value_focus() {}

void InstrumentQueryWindow::on_instrument_edit_cond_value_keyup() {}

void InstrumentQueryWindow::refresh_condition_operators()
{
    const std::optional<ConditionField> field = field_from_item(ui->组合框_条件名->currentText());
    // A text outside the field list leaves the operators and the validator as they are.
    if (!field)
        return;
    QComboBox* ops = ui->组合框_条件计算符;
    // Refilling drops the earlier choice, and the first operator is selected again. This happens
    // on a change of field and each time the operator list is about to open.
    ops->clear();
    for (ConditionOperator op : operators_for_field(*field))
        ops->addItem(operator_text(op));
    ops->setCurrentIndex(0);
    QLineEdit* value = ui->编辑框_条件内容;
    // "12.5", ".5" and "12." match the pattern, "1.2.3" and "-1" do not.
    if (field_takes_decimal(*field)) {
        // Digits with at most one decimal point.
        static const QRegularExpression decimal_number(QStringLiteral("[0-9]*\\.?[0-9]*"));
        // An existing validator is kept: this runs at every drop-down, and each new validator
        // would stay behind as a child of the box.
        if (!qobject_cast<const QRegularExpressionValidator*>(value->validator()))
            value->setValidator(new QRegularExpressionValidator(decimal_number, value));
    } else if (const QValidator* v = value->validator()) {
        // Detached before it is deleted, because setValidator does not delete the previous one and
        // the box must not keep a dangling pointer.
        value->setValidator(nullptr);
        delete v;
    }
}

void InstrumentQueryWindow::on_instrument_btn_add_cond_click()
{
    const QString value = ui->编辑框_条件内容->text();
    // Only an empty text is refused; blanks count as content and are kept as typed.
    if (value.isEmpty()) {
        message_box(condition_missing(), condition_title());
        return;
    }
    // Connective, field and operator only from the program's own lists.
    const std::optional<ConditionConnector> connector = connector_from_item(ui->组合框_andor->currentText());
    const std::optional<ConditionField> field = field_from_item(ui->组合框_条件名->currentText());
    const std::optional<ConditionOperator> op = operator_from_text(ui->组合框_条件计算符->currentText());
    // All three have to be found in the lists before anything changes, so a refusal leaves the
    // conditions, the list and the counter untouched.
    if (!connector || !field || !op)
        return;
    ui->透明标签1->hide();
    const CustomCondition condition{*connector, *field, *op, value};
    // The vector and the list box must stay in step, because a double click uses the row number as
    // the vector index. Both insert at the front: adding A and then B gives B, A, and the
    // statement also appends B first.
    custom_conditions_.insert(custom_conditions_.begin(), condition);
    ui->列表框1->insertItem(0, condition_item_text(condition));
    ++condition_count_;
    start_instrument_search();
}

void InstrumentQueryWindow::on_instrument_cond_list_dblclick()
{
    if (condition_count_ == 0)
        return;
    // currentRow is -1 when nothing is selected, and the upper bound protects the erase below.
    const int chosen = ui->列表框1->currentRow();
    if (chosen < 0 || chosen >= int(custom_conditions_.size()))
        return;
    // takeItem removes the row but hands its ownership to the caller, so the item is deleted here.
    // The same index is then erased from the vector to keep both in step.
    delete ui->列表框1->takeItem(chosen);
    custom_conditions_.erase(custom_conditions_.begin() + chosen);
    --condition_count_;
    // Comes after the erase, because the plan reads custom_conditions_ and must no longer see the
    // removed entry.
    start_instrument_search();
    if (condition_count_ == 0)
        ui->透明标签1->show();
}

void InstrumentQueryWindow::on_instrument_check_advanced_click()
{
    message_box(advanced_missing(), query_text::hint_title());
    ui->选择框2->setChecked(false);
}

void InstrumentQueryWindow::on_instrument_menu_preview_select()
{
    start_instrument_preview();
}

void InstrumentQueryWindow::on_instrument_list_dblclick()
{
    ListView* list = ui->超级列表框1;
    const int row = list->current_row();
    if (row == -1)
        return;
    // Unlike the menu's preview, a double click also brings the row fully into view first.
    list->scroll_into_view(row);
    start_instrument_preview();
}

void InstrumentQueryWindow::start_instrument_preview()
{
    ++instrument_test_hooks::previews_started;
    // Raising the counter makes this the latest preview and outdates all earlier ones at once. A
    // plain int is enough, since it is read and changed on the window thread only.
    const InstrumentPreview preview{QPointer<InstrumentQueryWindow>(this), ++preview_generation_};
    // Detached, so closing the window does not wait for a slow download. The thread works on its
    // own copy of the preview and finds out through the guarded pointer that the window is gone.
    std::thread([preview] { preview.run(); }).detach();
}

void InstrumentQueryWindow::on_instrument_menu_details_select()
{
    open_instrument_detail_page();
}

void InstrumentQueryWindow::on_instrument_btn_view_detail_click()
{
    open_instrument_detail_page();
}

void InstrumentQueryWindow::on_instrument_menu_supplier_select() {}

void InstrumentQueryWindow::open_instrument_detail_page()
{
    const ListView* list = ui->超级列表框1;
    const int row = list->current_row();
    if (row == -1)
        return;
    // Runs on the window thread, unlike the preview's lookup, so the window stands still until the
    // database has answered.
    db_execute(lookup_statement(list->cell_text(row, 0)));
    ResultSet rs = db_fetch_result();
    // The product may have vanished from the table since the search; the result is freed on this
    // path as well and no page opens.
    if (db_row_count(rs) == 0) {
        db_free_result(rs);
        return;
    }
    // Read before the result is freed, and the result is freed before the browser is started.
    const QByteArray page = db_read_text(rs, columns().page);
    db_free_result(rs);
    open_url_in_ie(page);
}
