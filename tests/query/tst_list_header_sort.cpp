// The column sort on a header click in the four query windows, against the test servers: the
// message on an empty list (any column), columns 0 and 1 and clicks during a search changing
// nothing, the arrow flip by the bare name's GBK length, the direction that the new arrow means for
// number and text keys (titles without an arrow included), rows moving whole with their running
// numbers and keys and the current row, a list of one row, and the pending events processed after
// the reagent and imported-reagent sorts only.
#include "dialogs.h"
#include "gbk.h"
#include "list_view.h"
#include "query_test_util.h"
#include "query_windows.h"

#include <QHeaderView>
#include <QLineEdit>

#include <map>

using namespace querytest;
using namespace Qt::StringLiterals;

namespace {
// What the tests need to drive one query window without branching on its type. kinds() fills it
// and open() copies the chosen entry into kind_, which the helpers and tests then read.
struct Kind
{
    WindowId id;
    // Points to the window's shared state object, so search() sees ready change as the search
    // proceeds.
    const QueryWindowState* state;
    QString keyword; // finds the four rows of the fixture (two in 试剂 MSDS)
    // Bounds the column loops, and the value 2 also tells names() that the name sits in column 1.
    int columns;
};

// The keys double as the "window" value of the data rows, and open() looks them up with at(),
// which throws on an unknown name. The map is built once on first use, so references into it stay
// valid.
const std::map<QString, Kind>& kinds()
{
    static const std::map<QString, Kind> k = {
        {u"instrument"_s, {WindowId::Instrument, &instrument_state, u"排序仪"_s, 8}},
        {u"reagent"_s, {WindowId::Reagent, &reagent_state, u"排序剂"_s, 6}},
        {u"imported"_s, {WindowId::Imported, &imported_state, u"排序进口"_s, 9}},
        {u"MSDS"_s, {WindowId::Msds, &msds_state, u"排序文档"_s, 2}},
    };
    return k;
}
} // namespace

// The fixture keeps one database and at most one window for the whole run. A window is reused
// while consecutive data rows name the same one, so titles and arrows left by one test are the
// starting point of the next.
class TestListHeaderSort : public QObject
{
    Q_OBJECT
    testsupport::TestDb db_;
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    // A QPointer turns null when its widget is destroyed, which lets open() read null as "no
    // window yet".
    QPointer<QWidget> w_;
    Kind kind_{};

    QueryFrame* frame() const { return frame_of(w_); }
    ListView* list() const { return frame()->controls().result_list; }

