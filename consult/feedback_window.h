#pragma once
// 建议与BUG提交: a suggestion or fault report, stored as one row of table `bug`. The window is
// modal; submitting keeps it open with every field as it was, so that a further click stores a
// further row.
#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class FeedbackWindow;
}

class FeedbackWindow : public QWidget
{
    Q_OBJECT
public:
    explicit FeedbackWindow(QWidget* parent = nullptr);
    ~FeedbackWindow() override;

    // ---- handlers (window thread) ----
    void on_feedback_btn_submit_click();
    void on_feedback_btn_cancel_click();

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::FeedbackWindow> ui;
};

// Shows a new window modally and returns when it has closed; the window is destroyed by then.
// `open`, when given, points at the window while it is open.
void run_feedback_window(QPointer<FeedbackWindow>* open = nullptr);

// The text of a multi-line box as stored: every line break as CR LF.
QString with_crlf_line_breaks(const QString& text);
