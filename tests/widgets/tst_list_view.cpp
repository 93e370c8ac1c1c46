// The list view (operations, batches from workers, the bulk rewrite, the shown order, keys), without
// a database.
#include "gbk.h"
#include "list_view.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Gives the GBK bytes that the list takes for titles and cell texts; checks on the list compare
// these bytes, checks on the model compare Unicode.
QByteArray g(const QString& s)
{
    return unicode_to_gbk(s);
}
} // namespace

// Each test builds its own ListView, so no test depends on what another left behind or on the
// order they run in.
class TestListView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operations()
    {
        ListView list;
        list.add_column(g(QStringLiteral("编号")), 0);
        list.add_column(g(QStringLiteral("名称↑")), 120);
        list.add_column("ID", 50);
        // Width 0 hides a column but does not drop it: it still counts in column_count and its
        // cells are written and read below like those of a visible one.
        QVERIFY(list.isColumnHidden(0));
        QCOMPARE(list.column_count(), 3);
        QCOMPARE(list.row_count(), 0);
        QCOMPARE(list.current_row(), -1);

        QCOMPARE(list.insert_row(0, "10"), 0);
        // The optional third argument is the image of column 0, and the return value is the index
        // at which the row landed.
        QCOMPARE(list.insert_row(1, "30", 2), 1);
        // Inserting at 1 pushes "30" down to row 2; its image 2 must go with it, which the check
        // on cell_image(2, 0) shows.
        QCOMPARE(list.insert_row(1, "20"), 1); // between the two
        QCOMPARE(list.row_count(), 3);
        QCOMPARE(list.cell_text(0, 0), QByteArray("10"));
        QCOMPARE(list.cell_text(1, 0), QByteArray("20"));
        QCOMPARE(list.cell_text(2, 0), QByteArray("30"));
        QCOMPARE(list.cell_image(2, 0), 2);
        // These are the values of a row nobody has set anything on: -1 for no image and no state
        // image, 0 for the row data.
        QCOMPARE(list.cell_image(0, 1), -1);
        QCOMPARE(list.row_state_image(0), -1);
        QCOMPARE(list.row_data(0), 0);

        // 0x5C is also the ASCII backslash, so this text comes through only if the bytes are
        // passed on with their length and decoded as GBK pairs.
        const QByteArray name = g(QStringLiteral("錦綸纤维")); // a GBK trail byte 0x5C
        list.set_cell_text(1, 1, std::string_view(name.constData(), size_t(name.size())));
        list.set_cell_image(1, 1, 0);
        list.set_row_state_image(1, 4);
        list.set_row_data(1, -7);
        QCOMPARE(list.cell_text(1, 1), name);
        QCOMPARE(list.cell_image(1, 1), 0);
        QCOMPARE(list.row_state_image(1), 4);
        QCOMPARE(list.row_data(1), -7);
        // row_count above already gave 3, but the model may announce new rows later; this call
        // brings it up to date before the checks that read through it.
        list.show_pending_rows();
        QCOMPARE(list.model()->rowCount(), 3);
        QCOMPARE(list.model()->index(1, 1).data().toString(), QStringLiteral("錦綸纤维"));
        QCOMPARE(list.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称↑"));

        list.set_column_title(1, g(QStringLiteral("名称↓")));
        QCOMPARE(list.column_title(1), g(QStringLiteral("名称↓")));
        // Out of range reads give the empty values and writes change nothing.
        QCOMPARE(list.cell_text(5, 1), QByteArray());
        QCOMPARE(list.cell_image(-1, 0), -1);
        list.set_cell_text(9, 9, "x");

        list.set_current_row(2);
        QCOMPARE(list.current_row(), 2);
        list.scroll_into_view(2);
        // -1 takes the current row away, and the getter reports the same -1 for none.
        list.set_current_row(-1);
        QCOMPARE(list.current_row(), -1);
        // A row is made current again on purpose: with -1 left from above, the check after the
        // deletion would pass even if deleting did not clear it.
        list.set_current_row(1);
        list.delete_all_rows();
        QCOMPARE(list.row_count(), 0);
        QCOMPARE(list.current_row(), -1);
        QCOMPARE(list.model()->rowCount(), 0);
    }

    void batches_from_a_worker()
    {
        ListView list;
        list.add_column("key", 0);
        list.add_column("name", 100);
        list.add_column("extra", 100);
        // Built away from the window thread with two columns; the third stays empty.
        ListRowBatch batch(2);
        const QByteArray a = g(QStringLiteral("丙酮"));
        // A batch has no row indexes: set_text and set_image write to the row that the latest
        // add_row started, so the order of these calls matters.
        batch.add_row("1");
        batch.set_text(1, std::string_view(a.constData(), size_t(a.size())));
        batch.set_image(1, 0);
        batch.add_row("2", 3);
        batch.set_text(1, "b");
        // The batch was made with two columns, so column 7 does not exist in it and the text is
        // dropped without touching the row.
        batch.set_text(7, "ignored");
        list.append_rows(batch);
        // Appending leaves the batch's contents usable, so the second call adds the same two rows
        // again, as rows 2 and 3.
        list.append_rows(batch);
        QCOMPARE(list.row_count(), 4);
        QCOMPARE(list.cell_text(2, 0), QByteArray("1"));
        QCOMPARE(list.cell_text(2, 1), a);
        QCOMPARE(list.cell_image(2, 1), 0);
        QCOMPARE(list.cell_image(3, 0), 3);
        // The list has a third column that the batch knows nothing of; its cells read as an empty
        // text and no image.
        QCOMPARE(list.cell_text(3, 2), QByteArray());
        QCOMPARE(list.cell_image(3, 2), -1);
        // However fast rows arrive, the view hears about all of them.
        for (int i = 0; i < 20; ++i)
            list.append_rows(batch);
        // 4 rows and 20 batches of 2 make 44, and the list counts them at once. The model may lag
        // behind, so the next check runs the event loop until it agrees or times out.
        QCOMPARE(list.row_count(), 44);
        QTRY_COMPARE(list.model()->rowCount(), 44);
    }

    // A worker fills one batch again once the list has added it: the rows the list has keep their
    // texts, whether it took the batch's buffer over (large) or copied the texts (small).
    void batch_filled_again_after_it_was_added()
    {
        ListView list;
        list.add_column("key", 0);
        list.add_column("name", 100);
        // The first 30 bytes name the round, so a text overwritten by a later fill is noticed even
        // at the same index: round 2, row 7 gives thirty times 'c' and then "7".
        auto text_of = [](int round, int i) {
            return QByteArray(30, char('a' + round)) + QByteArray::number(i);
        };
        // The sizes take the batch from large to small, back to large, and then from large to
        // large. A round of 4000 holds about 150 KB of text, the round of 10 only 320 bytes.
        const int rows[] = {4000, 10, 4000, 4000};
        ListRowBatch batch(2);
        for (int round = 0; round < 4; ++round) {
            // From here on the batch may write over whatever buffer it still has; rows already in
            // the list must not be reading from that buffer.
            batch.clear();
            QVERIFY(batch.empty());
            for (int i = 0; i < rows[round]; ++i) {
                const QByteArray key = QByteArray::number(i), name = text_of(round, i);
                batch.add_row(std::string_view(key.constData(), size_t(key.size())));
                batch.set_text(1, std::string_view(name.constData(), size_t(name.size())));
            }
            QCOMPARE(batch.rows(), rows[round]);
            list.append_rows(batch);
        }
        // Checked only after all four rounds, since damage to earlier rows would come from later
        // fills. The counter runs on across the rounds and ends at 12010.
        int row = 0;
        for (int round = 0; round < 4; ++round)
            for (int i = 0; i < rows[round]; ++i, ++row) {
                QCOMPARE(list.cell_text(row, 0), QByteArray::number(i));
                QCOMPARE(list.cell_text(row, 1), text_of(round, i));
            }
        QCOMPARE(list.row_count(), row);
    }

    // Large batches hand their text buffer to the list; cells written later, texts larger than one
    // of the list's own buffers, and the compaction after a bulk rewrite keep every text.
    void large_batches_and_rewrites()
    {
        ListView list;
        list.add_column("key", 0);
        list.add_column("name", 100);
        // The lengths vary from row to row, so a wrong offset into a shared buffer gives a wrong
        // text: row 5 is "row-5" and 25 times 'x'.
        auto text_of = [](int i) { return "row-" + QByteArray::number(i) + QByteArray(20 + i % 7, 'x'); };
        const int per_batch = 3000, batches = 3;
        for (int b = 0; b < batches; ++b) {
            // The batch dies at the end of each pass, so the list must keep the text alive by
            // itself.
            ListRowBatch batch(2);
            // The index continues over the batches (0 to 2999, 3000 to 5999, 6000 to 8999) and so
            // equals the row's index in the list.
            for (int i = b * per_batch; i < (b + 1) * per_batch; ++i) {
                const QByteArray key = QByteArray::number(i), name = text_of(i);
                batch.add_row(std::string_view(key.constData(), size_t(key.size())));
                batch.set_text(1, std::string_view(name.constData(), size_t(name.size())));
            }
            list.append_rows(batch);
        }
        const int n = per_batch * batches;
        QCOMPARE(list.row_count(), n);
        for (int i = 0; i < n; i += 97)
            QCOMPARE(list.cell_text(i, 1), text_of(i));
        // Shorter and longer texts over rows of a batch; a text of 9 MiB.
        list.set_cell_text(5, 1, "short");
        list.set_cell_text(6, 1, "a much longer text than the one before");
        const QByteArray big(9 << 20, 'b');
        list.set_cell_text(7, 1, std::string_view(big.constData(), size_t(big.size())));
        // An ordinary write after the huge one shows that storing goes on normally; row 9, never
        // overwritten, shows that its neighbours' writes stayed in their own cells.
        list.set_cell_text(8, 1, "after the big one");
        QCOMPARE(list.cell_text(5, 1), QByteArray("short"));
        QCOMPARE(list.cell_text(6, 1), QByteArray("a much longer text than the one before"));
        QCOMPARE(list.cell_text(7, 1), big);
        QCOMPARE(list.cell_text(8, 1), QByteArray("after the big one"));
        QCOMPARE(list.cell_text(9, 1), text_of(9));
        {
            // Every text rewritten: the old ones are garbage and are dropped.
            ListView::BulkWrite bulk(&list);
            // Each text is a temporary that is gone after its pass, so the list has to copy it.
            // The enclosing block ends the bulk write before the checks, which therefore see the
            // list after its compaction.
            for (int i = 0; i < n; ++i) {
                const QByteArray t = "new-" + QByteArray::number(i);
                list.set_cell_text(i, 1, std::string_view(t.constData(), size_t(t.size())));
            }
        }
        for (int i = 0; i < n; i += 89)
            QCOMPARE(list.cell_text(i, 1), "new-" + QByteArray::number(i));
        // Column 0 was not rewritten, so its texts still came from the batches and had to survive
        // the compaction.
        QCOMPARE(list.cell_text(n - 1, 0), QByteArray::number(n - 1));
        // The 9 MiB text alone would break this bound, so it holds only if replaced texts are
        // really freed; the texts still in use come to about 106 KB.
        QVERIFY(list.memory_bytes() < 2 * 1024 * 1024);
    }

    void bulk_rewrite_is_one_change()
    {
        ListView list;
        list.add_column("key", 0);
        list.add_column("name", 100);
        const int n = 1000;
        for (int i = 0; i < n; ++i) {
            const QByteArray key = QByteArray::number(i);
            list.insert_row(i, key);
            list.set_cell_text(i, 1, std::string_view(key.constData(), size_t(key.size())));
        }
        // The rows must be announced before the spies are attached, or their insertion would be
        // counted as part of the rewrites.
        list.show_pending_rows();
        QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        for (int round = 0; round < 4; ++round) {
            // Lives for one round; its end is what tells the view, so four rounds give four
            // dataChanged signals, not one for each cell.
            ListView::BulkWrite bulk(&list);
            // Reverse the rows with texts of changing length.
            std::vector<QByteArray> texts;
            // All texts are read before the first write: the reversal would otherwise read rows in
            // the second half from cells it has already overwritten.
            for (int i = 0; i < n; ++i)
                texts.push_back(list.cell_text(n - 1 - i, 1));
            for (int i = 0; i < n; ++i) {
                // Even rounds add a suffix and odd rounds cut it off. Row 0 goes from "0" to
                // "999-long-suffix" and back to "0", so after four rounds the list reads as at the
                // start.
                const QByteArray t = round % 2 ? texts[size_t(i)].left(texts[size_t(i)].indexOf('-') < 0
                                                                           ? texts[size_t(i)].size()
                                                                           : texts[size_t(i)].indexOf('-'))
                                               : texts[size_t(i)] + "-long-suffix";
                list.set_cell_text(i, 1, std::string_view(t.constData(), size_t(t.size())));
                list.set_row_data(i, i);
            }
        }
        QCOMPARE(changed.size(), 4);
        QCOMPARE(inserted.size(), 0);
        for (int i = 0; i < n; ++i)
            QCOMPARE(list.cell_text(i, 1), QByteArray::number(i));
        QCOMPARE(list.row_data(7), 7);
        // Overwritten texts do not pile up.
        QVERIFY(list.memory_bytes() < 64 * 1024);
    }

    // The shown order changes; every row keeps its texts, images (none included), state image and
    // row data; the view hears one change; later writes, inserts and batches land where shown.
    void reorder_rows()
    {
        ListView list;
        list.add_column("key", 0);
        list.add_column("name", 100);
        for (int i = 0; i < 4; ++i) {
            const QByteArray key = QByteArray::number(i);
            list.insert_row(i, key);
            const QByteArray name = "name-" + key;
            list.set_cell_text(i, 1, std::string_view(name.constData(), size_t(name.size())));
            // Only even rows get images and a state image, so the reorder must also carry "none"
            // along and not leave an old image at the row's former place.
            if (i % 2 == 0) {
                list.set_cell_image(i, 1, i + 10);
                list.set_row_state_image(i, i + 20);
            }
            list.set_row_data(i, i * 100);
        }
        list.show_pending_rows();
        QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy layout(list.model(), &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
        QSignalSpy moved(list.model(), &QAbstractItemModel::rowsMoved);
        // Entry t names the row, as shown before the call, that is to be shown at t: with {2, 0,
        // 3, 1} the top row is the former row 2.
        QVERIFY(list.reorder_rows({2, 0, 3, 1}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(layout.size() + reset.size() + moved.size(), 0);
        const int was[] = {2, 0, 3, 1};
        for (int t = 0; t < 4; ++t) {
            const int r = was[t];
            QCOMPARE(list.cell_text(t, 0), QByteArray::number(r));
            QCOMPARE(list.cell_text(t, 1), "name-" + QByteArray::number(r));
            QCOMPARE(list.cell_image(t, 1), r % 2 == 0 ? r + 10 : -1);
            QCOMPARE(list.row_state_image(t), r % 2 == 0 ? r + 20 : -1);
            QCOMPARE(list.row_data(t), r * 100);
            QCOMPARE(list.model()->index(t, 1).data().toString(), u"name-%1"_s.arg(r));
        }
        // A second order applies to the rows as now shown.
        QVERIFY(list.reorder_rows({3, 2, 1, 0}));
        QCOMPARE(list.cell_text(0, 0), QByteArray("1"));
        QCOMPARE(list.cell_text(3, 0), QByteArray("2"));
        // Anything but every row once changes nothing.
        QVERIFY(!list.reorder_rows({0, 1, 2}));
        // The right length is not enough: here 1 comes twice and 3 is missing; the next two orders
        // hold an index past the end and a negative one.
        QVERIFY(!list.reorder_rows({0, 1, 1, 2}));
        QVERIFY(!list.reorder_rows({0, 1, 2, 4}));
        QVERIFY(!list.reorder_rows({-1, 1, 2, 3}));
        QCOMPARE(list.cell_text(0, 0), QByteArray("1"));
        // Still the two signals of the accepted orders: a refused one tells the view nothing.
        QCOMPARE(changed.size(), 2);
        // Writes go to the row shown there.
        list.set_cell_text(0, 1, "first");
        // Row 0 now shows key 1, which was inserted second; a write that went by insertion order
        // would land on key 0.
        list.set_row_data(0, 7);
        QCOMPARE(list.cell_text(0, 1), QByteArray("first"));
        QCOMPARE(list.row_data(0), 7);
        QCOMPARE(list.cell_text(3, 1), QByteArray("name-2"));
        // Inserted and appended rows appear where they were put.
        QCOMPARE(list.insert_row(1, "between"), 1);
        // Index 5 equals the row count at this point, so this insert appends.
        QCOMPARE(list.insert_row(5, "end"), 5);
        ListRowBatch batch(2);
        batch.add_row("batch");
        batch.set_text(1, "b");
        list.append_rows(batch);
        const QByteArrayList keys{"1", "between", "3", "0", "2", "end", "batch"};
        QCOMPARE(list.row_count(), keys.size());
        for (int t = 0; t < keys.size(); ++t)
            QCOMPARE(list.cell_text(t, 0), keys[t]);
        QCOMPARE(list.cell_text(6, 1), QByteArray("b"));
        QTRY_COMPARE(list.model()->rowCount(), 7);
        QCOMPARE(list.model()->index(1, 0).data().toString(), u"between"_s);
        list.delete_all_rows();
        QCOMPARE(list.row_count(), 0);
        // With no rows, the empty order does name every row once and is accepted.
        QVERIFY(list.reorder_rows({}));
    }

    void report_keys()
    {
        ListView list;
        list.add_column("key", 0);
        list.add_column("name", 100);
        for (int i = 0; i < 50; ++i)
            list.insert_row(i, QByteArray::number(i));
        list.show();
        // The list has to be on screen before the simulated keys are sent to it.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.set_current_row(10);
        QTest::keyClick(&list, Qt::Key_End);
        QCOMPARE(list.current_row(), 49);
        QTest::keyClick(&list, Qt::Key_Home);
        QCOMPARE(list.current_row(), 0);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.current_row(), 1);
    }

    // All rows have one height, enough for the text and for the list's images.
    void row_height()
    {
        ListView list;
        list.add_column("a", 100);
        list.insert_row(0, "x");
        list.insert_row(1, "y");
        list.show_pending_rows();
        QVERIFY(list.rowHeight(0) >= list.fontMetrics().height());
        // No row has an image here, yet the icon size alone must raise the height, and for both
        // rows alike.
        list.setIconSize(QSize(42, 42));
        QVERIFY(list.rowHeight(0) >= 42);
        QCOMPARE(list.rowHeight(1), list.rowHeight(0));
        list.setHeaderHidden(true);
        QVERIFY(list.isHeaderHidden());
    }
};

// Supplies main with the QApplication that widgets need and runs the private slots as tests.
QTEST_MAIN(TestListView)
#include "tst_list_view.moc"
