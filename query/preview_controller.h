#pragma once
// The preview of a query window's current row: its cells copied into the preview page's boxes, and
// the product picture from the address that the row's lookup gives, each preview in a thread of
// its own.
//
// The preview that takes the page last keeps it: an earlier one that is still running stops before
// its lookup and before its picture fetch once a later one has taken the page, and its late writes
// are dropped. Pictures are decoded and fitted into the picture box on the preview's thread and
// become pixmaps on the window thread. A window's close does not wait for its previews: what they
// write once the window is gone is dropped.
#include "row_lookup.h"

#include <QByteArray>
#include <QObject>
#include <QSize>

#include <atomic>
#include <memory>
#include <vector>

class ListView;
class QImage;
class QLabel;
class QLineEdit;
class QTabWidget;

// The preview page: the read-only boxes that take the current row's cells, the picture box and the
// loading label.
struct PreviewField
{
    int column = 0;
    QLineEdit* box = nullptr;
};
struct PreviewPage
{
    QLabel* picture = nullptr;       // the picture box; pictures are fitted into its size
    QLabel* loading_label = nullptr; // "图片读取中..请稍后", shown while a preview fetches
    std::vector<PreviewField> fields;
    QByteArray picture_column; // GBK
};

// The steps before which a running preview asks whether a later one has taken the page.
enum class PreviewStep { Lookup, Fetch };

class PreviewController : public QObject
{
public:
    // The operations tab (a preview shows its tab 1) and the result list whose current row it shows.
    PreviewController(QObject* parent, QTabWidget* operations_tab, ListView* list, RowTable table,
                      PreviewPage page);

    const PreviewPage& page() const { return page_; }
    // Starts the preview of the current row (the page emptied when there is none).
    void start();
    // Previews started; the next one is numbered one more.
    int started() const { return started_; }

private:
    friend struct PreviewRun;
    // The preview's first step, on the window thread: takes the page unless a later preview has;
    // fills the fields, shows the loading label and gives the row's key (none without a row).
    bool take_page(int seq, QByteArray& key, bool& have_row, QSize& fit);
    // The last step, on the window thread: the picture (when there is one), the loading label hidden.
    void show_picture(int seq, const QImage& picture);
    bool holds_page(int seq) const { return shown_->load() == seq; }

    QTabWidget* operations_tab_;
    ListView* list_;
    RowTable table_;
    PreviewPage page_;
    int started_ = 0; // numbers the previews in the order started
    // The number of the preview that holds the page, shared with the running previews.
    std::shared_ptr<std::atomic<int>> shown_ = std::make_shared<std::atomic<int>>(0);
};
