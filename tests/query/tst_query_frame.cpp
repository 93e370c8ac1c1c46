// The query frame, run over every query window (MSDS, instrument, reagent, imported reagent)
// against the test servers: the window's look, its columns and row menu (with the customer-service
// mode as it stands at creation and as it changes), the refused starts of every search button, the
// order of the tab switch and the ready test, a keyword that GBK cannot hold, the status once a
// close has started, a close during a search, a close while a page handler waits for the connection
// (the window must outlive the handler), a thread that cannot be started, and the previews: the one
// started last keeps the page, a superseded one stops before its lookup and before its fetch, and
// none writes into a closed window; the pages of both tab controls above the bottom row, and the
// transparent labels that let presses through.
#include "catalogue_names.h"
#include "db.h"
#include "dialogs.h"
#include "gbk.h"
#include "list_view.h"
#include "query_test_util.h"
#include "query_windows.h"
#include "service_mode.h"
#include "worker_thread_seam.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

using namespace querytest;
using namespace Qt::StringLiterals;

namespace {
// What the frame test knows of each query window.
struct WindowKind
{
    WindowId id;
    const QueryWindowState* state;
    QString title;
    QSize size;
    QString table;          // the table of its rows
    QString name_column;    // the column its first search box searches
    QString picture_column; // empty: no preview
    QString page_column;
    int name_list_column; // where the list shows the name
    TabSwitch tab_switch;
    QStringList menu_off;           // visible items of the row menu with the customer-service mode off
    QStringList menu_on;            // ... and on
    int boxes;                      // keyword boxes
    QStringList transparent_labels; // labels that show through to the controls under them
};

const std::vector<std::pair<const char*, WindowKind>>& window_kinds()
{
    static const std::vector<std::pair<const char*, WindowKind>> kinds = {
        {"MSDS",
         {WindowId::Msds, &msds_state, u"MSDS文档查询"_s, QSize(800, 574), u"msds"_s, u"文档名称"_s,
          QString(), u"链接"_s, 1, TabSwitch::BeforeReadyTest, QStringList{u"详细信息"_s},
          QStringList{u"详细信息"_s}, 1, QStringList{u"透明标签1"_s, u"透明标签2"_s}}},
        {"instrument",
         {WindowId::Instrument, &instrument_state, u"仪器查询"_s, QSize(800, 600), u"yiqi"_s, u"产品名称"_s,
          u"产品图片"_s, u"产品网址"_s, 2, TabSwitch::AfterReadyTest,
          QStringList{u"预览信息"_s, u"详细信息"_s},
          QStringList{u"预览信息"_s, u"详细信息"_s, u"跳转到阿拉丁"_s}, 1, QStringList{u"透明标签1"_s}}},
        {"reagent",
         {WindowId::Reagent, &reagent_state, u"试剂查询"_s, QSize(800, 574), u"shiji2"_s, u"产品名称"_s,
          u"图片地址"_s, u"链接"_s, 2, TabSwitch::BeforeReadyTest, QStringList{u"预览信息"_s, u"详细信息"_s},
          QStringList{u"预览信息"_s, u"详细信息"_s, u"跳转到阿拉丁"_s}, 2,
          QStringList{u"透明标签1"_s, u"透明标签2"_s}}},
        {"imported",
         {WindowId::Imported, &imported_state, u"进口试剂查询"_s, QSize(800, 574), u"jksj"_s, u"产品名称"_s,
          u"图片地址"_s, u"链接"_s, 2, TabSwitch::AfterReadyTest, QStringList{u"预览信息"_s, u"详细信息"_s},
          QStringList{u"预览信息"_s, u"详细信息"_s}, 3, QStringList{u"透明标签1"_s, u"透明标签2"_s}}},
    };
    return kinds;
}

constexpr int bulk_rows = 3000;
} // namespace
Q_DECLARE_METATYPE(WindowKind)
Q_DECLARE_METATYPE(PreviewStep)

