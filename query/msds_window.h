#pragma once
// The window "MSDS文档查询": searches table `msds` by document name and opens a document's address.
// Built on the query window frame (query_frame.h); its state is `msds_state`.
#include "query_frame.h"

#include <QWidget>
#include <memory>

namespace Ui {
class MsdsQueryWindow;
}
class QAction;
class QMenu;

class MsdsQueryWindow : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and runs its created handler; the caller shows it afterwards.
    explicit MsdsQueryWindow(QWidget* parent = nullptr);
    ~MsdsQueryWindow() override;

    Ui::MsdsQueryWindow* form() const { return ui.get(); }
    QueryFrame* frame() const { return frame_; }
    QMenu* row_menu() const { return frame_->row_menu().menu; }
    QAction* menu_details() const { return frame_->row_menu().details; }
    QAction* menu_supplier() const { return frame_->row_menu().supplier; }

    // ---- handlers (window thread) ----
    void on_msds_news_timer_tick();
    void on_msds_btn_name_search_click();
    void start_msds_search();
    void on_msds_btn_view_detail_click();
    void on_msds_menu_details_select();
    void on_msds_list_dblclick();
    void on_msds_list_header_click(int column);
    void sort_msds_list(int column);
    void open_msds_detail_page();

private:
    // The window-thread part of msds_search_worker: keyword, statement and row reader.
    SearchPlan msds_search_plan();

    std::unique_ptr<Ui::MsdsQueryWindow> ui;
    QueryFrame* frame_ = nullptr;
};