    // Closes the current window if it is of another kind, then opens the wanted one if none is
    // left. kind_ is set in both cases, since search() and names() depend on it.
    void open(const QString& name)
    {
        const Kind& k = kinds().at(name);
        if (w_ && k.id != kind_.id)
            close_and_destroy(w_);
        kind_ = k;
        if (!w_)
            w_ = open_window(k.id);
        QVERIFY(w_);
        QVERIFY(frame());
    }
    // Runs a search through the first keyword box and waits up to 60 seconds for ready to become
    // 1, with events processed meanwhile. The wait relies on ready no longer being 1 when the
    // click returns, or the end of an earlier search would satisfy it.
    void search(const QString& keyword)
    {
        const KeywordBox& box = frame()->keyword_boxes().front();
        box.box->setText(keyword);
        QTest::mouseClick(box.button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(kind_.state->ready.load() == 1, 60000);
    }
    // A click on the header section of `column`, as the user makes it.
    void click_header(int column)
    {
        QHeaderView* h = list()->horizontalHeader();
        // The middle of the section keeps the click off the edges, where a header takes a drag for
        // a resize. A section at x 100 and 80 wide is clicked at x 140.
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // The list holds its titles as GBK bytes, so they are decoded before being compared with the
    // Unicode literals.
    QString title(int column) const { return gbk_to_unicode(list()->column_title(column)); }
    QStringList titles() const
    {
        QStringList t;
        for (int c = 0; c < list()->column_count(); ++c)
            t << title(c);
        return t;
    }
    // Column 2 of every row (the name; the document name in MSDS: column 1).
    QStringList names() const
    {
        QStringList n;
        const int column = kind_.columns == 2 ? 1 : 2;
        for (int r = 0; r < list()->row_count(); ++r)
            n << gbk_to_unicode(list()->cell_text(r, column));
        return n;
    }
    // Every cell of every row, rows in list order.
    std::vector<QByteArrayList> cells() const
    {
        // The cells stay undecoded, so comparing two snapshots is exact to the byte and also shows
        // a change in row order.
        std::vector<QByteArrayList> rows;
        for (int r = 0; r < list()->row_count(); ++r) {
            QByteArrayList row;
            for (int c = 0; c < list()->column_count(); ++c)
                row << list()->cell_text(r, c);
            rows.push_back(row);
        }
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = testsupport::make_database("list_header_sort");
        // The rows go in as 丙 甲 乙 丁, which matches none of the expected orders in either
        // direction, so a list left in insertion order cannot pass as sorted. Names within a table
        // share a prefix, so the last character decides the text order.
        const QString sql =
            u"INSERT INTO yiqi (产品名称, 产品型号, 产品价格) VALUES ('排序仪 丙', 'M-3', 300), "
            "('排序仪 甲', 'M-1', 1200), ('排序仪 乙', 'M-2', 45), ('排序仪 丁', 'M-4', 75);"
            "INSERT INTO shiji2 (产品名称, 产品别名, CAS号) VALUES ('排序剂 丙', '乙醇', '64-17-5'), "
            "('排序剂 甲', '水', '7732-18-5'), ('排序剂 乙', '丙酮', '67-64-1'), ('排序剂 丁', '', '无');"
            "INSERT INTO jksj (产品名称, 生产商, 产品价格) VALUES ('排序进口 丙', 'Merck', '12.5'), "
            "('排序进口 甲', 'Alfa', '100'), ('排序进口 乙', 'Sigma', '面议'), ('排序进口 丁', 'TCI', '3');"
            "INSERT INTO msds (文档名称) VALUES ('排序文档 一'), ('排序文档 二');"_s;
        QVERIFY(testsupport::admin_sql(sql, db_.database));
        QVERIFY(start_query_program(folder_, db_));
    }

    void init()
    {
        // Runs before each data row and answers any dialog with a default answer. The tests count
        // the recorded calls per data row, so the record has to start empty here.
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
    }
    void cleanup() { dialogs_unscript(); }
    // open() closes a window when it switches to another kind, so just the last one is left to
    // close.
    void cleanupTestCase() { close_and_destroy(w_); }

    void empty_list_says_so_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("column");
        for (const auto& [name, kind] : kinds())
            for (int column : {0, 1, 2})
                if (column < kind.columns)
                    QTest::newRow(qPrintable(u"%1, column %2"_s.arg(name).arg(column))) << name << column;
    }

    void empty_list_says_so()
    {
        QFETCH(QString, window);
        QFETCH(int, column);
        open(window);
        // The click has to meet an empty list whatever an earlier test left in the window.
        list()->delete_all_rows();
        const QStringList before = titles();
        click_header(column);
        // Read straight after the click, so the message must come from within the click handling.
        // Columns 0 and 1 are expected to give it too, which means the check for an empty list
        // comes before the check of the column.
        const std::vector<DialogCall> calls = dialogs_calls();
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].kind, DialogCall::Message);
        QCOMPARE(calls[0].text, u"没有数据可提供排序哦！"_s);
        QCOMPARE(calls[0].title, u"温馨提示！"_s);
        QCOMPARE(calls[0].icon, DialogIcon::None);
        QCOMPARE(calls[0].buttons, DialogButtons::Ok);
        QCOMPARE(titles(), before);
    }

    void columns_0_and_1_never_sort_data()
    {
        QTest::addColumn<QString>("window");
        for (const auto& [name, kind] : kinds())
            QTest::newRow(qPrintable(name)) << name;
    }

    void columns_0_and_1_never_sort()
    {
        QFETCH(QString, window);
        open(window);
        search(kind_.keyword);
        // With fewer than two rows a wrong sort would leave the cells unchanged and go unnoticed.
        QVERIFY(list()->row_count() >= 2);
        const std::vector<QByteArrayList> before = cells();
        const QStringList titles_before = titles();
        click_header(0);
        click_header(1);
        QCOMPARE(cells(), before);
        QCOMPARE(titles(), titles_before);
        QVERIFY(dialogs_calls().empty());
    }

    void no_sort_while_a_search_runs_data() { columns_0_and_1_never_sort_data(); }

    void no_sort_while_a_search_runs()
    {
        QFETCH(QString, window);
        open(window);
        list()->delete_all_rows();
        const QStringList titles_before = titles();
        {
            // The gate holds the search while the headers are tried. It lives in its own block so
            // that it is destroyed before the wait for ready below, and a failed check that
            // returns early destroys it as well.
            RowGate gate(2, false, *kind_.state);
            const KeywordBox& box = frame()->keyword_boxes().front();
            box.box->setText(kind_.keyword);
            QTest::mouseClick(box.button, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 30000);
            // Emitting the signal reaches the window's handler for each column without a mouse
            // event. No message may appear either, although the list was emptied before the
            // search.
            for (int column = 0; column < kind_.columns; ++column)
                Q_EMIT list()->header_clicked(column);
            QCOMPARE(titles(), titles_before);
            QVERIFY(dialogs_calls().empty());
        }
        QTRY_VERIFY_WITH_TIMEOUT(kind_.state->ready.load() == 1, 30000);
        // Checked again after the search has ended, so a click that was merely put off until then
        // would show up as a flipped arrow.
        QCOMPARE(titles(), titles_before);
    }

    // The direction follows the new arrow: number keys "↓" descending, text keys "↓" ascending.
    void first_and_second_click_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("first_title");
        QTest::addColumn<QStringList>("first_order");
        QTest::addColumn<QString>("second_title");
        QTest::addColumn<QStringList>("second_order");
        // GBK byte order: 丙 B1FB < 丁 B6A1 < 甲 BCD7 < 乙 D2D2.
        QTest::newRow("instrument 产品名称, text")
            << u"instrument"_s << 2 << u"产品名称↓"_s
            << QStringList{u"排序仪 丙"_s, u"排序仪 丁"_s, u"排序仪 甲"_s, u"排序仪 乙"_s} << u"产品名称↑"_s
            << QStringList{u"排序仪 乙"_s, u"排序仪 甲"_s, u"排序仪 丁"_s, u"排序仪 丙"_s};
        // The prices tell a number sort from a text sort: descending as text they would run 75,
        // 45, 300, 1200. The bare name is eight GBK bytes, as is that of 产品名称, so the length alone
        // does not separate number from text.
        QTest::newRow("instrument 产品价格, number: 1200 300 75 45")
            << u"instrument"_s << 7 << u"产品价格↓"_s
            << QStringList{u"排序仪 甲"_s, u"排序仪 丙"_s, u"排序仪 丁"_s, u"排序仪 乙"_s} << u"产品价格↑"_s
            << QStringList{u"排序仪 乙"_s, u"排序仪 丁"_s, u"排序仪 丙"_s, u"排序仪 甲"_s};
        QTest::newRow("reagent 产品名称, text")
            << u"reagent"_s << 2 << u"产品名称↓"_s
            << QStringList{u"排序剂 丙"_s, u"排序剂 丁"_s, u"排序剂 甲"_s, u"排序剂 乙"_s} << u"产品名称↑"_s
            << QStringList{u"排序剂 乙"_s, u"排序剂 甲"_s, u"排序剂 丁"_s, u"排序剂 丙"_s};
        // The number is the part before the first hyphen, so 7732-18-5 counts as 7732, and 无 has
        // no digits and counts as 0. As text, 无 would come first in descending order, because its
        // lead byte is above the digits.
        QTest::newRow("reagent CAS号, number of five-byte bare name: 7732 67 64 0")
            << u"reagent"_s << 5 << u"CAS号↓"_s
            << QStringList{u"排序剂 甲"_s, u"排序剂 乙"_s, u"排序剂 丙"_s, u"排序剂 丁"_s} << u"CAS号↑"_s
            << QStringList{u"排序剂 丁"_s, u"排序剂 丙"_s, u"排序剂 乙"_s, u"排序剂 甲"_s};
        // The makers are Alfa, Merck, Sigma and TCI in ascending order, which belong to 甲, 丙, 乙
        // and 丁.
        QTest::newRow("imported 生产商, text of six-byte bare name")
            << u"imported"_s << 7 << u"生产商↓"_s
            << QStringList{u"排序进口 甲"_s, u"排序进口 丙"_s, u"排序进口 乙"_s, u"排序进口 丁"_s}
            << u"生产商↑"_s
            << QStringList{u"排序进口 丁"_s, u"排序进口 乙"_s, u"排序进口 丙"_s, u"排序进口 甲"_s};
        // 面议 has no digits and counts as 0, so it lands below 3. A descending text sort would give
        // 面议, 3, 12.5, 100, exactly the reverse of the order expected here.
        QTest::newRow("imported 产品价格, number: 100 12.5 3 面议")
            << u"imported"_s << 8 << u"产品价格↓"_s
            << QStringList{u"排序进口 甲"_s, u"排序进口 丙"_s, u"排序进口 丁"_s, u"排序进口 乙"_s}
            << u"产品价格↑"_s
            << QStringList{u"排序进口 乙"_s, u"排序进口 丁"_s, u"排序进口 丙"_s, u"排序进口 甲"_s};
    }

    void first_and_second_click()
    {
        QFETCH(QString, window);
        QFETCH(int, column);
        QFETCH(QString, first_title);
        QFETCH(QStringList, first_order);
        QFETCH(QString, second_title);
        QFETCH(QStringList, second_order);
        open(window);
        search(kind_.keyword);
        // Each row as the search gave it, by name: its key, running number and every cell.
        std::map<QString, QByteArrayList> rows;
        // Column 2 holds the name in the three windows used by this test. The size check that
        // follows proves that four distinct names were found, so no row has overwritten another in
        // the map.
        for (const QByteArrayList& row : cells())
            rows[gbk_to_unicode(row[2])] = row;
        QCOMPARE(rows.size(), size_t(4));
        // The chosen row ends up last after the first click and first after the second, since the
        // two orders are reversed. A current row that kept its index instead of following its row
        // would fail one of the checks.
        list()->set_current_row(names().indexOf(first_order.last()));

        click_header(column);
        QCOMPARE(title(column), first_title);
        QCOMPARE(names(), first_order);
        for (const QByteArrayList& row : cells())
            QCOMPARE(row, rows.at(gbk_to_unicode(row[2])));
        // value() gives an empty string for an index out of range, so a lost current row fails the
        // comparison instead of reading outside the list.
        QCOMPARE(names().value(list()->current_row()), first_order.last());
        // The other titles keep their arrows.
        for (int c = 2; c < kind_.columns; ++c)
            if (c != column)
                QVERIFY(title(c).endsWith(u'↑'));

        // The title now ends in "↓", so this click turns it back to "↑". That also restores the
        // starting state for the next data row in the same window.
        click_header(column);
        QCOMPARE(title(column), second_title);
        QCOMPARE(names(), second_order);
        QCOMPARE(names().value(list()->current_row()), first_order.last());
        QVERIFY(dialogs_calls().empty());
        // The arrows stay for the next search: the titles are the window's, not the rows'.
        search(kind_.keyword);
        QCOMPARE(title(column), second_title);
    }

    // A title without an arrow takes "↑": number keys ascending, text keys descending.
    void title_without_arrow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("bare");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("number") << u"instrument"_s << 7 << u"产品价格"_s
                                << QStringList{u"排序仪 乙"_s, u"排序仪 丁"_s, u"排序仪 丙"_s,
                                               u"排序仪 甲"_s};
        QTest::newRow("text") << u"reagent"_s << 2 << u"产品名称"_s
                              << QStringList{u"排序剂 乙"_s, u"排序剂 甲"_s, u"排序剂 丁"_s, u"排序剂 丙"_s};
    }

    void title_without_arrow()
    {
        QFETCH(QString, window);
        QFETCH(int, column);
        QFETCH(QString, bare);
        QFETCH(QStringList, order);
        open(window);
        search(kind_.keyword);
        // The title is replaced directly because a click on one that has an arrow would flip it.
        // With "↑" the prices then run 45, 75, 300, 1200, and the names run from 乙 (D2D2) down to
        // 丙 (B1FB).
        list()->set_column_title(column, unicode_to_gbk(bare));
        click_header(column);
        QCOMPARE(title(column), bare + u"↑"_s);
        QCOMPARE(names(), order);
        list()->set_column_title(column, unicode_to_gbk(bare + u"↑"_s));
    }

    void one_row_keeps_it_and_flips_the_arrow()
    {
        open(u"instrument"_s);
        // The full name matches a single fixture row, so the list is not empty and no message is
        // due.
        search(u"排序仪 甲"_s);
        QCOMPARE(list()->row_count(), 1);
        const std::vector<QByteArrayList> before = cells();
        const QString was = title(3);
        click_header(3);
        QCOMPARE(cells(), before);
        // The expected arrow is worked out from the title before the click, so the test does not
        // depend on what earlier tests left. It leaves column 3 flipped in this window, which
        // matters to any later test that expects "↑" there.
        QCOMPARE(title(3), was.endsWith(u'↑') ? u"产品型号↓"_s : u"产品型号↑"_s);
    }

    void events_processed_after_the_sort_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("processed");
        QTest::newRow("instrument: not processed") << u"instrument"_s << 2 << false;
        QTest::newRow("reagent: processed") << u"reagent"_s << 2 << true;
        QTest::newRow("imported: processed") << u"imported"_s << 2 << true;
        QTest::newRow("MSDS: no sort, not processed") << u"MSDS"_s << 1 << false;
    }

    void events_processed_after_the_sort()
    {
        QFETCH(QString, window);
        QFETCH(int, column);
        QFETCH(bool, processed);
        open(window);
        search(kind_.keyword);
        bool ran = false;
        // The queued call waits in the event queue, so ran can turn true during the emit below
        // only if the handler processes pending events itself.
        QMetaObject::invokeMethod(
            qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
        Q_EMIT list()->header_clicked(column);
        QCOMPARE(ran, processed);
        // Shows that the call really was pending in the cases where it had not run. The lambda
        // refers to the local ran, so it has to run while that variable still exists.
        QTRY_VERIFY(ran);
    }
};

QTEST_MAIN(TestListHeaderSort)
#include "tst_list_header_sort.moc"
