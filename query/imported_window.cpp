#include "imported_window.h"

#include "catalogue_names.h"
#include "contains_search.h"

#include "ui_imported_window.h"

#include <QMenu>

ImportedReagentQueryWindow::ImportedReagentQueryWindow(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ImportedReagentQueryWindow>())
{
    ui->setupUi(this);
    const ImportedTable& jksj = catalogue_names().jksj;
    ListView* list = ui->超级列表框_进口试剂显示;
    pass_presses_through({ui->透明标签1, ui->透明标签2});

    frame_ = new QueryFrame(imported_state, reagent_form_controls(this, ui.get(), list),
                            {jksj.table, jksj.number}, TabSwitch::AfterReadyTest);
    frame_->set_look(QSize(800, 574), {{ui->高级选择夹1, 12},
                                       {ui->高级选择夹_试剂操作, 12},
                                       {list, 12},
                                       {ui->编辑框_中文名称, 12},
                                       {ui->编辑框_英文名称, 12},
                                       {ui->编辑框_货号, 12}});
    frame_->set_columns({
        {QStringLiteral("编号"), 0},
        {QStringLiteral("ID"), 50},
        {QStringLiteral("产品名称↑"), 160, SortKeyKind::Text},
        {QStringLiteral("英文名称↑"), 150, SortKeyKind::Text},
        {QStringLiteral("产品类别↑"), 100, SortKeyKind::Text},
        {QStringLiteral("产品货号↑"), 120, SortKeyKind::Text},
        {QStringLiteral("产品规格↑"), 80, SortKeyKind::Text},
        {QStringLiteral("生产商↑"), 80, SortKeyKind::Text},
        {QStringLiteral("产品价格↑"), 80, SortKeyKind::Number},
    });
    frame_->make_row_menu(true, SupplierItem::None);
    frame_->set_preview({ui->图片框3,
                         ui->标签5,
                         {{2, ui->编辑框_试剂名称},
                          {3, ui->编辑框_产品别名_预览},
                          {4, ui->编辑框_产品类别},
                          {5, ui->编辑框_产品货号},
                          {6, ui->编辑框_产品规格},
                          {7, ui->编辑框_生产商},
                          {8, ui->编辑框_产品价格}},
                         jksj.picture});

    // ---- events ----
    frame_->bind_search(ui->编辑框_中文名称, ui->按钮_进口试剂名称查找, query_text::keyword_placeholder,
                        KeyEdge::Down, [this] { on_imported_btn_name_search_click(); });
    frame_->bind_search(ui->编辑框_英文名称, ui->按钮_英文名称查找, query_text::keyword_placeholder,
                        KeyEdge::Down, [this] { on_imported_btn_en_name_search_click(); });
    frame_->bind_search(ui->编辑框_货号, ui->按钮_货号查找, query_text::keyword_placeholder, KeyEdge::Down,
                        [this] { on_imported_btn_item_no_search_click(); });
    connect(list, &ListView::double_clicked, this, [this] { on_imported_list_dblclick(); });
    connect(list, &QAbstractItemView::clicked, this, [this] { on_imported_list_click(); });
    frame_->bind_detail_page(ui->按钮_查看信息, jksj.link);

    frame_->bind_header_sort(AfterSort::ProcessEvents);

    frame_->created();
}

ImportedReagentQueryWindow::~ImportedReagentQueryWindow() = default;

void ImportedReagentQueryWindow::on_imported_btn_name_search_click()
{
    frame_->search_button(ui->编辑框_中文名称, catalogue_names().jksj.name, prepare());
}

void ImportedReagentQueryWindow::on_imported_btn_en_name_search_click()
{
    frame_->search_button(ui->编辑框_英文名称, catalogue_names().jksj.english_name, prepare());
}

void ImportedReagentQueryWindow::on_imported_btn_item_no_search_click()
{
    frame_->search_button(ui->编辑框_货号, catalogue_names().jksj.item_no, prepare());
}

SearchPlan ImportedReagentQueryWindow::imported_search_plan()
{
    const ImportedTable& jksj = catalogue_names().jksj;
    QLineEdit* box = nullptr;
    if (imported_state.search_field == jksj.name)
        box = ui->编辑框_中文名称;
    else if (imported_state.search_field == jksj.english_name)
        box = ui->编辑框_英文名称;
    else if (imported_state.search_field == jksj.item_no)
        box = ui->编辑框_货号;
    else
        return {}; // no search button chose a column
    // The Chinese-name statement ends with one blank after the literal, the others with the literal.
    const bool by_name = imported_state.search_field == jksj.name;
    SearchPlan plan = contains_search_plan(box->text(), jksj.table, imported_state.search_field,
                                           by_name ? QByteArrayLiteral(" ") : QByteArray());
    if (plan.statement.isEmpty())
        return plan;
    plan.make_reader = numbered_rows(jksj.number, {{jksj.name},
                                                   {jksj.english_name},
                                                   {jksj.category},
                                                   {jksj.item_no},
                                                   {jksj.size},
                                                   {jksj.producer},
                                                   {jksj.price}});
    return plan;
}

void ImportedReagentQueryWindow::on_imported_list_dblclick()
{
    if (frame_->current_row() != -1)
        frame_->start_preview();
}

void ImportedReagentQueryWindow::on_imported_list_click() {}