class TestQueryFrame : public QObject
{
    Q_OBJECT
    testsupport::TestDb db_;
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    testsupport::RecordingBrowser browser_;
    QPointer<QWidget> w_;
    WindowKind kind_;

    QueryFrame* frame() const { return frame_of(w_); }
    ListView* list() const { return frame()->controls().result_list; }
    QString status() const { return frame()->controls().status_label->text(); }
    QTabWidget* tab() const { return frame()->controls().operations_tab; }
    const KeywordBox& first_box() const { return frame()->keyword_boxes().front(); }

    void open(const WindowKind& kind)
    {
        if (w_ && kind.id != kind_.id)
            close_and_destroy(w_);
        kind_ = kind;
        if (!w_)
            w_ = open_window(kind.id);
        QVERIFY(w_);
        QVERIFY(frame());
    }
    // Types the keyword into the first search box and presses its button; waits for the worker to
    // end when one started.
    void search(const QString& keyword)
    {
        first_box().box->setText(keyword);
        const int started = query_test_hooks::workers_started;
        QTest::mouseClick(first_box().button, Qt::LeftButton);
        if (query_test_hooks::workers_started != started)
            QTRY_VERIFY_WITH_TIMEOUT(kind_.state->ready.load() == 1, 60000);
    }
    int row_named(const QString& name) const
    {
        for (int r = 0; r < list()->row_count(); ++r)
            if (gbk_to_unicode(list()->cell_text(r, kind_.name_list_column)) == name)
                return r;
        return -1;
    }
    QStringList visible_menu_items() const
    {
        QStringList items;
        for (QAction* a : frame()->row_menu().menu->actions())
            if (a->isVisible())
                items << a->text();
        return items;
    }
    QString first_preview_field() const { return frame()->preview()->fields.front().box->text(); }

    static void add_kind_rows()
    {
        QTest::addColumn<WindowKind>("kind");
        for (const auto& [tag, kind] : window_kinds())
            QTest::newRow(tag) << kind;
    }
    static void add_preview_kind_rows()
    {
        QTest::addColumn<WindowKind>("kind");
        for (const auto& [tag, kind] : window_kinds())
            if (!kind.picture_column.isEmpty())
                QTest::newRow(tag) << kind;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = testsupport::make_database("query_frame");
        const QString http =
            QStringLiteral("http://127.0.0.1:%1/static/instrument/").arg(testsupport::http_port());
        QString sql = u"SET SESSION max_recursive_iterations = 100000;"_s;
        for (const auto& [tag, kind] : window_kinds()) {
            // Three named rows (a picture, a late picture, none) and a bulk of rows to search.
            const QString t = kind.table, name = kind.name_column, link = kind.page_column;
            const QString pic = kind.picture_column;
            const QStringList names{u"帧测试 甲"_s, u"帧测试 乙"_s, u"帧测试 丙"_s};
            const QStringList pictures{http + u"red.gif"_s, http + u"blue.jpg?delay=2"_s, QString()};
            for (int i = 0; i < 3; ++i) {
                const QString address = u"http://frame.test/%1/%2"_s.arg(t).arg(i + 1);
                if (pic.isEmpty())
                    sql += u"INSERT INTO %1 (%2, %3) VALUES ('%4', '%5');"_s.arg(t, name, link, names[i],
                                                                                 address);
                else
                    sql += u"INSERT INTO %1 (%2, %3, %4) VALUES ('%5', '%6', '%7');"_s.arg(
                        t, name, link, pic, names[i], address, pictures[i]);
            }
            sql += u"INSERT INTO %1 (%2, %3) WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM "
                   "seq WHERE n < %4) SELECT CONCAT('批量 ', LPAD(n, 6, '0')), "
                   "CONCAT('http://frame.test/bulk/', n) FROM seq;"_s.arg(t, name, link)
                       .arg(bulk_rows);
        }
        QVERIFY(testsupport::admin_sql(sql, db_.database));
        QVERIFY(start_query_program(folder_, db_, QStringLiteral("browser=") + browser_.path()));
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
    }

