#pragma once
// Helpers of the query-window tests: the recording browser program (tests/support), opening and
// closing the query windows through the window registry, the frame and the controls of a window, a
// gate that holds a search worker between two result rows, a connection held by another thread, and
// the searches, previews and page opens that the window tests share.
#include "db.h"
#include "msds_window.h"
#include "query_frame.h"
#include "query_test_seam.h"
#include "query_windows.h"
#include "recording_browser.h"
#include "test_support.h"
#include "window_controls.h"
#include "window_registry.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace querytest {

using testsupport::control;

inline MsdsQueryWindow* open_msds()
{
    return qobject_cast<MsdsQueryWindow*>(open_window(WindowId::Msds));
}

// The query frame of a query window.
inline QueryFrame* frame_of(const QWidget* window)
{
    return window ? window->findChild<QueryFrame*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Closes the window as the user does and lets its deferred deletion run.
template <typename Window> void close_and_destroy(QPointer<Window>& w)
{
    if (!w)
        return;
    w->close();
    QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
}

// Holds the search worker of the window with `state` before the cancel test of row `at` until
// released (or until the window's cancel flag is set, when `until_cancel`).
class RowGate
{
public:
    RowGate(qint64 at, bool until_cancel, const QueryWindowState& state = msds_state)
        : at_(at), until_cancel_(until_cancel), state_(state)
    {
        query_test_hooks::before_row = [this](qint64 i) {
            if (i != at_)
                return;
            reached_ = true;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!released_ && !(until_cancel_ && state_.cancel.load() == 1) &&
                   std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~RowGate()
    {
        released_ = true;
        (void)QTest::qWaitFor([this] { return state_.ready.load() == 1; }, 120000);
        query_test_hooks::before_row = nullptr;
    }
    bool reached() const { return reached_; }
    void release() { released_ = true; }

private:
    qint64 at_;
    bool until_cancel_;
    const QueryWindowState& state_;
    std::atomic<bool> reached_{false};
    std::atomic<bool> released_{false};
};

// The program's connection, held by a thread of its own from a statement's execution until
// release(), as a worker holds it while it reads a long result.
class HeldConnection
{
public:
    HeldConnection()
    {
        thread_ = std::thread([this] {
            ResultSet rs = db_fetch_result(db_execute(QByteArrayLiteral("select 1")));
            held_ = true;
            while (!released_)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            db_free_result(rs);
            freed_ = true;
        });
        while (!held_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HeldConnection()
    {
        released_ = true;
        thread_.join();
    }
    void release() { released_ = true; }
    bool freed() const { return freed_; }

private:
    std::thread thread_;
    std::atomic<bool> held_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> freed_{false};
};

// The keys of the list's rows (column 0), sorted.
inline QList<int> list_ids(const ListView* list)
{
    QList<int> ids;
    for (int r = 0; r < list->row_count(); ++r)
        ids << list->cell_text(r, 0).toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The row whose key (column 0) is `id`; -1 when none.
inline int row_of_id(const ListView* list, int id)
{
    for (int r = 0; r < list->row_count(); ++r)
        if (list->cell_text(r, 0).toInt() == id)
            return r;
    return -1;
}

// The colour at the centre of a picture box's picture; invalid when it shows none.
inline QColor picture_centre(const QLabel* box)
{
    const QImage img = box->pixmap().toImage();
    return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
}

// The picture box shows a picture whose centre has about the expected colour, fitted into the box
// (as large as the box allows, its sides kept in proportion); an invalid colour: no picture.
inline bool shows_picture(const QLabel* box, const QColor& expected)
{
    const QColor shown = picture_centre(box);
    if (shown.isValid() != expected.isValid())
        return false;
    if (!expected.isValid())
        return true;
    const QSize size = box->pixmap().size();
    return qAbs(shown.red() - expected.red()) < 24 && qAbs(shown.green() - expected.green()) < 24 &&
           qAbs(shown.blue() - expected.blue()) < 24 &&
           (size.width() == box->width() || size.height() == box->height()) && size.width() <= box->width() &&
           size.height() <= box->height();
}

// Types the keyword into the box and presses the button; waits for the search when one started.
inline void search_in(QLineEdit* box, QAbstractButton* button, const QString& keyword,
                      const QueryWindowState& state)
{
    box->setText(keyword);
    const int started = query_test_hooks::workers_started;
    QTest::mouseClick(button, Qt::LeftButton);
    if (query_test_hooks::workers_started != started)
        QTRY_VERIFY_WITH_TIMEOUT(state.ready.load() == 1, 30000);
}

// Waits until every preview started so far has ended.
inline void wait_previews()
{
    QTRY_COMPARE_WITH_TIMEOUT(query_test_hooks::previews_finished.load(),
                              query_test_hooks::previews_started.load(), 30000);
}

// Opens the query window `id` through the registry unless `w` holds it already.
template <typename Window> void ensure_open(QPointer<Window>& w, WindowId id)
{
    if (!w)
        w = qobject_cast<Window*>(open_window(id));
    QVERIFY(w);
}

// A window's result list, operations tab and preview page, by the names its form gives them.
struct QueryControls
{
    const char* list;
    const char* tab;
    const char* picture;       // the picture box
    const char* loading_label; // "图片读取中..请稍后"
    std::vector<const char*> fields;
};

// The texts of the preview page's fields, in order.
inline QStringList preview_texts(const QWidget* w, const QueryControls& c)
{
    QStringList texts;
    for (const char* name : c.fields)
        texts << control<QLineEdit>(w, name)->text();
    return texts;
}

// A preview of the row with key `first_id` by the row menu (its picture shows), then of the row
// with key `id` by a double click: the second one's first step empties the first one's picture, and
// it ends on the preview tab with `fields`, the loading label hidden and `picture` (invalid: none)
// fitted into the picture box.
inline void check_preview(QWidget* w, const QueryControls& c, int first_id, int id, const QStringList& fields,
                          const QColor& picture)
{
    auto* list = control<ListView>(w, c.list);
    auto* tab = control<QTabWidget>(w, c.tab);
    auto* box = control<QLabel>(w, c.picture);
    list->set_current_row(row_of_id(list, first_id));
    frame_of(w)->row_menu().preview->trigger();
    wait_previews();
    QVERIFY(picture_centre(box).isValid());
    tab->setCurrentIndex(0);

    list->set_current_row(row_of_id(list, id));
    Q_EMIT list->double_clicked();
    wait_previews();
    QCOMPARE(tab->currentIndex(), 1);
    QCOMPARE(preview_texts(w, c), fields);
    QVERIFY(control<QLabel>(w, c.loading_label)->isHidden());
    QVERIFY2(shows_picture(box, picture), qPrintable(picture_centre(box).name()));
}

// Makes row `row` current and opens its page with `open`, then waits until the browser has been
// started `starts` times in all: each start is waited for, so that the log keeps the order of the
// opens.
inline void open_page(const testsupport::RecordingBrowser& browser, ListView* list, int row,
                      const std::function<void()>& open, qsizetype starts)
{
    list->set_current_row(row);
    open();
    QTRY_COMPARE_WITH_TIMEOUT(browser.lines().size(), starts, 10000);
}

// The opens before this one started no browser beyond the `starts` in the log: the page that `open`
// opens is the browser's next start, at `address`.
inline void expect_next_start(const testsupport::RecordingBrowser& browser, qsizetype starts,
                              const std::function<void()>& open, const QString& address)
{
    open();
    QTRY_VERIFY_WITH_TIMEOUT(browser.lines().size() > starts, 10000);
    QCOMPARE(browser.lines().size(), starts + 1);
    QCOMPARE(browser.lines().last(), address);
}

// A database of the test's own with every rows_*.sql fixture, the pictures' "@HTTP@" filled in
// with the loopback HTTP server's address.
inline testsupport::TestDb make_picture_database(const QByteArray& name)
{
    testsupport::TestDb db = testsupport::make_database(name);
    const QString http = QStringLiteral("http://127.0.0.1:%1").arg(testsupport::http_port());
    const QString sql = QStringLiteral("UPDATE shiji2 SET 图片地址 = REPLACE(图片地址, '@HTTP@', '%1');"
                                       "UPDATE jksj SET 图片地址 = REPLACE(图片地址, '@HTTP@', '%1');")
                            .arg(http);
    if (!testsupport::admin_sql(sql, db.database))
        return {};
    return db;
}

// The program a query test drives: a program folder of its own with `service_lines` as its service
// settings (none when empty), the connection to `db`, the query windows registered. False when the
// connection cannot be opened.
inline bool start_query_program(std::unique_ptr<testsupport::ProgramFolder>& folder,
                                const testsupport::TestDb& db, const QString& service_lines = {})
{
    folder = std::make_unique<testsupport::ProgramFolder>();
    if (!service_lines.isEmpty())
        folder->write_service(service_lines);
    folder->install();
    if (!db_open(db.host, db.user, db.password, db.database, db.port))
        return false;
    register_query_windows();
    return true;
}

} // namespace querytest
