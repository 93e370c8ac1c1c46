#pragma once
// The window "仪器查询": searches table `yiqi` by product name, model or manufacturer, with custom
// conditions on price, model, manufacturer or size; previews a row (its fields and its
// product picture, fetched over HTTP) and opens a row's product page. Built on the query window
// frame (query_frame.h); its state is `instrument_state`.
#include "instrument_conditions.h"
#include "query_frame.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace Ui {
class InstrumentQueryWindow;
}
class InstrumentQueryWindow : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and runs its created handler; the caller shows it afterwards.
    explicit InstrumentQueryWindow(QWidget* parent = nullptr);
    ~InstrumentQueryWindow() override;

    // The window's custom conditions, newest first; entry i is item i of 列表框1.
    const std::vector<CustomCondition>& custom_conditions() const { return custom_conditions_; }
    int condition_count() const { return condition_count_; }

private:
    // ---- handlers (window thread) ----
    void on_instrument_btn_search_click();
    void on_instrument_combo_search_mode_select();
    void on_instrument_combo_cond_name_select();
    void on_instrument_combo_cond_op_dropdown();
    void on_instrument_combo_cond_op_select();
    void on_instrument_edit_cond_value_focus();
    void on_instrument_edit_cond_value_keyup();
    void refresh_condition_operators();
    void on_instrument_btn_add_cond_click();
    void on_instrument_cond_list_dblclick();
    void on_instrument_check_advanced_click();
    void on_instrument_list_dblclick();
    void on_instrument_menu_supplier_select();

    // Starts instrument_search_worker when the window is ready (ready := 0 first).
    void start_instrument_search();

    // The window-thread part of instrument_search_worker: keyword, column, conditions, statement and
    // row reader, read in one step so that the conditions are those of one moment.
    SearchPlan instrument_search_plan();
    SearchPrepare prepare() { return window_search(this, &InstrumentQueryWindow::instrument_search_plan); }

    std::unique_ptr<Ui::InstrumentQueryWindow> ui;
    QueryFrame* frame_ = nullptr;

    std::vector<CustomCondition> custom_conditions_;
    int condition_count_ = 0;
};