    void cleanupTestCase()
    {
        close_and_destroy(w_);
        set_service_mode(0);
        dialogs_unscript();
    }

    void opens_with_the_frame_data() { add_kind_rows(); }
    void opens_with_the_frame()
    {
        QFETCH(WindowKind, kind);
        close_and_destroy(w_);
        open(kind);
        QVERIFY(QTest::qWaitForWindowExposed(w_));
        QCOMPARE(kind.state->ready.load(), 1);
        QCOMPARE(w_->windowTitle(), kind.title);
        QCOMPARE(w_->size(), kind.size);
        QCOMPARE(w_->minimumSize(), kind.size);
        QCOMPARE(w_->maximumSize(), kind.size);
        QCOMPARE(w_->palette().color(QPalette::Window), QColor(0xEC, 0xEC, 0xEC));
        QCOMPARE(status(), u" 准备就绪"_s);
        QCOMPARE(tab()->currentIndex(), 0);
        QVERIFY(!frame()->keyword_boxes().empty());
        for (const KeywordBox& k : frame()->keyword_boxes()) {
            QCOMPARE(k.box->text(), k.placeholder);
            QVERIFY(!k.box->hasFocus());
            QCOMPARE(k.box->font().families().value(0), u"SimSun"_s);
            QCOMPARE(k.box->font().pixelSize(), 12);
        }
        QCOMPARE(list()->font().families().value(0), u"SimSun"_s);
        // The list's columns are those of the column table.
        const std::vector<ListColumn>& columns = frame()->columns();
        QCOMPARE(list()->column_count(), int(columns.size()));
        QVERIFY(list()->isColumnHidden(0));
        for (int c = 0; c < list()->column_count(); ++c) {
            QCOMPARE(gbk_to_unicode(list()->column_title(c)), columns[size_t(c)].title);
            if (c > 0)
                QCOMPARE(list()->columnWidth(c), columns[size_t(c)].width);
        }
        // Columns 0 and 1 never sort.
        QVERIFY(!columns[0].sort_key && !columns[1].sort_key);
        QCOMPARE(frame()->row_menu().menu->title(), u"试剂操作"_s);
        QCOMPARE(frame()->news()->timer()->interval(), 5000);
        QVERIFY(frame()->news()->timer()->isActive());
    }

