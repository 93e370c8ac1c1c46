#pragma once
// Helpers of the query-window tests: the recording browser program (tests/support), opening and
// closing the query windows through the window registry, the frame of a window, a gate that holds a search
// worker between two result rows, and a connection held by another thread.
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
    static void wait_processing_ready()
    {
        (void)QTest::qWaitFor([] { return msds_state.ready.load() == 1; }, 120000);
    }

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
            db_execute(QByteArrayLiteral("select 1"));
            ResultSet rs = db_fetch_result();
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
