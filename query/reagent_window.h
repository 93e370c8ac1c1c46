#pragma once
// The window "试剂查询": searches table `shiji2` by product name or CAS number, previews a row (its
// fields and its product picture, fetched over HTTP), and opens a row's product page or, in
// customer-service mode, its page at the outside supplier. Built on the query window frame
// (query_frame.h); its state is `reagent_state`.
#include "query_frame.h"

#include <QWidget>
#include <memory>

namespace Ui {
class ReagentQueryWindow;
}
class ReagentQueryWindow : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and runs its created handler; the caller shows it afterwards.
    explicit ReagentQueryWindow(QWidget* parent = nullptr);
    ~ReagentQueryWindow() override;

private:
    // ---- handlers (window thread) ----
    void on_reagent_btn_name_search_click();
    void on_reagent_btn_cas_search_click();
    void on_reagent_list_dblclick();
    void on_reagent_destroy();

    // The window-thread part of reagent_search_worker: the box and column that
    // reagent_state.search_field chose, the keyword, the statement and the row reader.
    SearchPlan reagent_search_plan();
    SearchPrepare prepare() { return window_search(this, &ReagentQueryWindow::reagent_search_plan); }

    std::unique_ptr<Ui::ReagentQueryWindow> ui;
    QueryFrame* frame_ = nullptr;
};