    // The bottom row (即时沟通, 客服在线, the news icon and headline) lies wholly inside the window
    // above the status label, which runs along the window's bottom edge; both tab controls, with
    // each of their pages made current in turn, keep every visible control inside the window, above
    // the bottom row and with its lower edge inside the control that holds it. The banner alone is
    // wider than the window: it is checked from top to bottom only.
    void pages_fit_above_the_bottom_row_data() { add_kind_rows(); }
    void pages_fit_above_the_bottom_row()
    {
        QFETCH(WindowKind, kind);
        close_and_destroy(w_);
        open(kind);
        QVERIFY(QTest::qWaitForWindowExposed(w_));
        const QueryFrameControls& c = frame()->controls();
        const QRect window = w_->rect();
        const auto in_window = [this](const QWidget* x) {
            return QRect(x->mapTo(w_.data(), QPoint(0, 0)), x->size());
        };
        const auto describe = [&](const QWidget* x) {
            const QRect r = in_window(x);
            return u"%1 (%2) at %3,%4 %5 x %6"_s
                .arg(x->objectName(), QString::fromLatin1(x->metaObject()->className()))
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };

        const QRect status = in_window(c.status_label);
        QCOMPARE(status, QRect(0, window.height() - 24, window.width(), 24));
        const std::vector<const QWidget*> bottom_row{c.chat_button, c.service_button,
                                                     control<QWidget>(w_, "图形按钮1"), c.news_label};
        int row_top = window.height();
        for (const QWidget* x : bottom_row) {
            QVERIFY2(x->isVisible(), qPrintable(describe(x)));
            QVERIFY2(window.contains(in_window(x)) && in_window(x).bottom() < status.top(),
                     qPrintable(describe(x)));
            row_top = std::min(row_top, in_window(x).top());
        }

        auto* outer = control<QTabWidget>(w_, "高级选择夹1");
        QVERIFY2(window.contains(in_window(outer)) && in_window(outer).bottom() < row_top,
                 qPrintable(describe(outer)));
        const auto misplaced = [&] {
            QStringList found;
            for (const QWidget* x : outer->findChildren<QWidget*>()) {
                if (!x->isVisible())
                    continue;
                const QRect r = in_window(x);
                const bool across = x == c.banner || (r.left() >= 0 && r.right() <= window.right());
                // The control that holds it does not cut off its lower edge.
                const bool held = r.bottom() <= in_window(x->parentWidget()).bottom();
                if (!across || !held || r.top() < 0 || r.bottom() >= row_top)
                    found << describe(x);
            }
            return found;
        };
        for (QTabWidget* tab : {outer, c.operations_tab}) {
            for (int page = 0; page < tab->count(); ++page) {
                outer->setCurrentIndex(tab == outer ? page : 0);
                tab->setCurrentIndex(page);
                const QStringList found = misplaced();
                QVERIFY2(
                    found.isEmpty(),
                    qPrintable(
                        u"%1 page %2 (bottom row at %3): "_s.arg(tab->objectName()).arg(page).arg(row_top) +
                        found.join(u"; "_s)));
            }
            tab->setCurrentIndex(0);
        }
    }

    // A press at y 12 on the outer tab header "仪器查询" switches to that tab, also where a
    // transparent label lies over the header; no transparent label takes a press.
    void transparent_labels_let_presses_through_data() { add_kind_rows(); }
    void transparent_labels_let_presses_through()
    {
        QFETCH(WindowKind, kind);
        close_and_destroy(w_);
        open(kind);
        QVERIFY(QTest::qWaitForWindowExposed(w_));
        auto* outer = control<QTabWidget>(w_, "高级选择夹1");
        QCOMPARE(outer->tabText(1), u"仪器查询"_s);
        const QTabBar* bar = outer->tabBar();
        const QPoint header(bar->mapTo(w_.data(), bar->tabRect(1).center()).x(), 12);
        QCOMPARE(outer->currentIndex(), 0);
        QTest::mouseClick(w_->windowHandle(), Qt::LeftButton, {}, header);
        QCOMPARE(outer->currentIndex(), 1);
        outer->setCurrentIndex(0);
        for (const QString& name : kind.transparent_labels) {
            const auto* label = control<QLabel>(w_, name);
            QVERIFY2(label->isVisible(), qPrintable(name));
            QVERIFY2(w_->childAt(label->mapTo(w_.data(), label->rect().center())) != label, qPrintable(name));
        }
    }

    void row_menu_follows_the_service_mode_data()
    {
        QTest::addColumn<WindowKind>("kind");
        QTest::addColumn<bool>("mode_at_creation");
        for (const auto& [tag, kind] : window_kinds()) {
            QTest::newRow(qPrintable(QString::fromLatin1(tag) + u" opened with the mode off"_s))
                << kind << false;
            QTest::newRow(qPrintable(QString::fromLatin1(tag) + u" opened with the mode on"_s))
                << kind << true;
        }
    }
    void row_menu_follows_the_service_mode()
    {
        QFETCH(WindowKind, kind);
        QFETCH(bool, mode_at_creation);
        close_and_destroy(w_);
        set_service_mode(mode_at_creation ? 1 : 0);
        open(kind);
        QCOMPARE(visible_menu_items(), mode_at_creation ? kind.menu_on : kind.menu_off);
        set_service_mode(mode_at_creation ? 0 : 1);
        QCOMPARE(visible_menu_items(), mode_at_creation ? kind.menu_off : kind.menu_on);
        set_service_mode(mode_at_creation ? 1 : 0);
        QCOMPARE(visible_menu_items(), mode_at_creation ? kind.menu_on : kind.menu_off);
        set_service_mode(0);
        close_and_destroy(w_);
    }

