#include "preview_controller.h"

#include "query_test_seam.h"

#include "gbk.h"
#include "list_view.h"
#include "web_request.h"
#include "window_thread.h"
#include "worker_thread.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QTabWidget>

namespace query_test_hooks {
std::atomic<int> previews_started{0};
std::atomic<int> previews_finished{0};
std::atomic<int> preview_lookups{0};
std::atomic<int> preview_fetches{0};
std::function<void(int, PreviewStep)> before_preview_step;
} // namespace query_test_hooks

// One preview, run on a thread of its own. It reads the window only in its first step on the
// window thread; afterwards it asks the shared number of the preview that holds the page whether
// it has been superseded, without touching the window.
struct PreviewRun
{
    QPointer<PreviewController> controller;
    std::shared_ptr<std::atomic<int>> shown;
    int seq = 0;
    RowTable table;
    QByteArray picture_column;

    bool superseded() const { return shown->load() != seq; }

    void run() const
    {
        // The operations tab, the picture box, the fields and the loading label; the row's key.
        QByteArray key;
        bool have_row = false;
        bool took = false;
        QSize fit;
        run_on_window_thread([&] {
            if (controller)
                took = controller->take_page(seq, key, have_row, fit);
        });

        // The picture's address, its result freed before the network is asked; then the picture,
        // decoded and fitted here so that the window thread only shows it. A later preview that
        // has taken the page stops this one before each step.
        QImage picture;
        if (took && have_row) {
            if (query_test_hooks::before_preview_step)
                query_test_hooks::before_preview_step(seq, PreviewStep::Lookup);
            std::optional<QByteArray> address;
            if (!superseded()) {
                ++query_test_hooks::preview_lookups;
                address = lookup_row_text(table, key, picture_column);
            }
            if (query_test_hooks::before_preview_step)
                query_test_hooks::before_preview_step(seq, PreviewStep::Fetch);
            if (address && !address->isEmpty() && !superseded()) {
                ++query_test_hooks::preview_fetches;
                const QByteArray body = web_request(*address);
                if (!body.isEmpty() && picture.loadFromData(body) && !picture.isNull() && fit.isValid() &&
                    !fit.isEmpty())
                    picture = picture.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
        }

        // On the window: the picture, then the loading label hidden.
        if (took)
            post_to_window(controller, [c = controller, s = seq, picture] { c->show_picture(s, picture); });
        post_to_window_thread([] { ++query_test_hooks::previews_finished; });
    }
};

PreviewController::PreviewController(QObject* parent, QTabWidget* operations_tab, ListView* list,
                                     RowTable table, PreviewPage page)
    : QObject(parent), operations_tab_(operations_tab), list_(list), table_(std::move(table)),
      page_(std::move(page))
{
}

void PreviewController::start()
{
    PreviewRun run{QPointer<PreviewController>(this), shown_, ++started_, table_, page_.picture_column};
    ++query_test_hooks::previews_started;
    if (!try_start_worker([run = std::move(run)] { run.run(); }))
        ++query_test_hooks::previews_finished; // no thread: the page stays as it is
}

bool PreviewController::take_page(int seq, QByteArray& key, bool& have_row, QSize& fit)
{
    if (seq < shown_->load())
        return false; // a later preview has the page
    shown_->store(seq);
    if (operations_tab_)
        operations_tab_->setCurrentIndex(1);
    page_.picture->clear();
    const int row = list_ ? list_->current_row() : -1;
    for (const PreviewField& f : page_.fields)
        f.box->setText(row == -1 ? QString() : gbk_to_unicode(list_->cell_view(row, f.column)));
    if (page_.loading_label)
        page_.loading_label->show();
    if (row != -1) {
        key = list_->cell_text(row, 0);
        have_row = true;
    }
    fit = page_.picture->size();
    return true;
}

void PreviewController::show_picture(int seq, const QImage& picture)
{
    if (!holds_page(seq))
        return;
    if (!picture.isNull())
        page_.picture->setPixmap(QPixmap::fromImage(picture));
    if (page_.loading_label)
        page_.loading_label->hide();
}
