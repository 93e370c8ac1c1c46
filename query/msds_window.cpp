#include "msds_window.h"

#include "catalogue_names.h"
#include "contains_search.h"
#include "db.h"

#include "ui_msds_window.h"

#include <QMenu>

MsdsQueryWindow::MsdsQueryWindow(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MsdsQueryWindow>())
{
    ui->setupUi(this);
    const MsdsTable& msds = catalogue_names().msds;
    ListView* list = ui->超级列表框_MSDS显示;
    pass_presses_through({ui->透明标签1, ui->透明标签2});

    frame_ = new QueryFrame(msds_state, reagent_form_controls(this, ui.get(), list), {msds.table, msds.id},
                            TabSwitch::BeforeReadyTest);
    frame_->set_look(
        QSize(800, 574),
        {{ui->高级选择夹1, 12}, {ui->高级选择夹_试剂操作, 12}, {ui->编辑框_文档名称, 12}, {list, 12}});
    frame_->set_columns({{QStringLiteral("编号"), 0}, {QStringLiteral("文档名称↑"), 710}});
    list->set_images({QPixmap(QStringLiteral(":/images/msds_icon.gif"))});
    frame_->make_row_menu(false, SupplierItem::NeverShown);

    // ---- events ----
    frame_->bind_search(ui->编辑框_文档名称, ui->按钮_名称查找, query_text::keyword_placeholder,
                        KeyEdge::Down, [this] { on_msds_btn_name_search_click(); });
    connect(list, &ListView::double_clicked, this, [this] { on_msds_list_dblclick(); });
    frame_->bind_detail_page(ui->按钮_查看信息, msds.link);

    frame_->bind_header_sort(AfterSort::Nothing);

    frame_->created();
}

// Defined here, where the form class is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
MsdsQueryWindow::~MsdsQueryWindow() = default;

void MsdsQueryWindow::on_msds_btn_name_search_click()
{
    frame_->search_button(ui->编辑框_文档名称, catalogue_names().msds.doc_name,
                          window_search(this, &MsdsQueryWindow::msds_search_plan));
}

SearchPlan MsdsQueryWindow::msds_search_plan()
{
    const MsdsTable& msds = catalogue_names().msds;
    SearchPlan plan = contains_search_plan(ui->编辑框_文档名称->text(), msds.table, msds.doc_name,
                                           QByteArrayLiteral(" order by ") + msds.doc_name);
    // The column comes from the program's own list; any other finds nothing.
    if (msds_state.search_field != msds.doc_name)
        plan.statement.clear();
    if (plan.statement.isEmpty())
        return plan;
    plan.make_reader = [](const ResultSet& rs) -> RowReader {
        const DbColumn id = db_column(rs, catalogue_names().msds.id);
        const DbColumn name = db_column(rs, catalogue_names().msds.doc_name);
        return [id, name](const ResultSet& r, qint64, ListRowBatch& batch) {
            char digits[24];
            batch.add_row(decimal_text(db_read_int(r, id), digits));
            batch.set_image(1, 0);
            batch.set_text(1, db_read_view(r, name));
        };
    };
    return plan;
}

void MsdsQueryWindow::on_msds_list_dblclick()
{
    if (frame_->current_row() != -1)
        frame_->open_row_page(catalogue_names().msds.link);
}
