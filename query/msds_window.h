#pragma once
// The window "MSDS文档查询": searches table `msds` by document name and opens a document's address.
// Built on the query window frame (query_frame.h); its state is `msds_state`.
#include "query_frame.h"

#include <QWidget>
#include <memory>

namespace Ui {
class MsdsQueryWindow;
}

class MsdsQueryWindow : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and runs its created handler; the caller shows it afterwards.
    explicit MsdsQueryWindow(QWidget* parent = nullptr);
    ~MsdsQueryWindow() override;

private:
    // ---- handlers (window thread) ----
    void on_msds_btn_name_search_click();
    void on_msds_list_dblclick();
    // The window-thread part of msds_search_worker: keyword, statement and row reader.
    SearchPlan msds_search_plan();

    std::unique_ptr<Ui::MsdsQueryWindow> ui;
    QueryFrame* frame_ = nullptr;
};
