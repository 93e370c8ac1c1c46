#pragma once
// The window "MSDS文档查询": searches table `msds` by document name and opens a document's address.
// Built on the query window frame (query_frame.h); its state is `msds_state`.
#include "query_frame.h"

#include <QWidget>
#include <memory>

namespace Ui {
class MsdsQueryWindow;
}
class QMenu;
class QTimer;

class MsdsQueryWindow : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and runs its created handler; the caller shows it afterwards.
    explicit MsdsQueryWindow(QWidget* parent = nullptr);
    ~MsdsQueryWindow() override;

    Ui::MsdsQueryWindow* form() const { return ui.get(); }
    QMenu* row_menu() const { return row_menu_; }
    QAction* menu_details() const { return menu_details_; }
    QAction* menu_supplier() const { return menu_supplier_; }
    QueryFrame* frame() const { return frame_; }

    // ---- handlers (window thread) ----
    void on_msds_created();
    bool on_msds_can_close();
    void wait_msds_search_end();
    void on_msds_list_rclick();
    void on_msds_btn_chat_click();
    void on_msds_btn_service_click();
    void on_msds_btn_back_click();
    void on_msds_logo_mousedown();
    void on_msds_news_timer_tick();
    void on_msds_news_label_mousedown();
    void on_msds_edit_doc_name_focus();
    void on_msds_edit_doc_name_blur();
    void on_msds_edit_doc_name_keydown(int key_code);
    void on_msds_btn_name_search_click();
    void start_msds_search();
    void on_msds_btn_view_detail_click();
    void on_msds_menu_details_select();
    void on_msds_list_dblclick();
    void open_msds_detail_page();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The window-thread part of msds_search_worker: keyword, statement and row reader.
    SearchPlan msds_search_plan();

    std::unique_ptr<Ui::MsdsQueryWindow> ui;
    QueryFrame* frame_ = nullptr;
    QMenu* row_menu_ = nullptr;
    QAction* menu_details_ = nullptr;
    QAction* menu_supplier_ = nullptr;
    QTimer* news_timer_ = nullptr;
};

// Fills msds_news from table `news`.
void load_msds_news();
