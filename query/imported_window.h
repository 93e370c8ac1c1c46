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
class ImportedReagentQueryWindow : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and runs its created handler; the caller shows it afterwards.
    explicit ImportedReagentQueryWindow(QWidget* parent = nullptr);
    ~ImportedReagentQueryWindow() override;

private:
    // ---- handlers (window thread) ----
    void on_imported_btn_name_search_click();
    void on_imported_btn_en_name_search_click();
    void on_imported_btn_item_no_search_click();
    void on_imported_list_dblclick();
    void on_imported_list_click();

    // The window-thread part of imported_search_worker: the box and column that
    // imported_state.search_field chose, the keyword, the statement and the row reader.
    SearchPlan imported_search_plan();
    SearchPrepare prepare() { return window_search(this, &ImportedReagentQueryWindow::imported_search_plan); }

    std::unique_ptr<Ui::ImportedReagentQueryWindow> ui;
    QueryFrame* frame_ = nullptr;
};