    // Every search button: the empty box and the placeholder are refused with the message; a keyword
    // of blanks starts a search that ends without a statement; the list keeps its rows.
    void refused_starts_data()
    {
        QTest::addColumn<WindowKind>("kind");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("keyword"); // null: the box's placeholder
        QTest::addColumn<bool>("message");
        for (const auto& [tag, kind] : window_kinds()) {
            for (int b = 0; b < kind.boxes; ++b) {
                const QString row = QString::fromLatin1(tag) + u" box %1 "_s.arg(b);
                QTest::newRow(qPrintable(row + u"placeholder"_s)) << kind << b << QString() << true;
                QTest::newRow(qPrintable(row + u"empty box"_s)) << kind << b << u""_s << true;
                QTest::newRow(qPrintable(row + u"blanks only"_s)) << kind << b << u"   "_s << false;
            }
        }
    }
    void refused_starts()
    {
        QFETCH(WindowKind, kind);
        QFETCH(int, box);
        QFETCH(QString, keyword);
        QFETCH(bool, message);
        open(kind);
        search(u"帧测试"_s);
        QCOMPARE(list()->row_count(), 3);
        const QString before = status();
        dialogs_clear_calls();
        const int started = query_test_hooks::workers_started;
        const int statements = query_test_hooks::statements_run;
        const KeywordBox& k = frame()->keyword_boxes().at(size_t(box));
        k.box->setText(keyword.isNull() ? k.placeholder : keyword);
        QTest::mouseClick(k.button, Qt::LeftButton);
        if (query_test_hooks::workers_started != started)
            QTRY_VERIFY_WITH_TIMEOUT(kind.state->ready.load() == 1, 30000);
        const std::vector<DialogCall> calls = dialogs_calls();
        QCOMPARE(calls.size(), size_t(message ? 1 : 0));
        if (message) {
            QCOMPARE(calls[0].text, u" 请输入要查找的关键字！"_s);
            QCOMPARE(calls[0].title, u"温馨提示"_s);
            QCOMPARE(calls[0].icon, DialogIcon::None);
            QCOMPARE(query_test_hooks::workers_started, started);
            QCOMPARE(status(), before);
        } else {
            QCOMPARE(query_test_hooks::workers_started, started + 1);
            QCOMPARE(status(), u" 查找数据中..请耐心等候！"_s);
        }
        QCOMPARE(query_test_hooks::statements_run.load(), statements);
        QCOMPARE(list()->row_count(), 3); // the list keeps its rows
        QCOMPARE(kind.state->ready.load(), 1);
        QCOMPARE(kind.state->cancel.load(), 0);
    }

    void keyword_that_gbk_cannot_hold_finds_nothing_data() { add_kind_rows(); }
    void keyword_that_gbk_cannot_hold_finds_nothing()
    {
        QFETCH(WindowKind, kind);
        open(kind);
        search(u"帧测试"_s);
        QCOMPARE(list()->row_count(), 3);
        const int statements = query_test_hooks::statements_run;
        search(u"帧测试¿"_s);
        QCOMPARE(query_test_hooks::statements_run.load(), statements);
        QCOMPARE(list()->row_count(), 0);
        QCOMPARE(status(), u" 查找完毕！ 共找到相关数据0条"_s);
        QCOMPARE(kind.state->ready.load(), 1);
        QCOMPARE(first_box().box->text(), u"帧测试¿"_s);
        // The next search runs as usual.
        search(u"帧测试"_s);
        QCOMPARE(list()->row_count(), 3);
        QCOMPARE(query_test_hooks::statements_run.load(), statements + 1);
    }

