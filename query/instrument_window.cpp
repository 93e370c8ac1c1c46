#include "instrument_window.h"

#include "catalogue_names.h"
#include "gbk.h"

#include "ui_instrument_window.h"

#include <QMenu>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {
const QString condition_missing = QStringLiteral("请输入条件内容！");
const QString condition_title = QStringLiteral("温馨提示！");
const QString advanced_missing = QStringLiteral("很抱歉！此版本暂未支持该功能！");
} // namespace

InstrumentQueryWindow::InstrumentQueryWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::InstrumentQueryWindow>())
{
    ui->setupUi(this);
    const InstrumentTable& yiqi = catalogue_names().yiqi;
    ListView* list = ui->超级列表框1;
    pass_presses_through({ui->透明标签1, ui->标签8});

    frame_ = new QueryFrame(
        instrument_state, form_controls(this, ui.get(), ui->高级选择夹_仪器操作, list, ui->标签9, ui->标签1),
        {yiqi.table, yiqi.number}, TabSwitch::AfterReadyTest);
    frame_->set_look(QSize(800, 600), {{ui->高级选择夹1, 12},
                                       {ui->高级选择夹_仪器操作, 12},
                                       {ui->组合框_仪器查找, 14},
                                       {ui->编辑框_仪器关键词输入框, 12},
                                       {list, 14},
                                       {ui->编辑框_产品名称, 12},
                                       {ui->编辑框_产品型号, 12},
                                       {ui->编辑框_产家名称, 12},
                                       {ui->编辑框_产品规格, 12},
                                       {ui->编辑框_产品参数, 12},
                                       {ui->编辑框_产品价格, 12}});
    frame_->set_columns({
        {QStringLiteral("产品编号"), 0},
        {QStringLiteral("ID"), 50},
        {QStringLiteral("产品名称↑"), 170, SortKeyKind::Text},
        {QStringLiteral("产品型号↑"), 100, SortKeyKind::Text},
        {QStringLiteral("产家名称↑"), 150, SortKeyKind::Text},
        {QStringLiteral("产品规格↑"), 120, SortKeyKind::Text},
        {QStringLiteral("产品参数↑"), 100, SortKeyKind::Text},
        {QStringLiteral("产品价格↑"), 110, SortKeyKind::Number},
    });
    const RowMenu& menu = frame_->make_row_menu(true, SupplierItem::FollowsServiceMode);
    frame_->set_preview({ui->图片框_图片预览,
                         ui->标签8,
                         {{2, ui->编辑框_产品名称},
                          {3, ui->编辑框_产品型号},
                          {4, ui->编辑框_产家名称},
                          {5, ui->编辑框_产品规格},
                          {6, ui->编辑框_产品参数},
                          {7, ui->编辑框_产品价格}},
                         yiqi.picture});

    // ---- events ----
    frame_->bind_search(ui->编辑框_仪器关键词输入框, ui->按钮_仪器查找, query_text::instrument_placeholder,
                        KeyEdge::Up, [this] { on_instrument_btn_search_click(); });
    connect(list, &ListView::double_clicked, this, [this] { on_instrument_list_dblclick(); });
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
    connect(ui->选择框2, &QCheckBox::clicked, this, [this] { on_instrument_check_advanced_click(); });
    frame_->bind_detail_page(ui->按钮_查看详细, yiqi.page);
    connect(menu.supplier, &QAction::triggered, this, [this] { on_instrument_menu_supplier_select(); });
    bind_focus(ui->编辑框_条件内容, [this] { on_instrument_edit_cond_value_focus(); }, {});
    bind_key(ui->编辑框_条件内容, KeyEdge::Up, [this](int) { on_instrument_edit_cond_value_keyup(); });

    frame_->bind_header_sort(AfterSort::Nothing);

    frame_->created();
}

// Defined here because deleting the form needs its complete type, which the generated ui header
// included above provides.
InstrumentQueryWindow::~InstrumentQueryWindow() = default;

void InstrumentQueryWindow::on_instrument_btn_search_click()
{
    frame_->search_button(ui->编辑框_仪器关键词输入框, std::nullopt, prepare());
}

void InstrumentQueryWindow::start_instrument_search()
{
    frame_->start_search_when_ready(prepare());
}

SearchPlan InstrumentQueryWindow::instrument_search_plan()
{
    const InstrumentTable& yiqi = catalogue_names().yiqi;
    SearchPlan plan;
    const QString keyword = ui->编辑框_仪器关键词输入框->text();
    if (trim_blanks(keyword).isEmpty())
        return plan;
    plan.blank = false;
    // A keyword that GBK cannot hold matches nothing.
    if (!unicode_to_gbk_strict(keyword))
        return plan;
    // Read in one step on the window thread: the conditions as they stand at this moment.
    const QByteArray column = instrument_search_column(ui->组合框_仪器查找->currentText());
    plan.statement = instrument_search_statement(column, keyword, custom_conditions_);
    plan.make_reader = numbered_rows(
        yiqi.number,
        {{yiqi.name}, {yiqi.model}, {yiqi.maker}, {yiqi.size}, {yiqi.params}, {yiqi.price, true}});
    return plan;
}

void InstrumentQueryWindow::on_instrument_combo_search_mode_select()
{
    if (ui->编辑框_仪器关键词输入框->text() == query_text::instrument_placeholder)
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
    if (value.isEmpty()) {
        frame_->message(condition_missing, condition_title);
        return;
    }
    // Connective, field and operator only from the program's own lists.
    const std::optional<ConditionConnector> connector = connector_from_item(ui->组合框_andor->currentText());
    const std::optional<ConditionField> field = field_from_item(ui->组合框_条件名->currentText());
    const std::optional<ConditionOperator> op = operator_from_text(ui->组合框_条件计算符->currentText());
    if (!connector || !field || !op)
        return;
    ui->透明标签1->hide();
    const CustomCondition condition{*connector, *field, *op, value};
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
    frame_->message(advanced_missing, query_text::hint_title);
    ui->选择框2->setChecked(false);
}

void InstrumentQueryWindow::on_instrument_list_dblclick()
{
    const int row = frame_->current_row();
    if (row == -1)
        return;
    frame_->controls().result_list->scroll_into_view(row);
    frame_->start_preview();
}

void InstrumentQueryWindow::on_instrument_menu_supplier_select() {}
