#include "reagent_window.h"

#include "catalogue_names.h"
#include "contains_search.h"

#include "ui_reagent_window.h"

#include <QMenu>

ReagentQueryWindow::ReagentQueryWindow(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ReagentQueryWindow>())
{
    ui->setupUi(this);
    const ReagentTable& shiji2 = catalogue_names().shiji2;
    ListView* list = ui->超级列表框_试剂显示;
    pass_presses_through({ui->透明标签1, ui->透明标签2});

    frame_ = new QueryFrame(reagent_state, reagent_form_controls(this, ui.get(), list),
                            {shiji2.table, shiji2.number}, TabSwitch::BeforeReadyTest);
    frame_->set_look(QSize(800, 574), {{ui->高级选择夹1, 12},
                                       {ui->高级选择夹_试剂操作, 12},
                                       {list, 12},
                                       {ui->编辑框_产品名称, 12},
                                       {ui->编辑框_试剂号, 12}});
    frame_->set_columns({
        {QStringLiteral("编号"), 0},
        {QStringLiteral("ID"), 50},
        {QStringLiteral("产品名称↑"), 250, SortKeyKind::Text},
        {QStringLiteral("产品别名↑"), 200, SortKeyKind::Text},
        {QStringLiteral("产品类别↑"), 100, SortKeyKind::Text},
        {QStringLiteral("CAS号↑"), 200, SortKeyKind::Number},
    });
    const RowMenu& menu = frame_->make_row_menu(true, SupplierItem::FollowsServiceMode);
    frame_->set_preview({ui->图片框3,
                         ui->标签5,
                         {{2, ui->编辑框_试剂名称},
                          {3, ui->编辑框_产品别名},
                          {4, ui->编辑框_产品类别},
                          {5, ui->编辑框_cas号}},
                         shiji2.picture});

    // ---- events ----
    frame_->bind_search(ui->编辑框_产品名称, ui->按钮_试剂名称查找, query_text::keyword_placeholder,
                        KeyEdge::Down, [this] { on_reagent_btn_name_search_click(); });
    frame_->bind_search(ui->编辑框_试剂号, ui->按钮_CAS号查找, query_text::keyword_placeholder, KeyEdge::Down,
                        [this] { on_reagent_btn_cas_search_click(); });
    connect(list, &ListView::double_clicked, this, [this] { on_reagent_list_dblclick(); });
    frame_->bind_detail_page(ui->按钮_查看信息, shiji2.link);
    connect(menu.supplier, &QAction::triggered, frame_,
            [f = frame_] { f->open_row_page(catalogue_names().shiji2.supplier_page); });

    frame_->bind_header_sort(AfterSort::ProcessEvents);

    frame_->created();
}

ReagentQueryWindow::~ReagentQueryWindow()
{
    on_reagent_destroy();
}

void ReagentQueryWindow::on_reagent_destroy() {}

void ReagentQueryWindow::on_reagent_btn_name_search_click()
{
    frame_->search_button(ui->编辑框_产品名称, catalogue_names().shiji2.name, prepare());
}

void ReagentQueryWindow::on_reagent_btn_cas_search_click()
{
    frame_->search_button(ui->编辑框_试剂号, catalogue_names().shiji2.cas, prepare());
}

SearchPlan ReagentQueryWindow::reagent_search_plan()
{
    const ReagentTable& shiji2 = catalogue_names().shiji2;
    const bool by_name = reagent_state.search_field == shiji2.name;
    if (!by_name && reagent_state.search_field != shiji2.cas)
        return {}; // no search button chose a column
    // The name statement ends with one blank after the literal, the CAS statement with the literal.
    SearchPlan plan = contains_search_plan((by_name ? ui->编辑框_产品名称 : ui->编辑框_试剂号)->text(),
                                           shiji2.table, by_name ? shiji2.name : shiji2.cas,
                                           by_name ? QByteArrayLiteral(" ") : QByteArray());
    if (!plan.statement.isEmpty())
        plan.make_reader =
            numbered_rows(shiji2.number, {{shiji2.name}, {shiji2.alias}, {shiji2.category}, {shiji2.cas}});
    return plan;
}

void ReagentQueryWindow::on_reagent_list_dblclick()
{
    if (frame_->current_row() != -1)
        frame_->start_preview();
}