    void search_button_while_busy_data() { add_kind_rows(); }
    void search_button_while_busy()
    {
        QFETCH(WindowKind, kind);
        open(kind);
        const int started = query_test_hooks::workers_started;
        {
            RowGate gate(2, false, *kind.state);
            first_box().box->setText(u"批量"_s);
            QTest::mouseClick(first_box().button, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 30000);
            tab()->setCurrentIndex(1);
            dialogs_clear_calls();
            for (const KeywordBox& k : frame()->keyword_boxes()) {
                k.box->setText(QString()); // not even the empty box is refused while busy
                QTest::mouseClick(k.button, Qt::LeftButton);
            }
            // The windows that switch before their ready test bring the list to the front.
            QCOMPARE(tab()->currentIndex(), kind.tab_switch == TabSwitch::BeforeReadyTest ? 0 : 1);
            QCOMPARE(dialogs_calls().size(), size_t(0));
            QCOMPARE(query_test_hooks::workers_started, started + 1);
            gate.release();
        }
        QTRY_COMPARE_WITH_TIMEOUT(status(), u" 查找完毕！ 共找到相关数据%1条"_s.arg(bulk_rows), 30000);
        tab()->setCurrentIndex(0);
    }

    void close_during_a_search_data() { add_kind_rows(); }
    void close_during_a_search()
    {
        QFETCH(WindowKind, kind);
        open(kind);
        {
            RowGate gate(100, true, *kind.state);
            first_box().box->setText(u"批量"_s);
            QTest::mouseClick(first_box().button, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 30000);
            QPointer<QWidget> w = w_;
            QLabel* status_label = frame()->controls().status_label;
            ListView* l = list();
            QVERIFY(w->close()); // waits, processing events, until the worker has ended
            QVERIFY(w);
            QCOMPARE(status_label->text(), u"正在退出...请稍后"_s);
            QCOMPARE(l->row_count(), 99); // rows read before the stop, none after
            QCOMPARE(kind.state->ready.load(), 1);
            QCOMPARE(kind.state->cancel.load(), 0);
            QTRY_VERIFY(!w);
        }
        open(kind);
        QCOMPARE(kind.state->ready.load(), 1);
        search(u"批量"_s);
        QCOMPARE(status(), u" 查找完毕！ 共找到相关数据%1条"_s.arg(bulk_rows));
        QCOMPARE(list()->row_count(), bulk_rows);
    }

