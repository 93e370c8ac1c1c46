#pragma once
// The window "进口试剂查询": searches table `jksj` by Chinese name, English name or item number,
// previews a row (its fields and its product picture, fetched over HTTP) and opens a row's product
// page. Built on the query window frame (query_frame.h); its state is `imported_state`.
#include "query_frame.h"

#include <QWidget>
#include <memory>

namespace Ui {
class ImportedReagentQueryWindow;
}
class QAction;
class QMenu;

class ImportedReagentQueryWindow : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and runs its created handler; the caller shows it afterwards.
    explicit ImportedReagentQueryWindow(QWidget* parent = nullptr);
    ~ImportedReagentQueryWindow() override;

    Ui::ImportedReagentQueryWindow* form() const { return ui.get(); }
    QueryFrame* frame() const { return frame_; }
    QMenu* row_menu() const { return frame_->row_menu().menu; }
    QAction* menu_preview() const { return frame_->row_menu().preview; }
    QAction* menu_details() const { return frame_->row_menu().details; }

    // ---- handlers (window thread) ----
    void on_imported_btn_name_search_click();
    void on_imported_btn_en_name_search_click();
    void on_imported_btn_item_no_search_click();
    void start_imported_search();
    void on_imported_list_dblclick();
    void on_imported_list_header_click(int column);
    void sort_imported_list(int column);
    void on_imported_list_click();
    void on_imported_menu_preview_select();
    void on_imported_btn_view_detail_click();
    void on_imported_menu_details_select();
    void open_imported_detail_page();

private:
    // The window-thread part of imported_search_worker: the box and column that
    // imported_state.search_field chose, the keyword, the statement and the row reader.
    SearchPlan imported_search_plan();
    SearchPrepare prepare();

    std::unique_ptr<Ui::ImportedReagentQueryWindow> ui;
    QueryFrame* frame_ = nullptr;
};