    // A close that the window thread handles before the worker's first write: " 查找数据中.."
    // must not replace "正在退出...请稍后".
    void searching_status_stays_away_once_a_close_started_data() { add_kind_rows(); }
    void searching_status_stays_away_once_a_close_started()
    {
        QFETCH(WindowKind, kind);
        open(kind);
        first_box().box->setText(u"批量"_s);
        QPointer<QWidget> w = w_;
        QLabel* status_label = frame()->controls().status_label;
        QStringList seen;
        QObject probe;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &probe, [&] {
            if (w && (seen.isEmpty() || seen.last() != status_label->text()))
                seen << status_label->text();
        });
        first_box().search_click(); // ready := 0, the worker starts; no event is processed before the close
        QCOMPARE(kind.state->ready.load(), 0);
        poll.start(0);
        QVERIFY(w->close());
        poll.stop();
        QCOMPARE(status_label->text(), u"正在退出...请稍后"_s);
        QVERIFY2(!seen.contains(u" 查找数据中..请耐心等候！"_s), qPrintable(seen.join(u'|')));
        QTRY_VERIFY(!w);
        QCOMPARE(kind.state->ready.load(), 1);
    }

    // The detail handler waits for a connection that another thread holds; the window is closed
    // meanwhile. It is destroyed only after the handler has returned, and the page still opens.
    void close_while_a_page_handler_waits_data() { add_kind_rows(); }
    void close_while_a_page_handler_waits()
    {
        QFETCH(WindowKind, kind);
        open(kind);
        search(u"帧测试"_s);
        const int row = row_named(u"帧测试 乙"_s);
        QVERIFY(row >= 0);
        list()->set_current_row(row);
        browser_.clear();
        QPointer<QWidget> w = w_;
        bool handler_returned = false;
        bool destroyed_before_return = false;
        connect(w, &QObject::destroyed, this, [&] { destroyed_before_return = !handler_returned; });
        {
            HeldConnection held;
            QTimer::singleShot(50, w, [w] { w->close(); });
            QTimer::singleShot(400, this, [&held] { held.release(); });
            frame()->row_menu().details->trigger(); // waits for the connection, processing events
            handler_returned = true;
        }
        QVERIFY(!destroyed_before_return);
        QVERIFY(!w || !w->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
        QVERIFY(!destroyed_before_return);
        QTRY_COMPARE_WITH_TIMEOUT(browser_.lines(), QStringList{u"http://frame.test/%1/2"_s.arg(kind.table)},
                                  10000);
        // The next opening is a new, ready window.
        open(kind);
        QCOMPARE(kind.state->ready.load(), 1);
        QCOMPARE(list()->row_count(), 0);
    }

    // Reopened while the deletion waits for a handler: the window stays open and closes normally.
    void reopened_while_a_page_handler_waits()
    {
        const WindowKind kind = window_kinds().front().second;
        close_and_destroy(w_);
        open(kind);
        search(u"帧测试"_s);
        list()->set_current_row(0);
        QPointer<QWidget> w = w_;
        {
            HeldConnection held;
            QTimer::singleShot(50, w, [w] { w->close(); });
            QTimer::singleShot(150, this, [kind] { open_window(kind.id); });
            QTimer::singleShot(300, this, [&held] { held.release(); });
            frame()->row_menu().details->trigger();
        }
        // A deletion that the close had left for the handler's end would happen now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(open_window(kind.id), w.data());
        close_and_destroy(w_);
    }

    void thread_that_cannot_start_leaves_the_window_ready_data() { add_kind_rows(); }
    void thread_that_cannot_start_leaves_the_window_ready()
    {
        QFETCH(WindowKind, kind);
        open(kind);
        search(u"帧测试"_s);
        const QString shown = status();
        const int started = query_test_hooks::workers_started;
        worker_thread_seam::fail_thread_start = true;
        first_box().box->setText(u"批量"_s);
        QTest::mouseClick(first_box().button, Qt::LeftButton);
        if (frame()->preview()) {
            list()->set_current_row(0);
            frame()->row_menu().preview->trigger();
        }
        worker_thread_seam::fail_thread_start = false;
        QCOMPARE(query_test_hooks::workers_started.load(), started);
        QCOMPARE(kind.state->ready.load(), 1);
        QCOMPARE(kind.state->cancel.load(), 0);
        QCOMPARE(status(), shown);
        QCOMPARE(list()->row_count(), 3);
        QCOMPARE(query_test_hooks::previews_finished.load(), query_test_hooks::previews_started.load());
        // The next search runs.
        search(u"批量"_s);
        QCOMPARE(list()->row_count(), bulk_rows);
    }

    void preview_started_last_keeps_the_page_data() { add_preview_kind_rows(); }
    void preview_started_last_keeps_the_page()
    {
        QFETCH(WindowKind, kind);
        open(kind);
        search(u"帧测试"_s);
        wait_previews();
        const int fetches = query_test_hooks::preview_fetches;
        // 乙's picture arrives late; 丙 (no picture), previewed after it, keeps the page.
        frame()->preview()->fields.front().box->clear();
        list()->set_current_row(row_named(u"帧测试 乙"_s));
        frame()->row_menu().preview->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(first_preview_field(), u"帧测试 乙"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(query_test_hooks::preview_fetches.load() > fetches, 10000);
        list()->set_current_row(row_named(u"帧测试 丙"_s));
        Q_EMIT list()->double_clicked();
        wait_previews();
        QCOMPARE(tab()->currentIndex(), 1);
        QCOMPARE(first_preview_field(), u"帧测试 丙"_s);
        QVERIFY(frame()->preview()->picture->pixmap().isNull());
        QVERIFY(frame()->preview()->loading_label->isHidden());
    }

    void superseded_preview_stops_data()
    {
        QTest::addColumn<WindowKind>("kind");
        QTest::addColumn<PreviewStep>(
            "held_at"); // the step before which the first preview waits for the second
        for (const auto& [tag, kind] : window_kinds()) {
            if (kind.picture_column.isEmpty())
                continue;
            QTest::newRow(qPrintable(QString::fromLatin1(tag) + u" before its lookup"_s))
                << kind << PreviewStep::Lookup;
            QTest::newRow(qPrintable(QString::fromLatin1(tag) + u" before its fetch"_s))
                << kind << PreviewStep::Fetch;
        }
    }
    void superseded_preview_stops()
    {
        QFETCH(WindowKind, kind);
        QFETCH(PreviewStep, held_at);
        open(kind);
        search(u"帧测试"_s);
        wait_previews();
        // The first preview (甲, with a picture) waits before its step until the second (乙) has
        // taken the page.
        const int first_seq = frame()->previews_started() + 1;
        std::atomic<bool> second_took{false};
        query_test_hooks::before_preview_step = [&](int seq, PreviewStep step) {
            if (seq != first_seq || step != held_at)
                return;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!second_took && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        const int lookups = query_test_hooks::preview_lookups;
        const int fetches = query_test_hooks::preview_fetches;
        frame()->preview()->fields.front().box->clear();
        list()->set_current_row(row_named(u"帧测试 甲"_s));
        frame()->row_menu().preview->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(first_preview_field(), u"帧测试 甲"_s, 10000);
        list()->set_current_row(row_named(u"帧测试 丙"_s));
        frame()->row_menu().preview->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(first_preview_field(), u"帧测试 丙"_s, 10000);
        second_took = true;
        wait_previews();
        query_test_hooks::before_preview_step = nullptr;
        // 丙 looked up and fetched nothing (no address); 甲 stopped before its step.
        QCOMPARE(query_test_hooks::preview_lookups.load() - lookups, held_at == PreviewStep::Lookup ? 1 : 2);
        QCOMPARE(query_test_hooks::preview_fetches.load() - fetches, 0);
        QCOMPARE(first_preview_field(), u"帧测试 丙"_s);
        QVERIFY(frame()->preview()->picture->pixmap().isNull());
        QVERIFY(frame()->preview()->loading_label->isHidden());
        // A preview that nothing supersedes shows its picture.
        list()->set_current_row(row_named(u"帧测试 甲"_s));
        frame()->row_menu().preview->trigger();
        wait_previews();
        QCOMPARE(first_preview_field(), u"帧测试 甲"_s);
        const QImage shown = frame()->preview()->picture->pixmap().toImage();
        QVERIFY(!shown.isNull());
        const QSize box = frame()->preview()->picture->size();
        QVERIFY(shown.width() == box.width() || shown.height() == box.height()); // fitted into the box
        QVERIFY(shown.width() <= box.width() && shown.height() <= box.height());
    }

    void preview_running_at_close_writes_nothing_data() { add_preview_kind_rows(); }
    void preview_running_at_close_writes_nothing()
    {
        QFETCH(WindowKind, kind);
        open(kind);
        search(u"帧测试"_s);
        wait_previews();
        frame()->preview()->fields.front().box->clear();
        list()->set_current_row(row_named(u"帧测试 乙"_s));
        frame()->row_menu().preview->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(first_preview_field(), u"帧测试 乙"_s, 10000);
        close_and_destroy(w_); // no search runs: closes at once, the preview still fetches
        wait_previews();
        open(kind);
        QVERIFY(frame()->preview()->picture->pixmap().isNull());
        QCOMPARE(first_preview_field(), QString());
        close_and_destroy(w_);
    }
};

QTEST_MAIN(TestQueryFrame)
#include "tst_query_frame.moc"
