// The column sort on a list view: rows move whole (texts, images, no image, state image, row data),
// the view hears one change, the current row stays current at its new place and is scrolled into
// view, and the list shows the rows in the order that the literal bisection gives, also when a
// sorted list is sorted again.
#include "gbk.h"
#include "list_sort.h"
#include "list_sort_view.h"
#include "list_view.h"

#include <QSignalSpy>
#include <QTest>

#include <random>

using namespace Qt::StringLiterals;

namespace {
std::string_view view(const QByteArray& b)
{
    return std::string_view(b.constData(), size_t(b.size()));
}

// A list with hidden column 0 (the row's name R1, R2, ...), column 1 a running number and column 2
// the keys; every second row has images and a state image, every row its row data.
void fill(ListView& list, const QStringList& keys)
{
    list.add_column("key", 0);
    list.add_column("ID", 40);
    list.add_column(unicode_to_gbk(u"产品名称↑"_s), 200);
    for (int i = 0; i < keys.size(); ++i) {
        list.insert_row(i, "R" + QByteArray::number(i + 1));
        const QByteArray number = QByteArray::number(i + 1);
        const QByteArray key = unicode_to_gbk(keys[i]);
        list.set_cell_text(i, 1, view(number));
        list.set_cell_text(i, 2, view(key));
        if (i % 2 == 1) {
            list.set_cell_image(i, 2, i);
            list.set_cell_image(i, 0, 100 + i);
            list.set_row_state_image(i, 200 + i);
        }
        list.set_row_data(i, -1000 * i);
    }
    list.show_pending_rows();
}

QString names(const ListView& list)
{
    QStringList n;
    for (int r = 0; r < list.row_count(); ++r)
        n << QString::fromLatin1(list.cell_text(r, 0));
    return n.join(u' ');
}
} // namespace

class TestListSortView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_move_whole()
    {
        ListView list;
        fill(list, {u"5"_s, u"7"_s, u"5"_s, u"9"_s});
        QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy layout(list.model(), &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(list.model(), &QAbstractItemModel::rowsRemoved);
        QVERIFY(sort_list_view(&list, 2, {}, SortKeyKind::Number) >= 0);
        QCOMPARE(names(list), u"R3 R1 R2 R4"_s);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(layout.size() + reset.size() + inserted.size() + removed.size(), 0);
        QCOMPARE(list.row_count(), 4);
        QCOMPARE(list.column_count(), 3);
        QCOMPARE(list.column_title(2), unicode_to_gbk(u"产品名称↑"_s)); // titles are the caller's
        for (int t = 0; t < 4; ++t) {
            const int i = list.cell_text(t, 0).mid(1).toInt() - 1;     // the row's list index before
            QCOMPARE(list.cell_text(t, 1), QByteArray::number(i + 1)); // running numbers move along
            QCOMPARE(list.cell_image(t, 2), i % 2 == 1 ? i : -1);      // no image moves as no image
            QCOMPARE(list.cell_image(t, 0), i % 2 == 1 ? 100 + i : -1);
            QCOMPARE(list.row_state_image(t), i % 2 == 1 ? 200 + i : -1);
            QCOMPARE(list.row_data(t), -1000 * i);
        }
        // Descending, from the sorted rows: the order built from them (R3 R1 R2 R4), read backwards.
        sort_list_view(&list, 2, {}, SortKeyKind::Number, true, false);
        QCOMPARE(names(list), u"R4 R2 R1 R3"_s);
        QCOMPARE(changed.size(), 2);
    }

    void current_row_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("expected");
        QTest::newRow("current row follows its row") << 0 << 1;
        QTest::newRow("no current row, none made current") << -1 << -1;
    }

    void current_row()
    {
        QFETCH(int, current);
        QFETCH(int, expected);
        ListView list;
        fill(list, {u"5"_s, u"7"_s, u"5"_s});
        list.set_current_row(current);
        sort_list_view(&list, 2, {}, SortKeyKind::Number);
        QCOMPARE(names(list), u"R3 R1 R2"_s);
        QCOMPARE(list.current_row(), expected);
    }

    void current_row_scrolled_into_view()
    {
        ListView list;
        QStringList keys;
        for (int i = 0; i < 3000; ++i)
            keys << QString::number(i % 97);
        fill(list, keys);
        list.resize(400, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.set_current_row(5); // key 5, near the top
        list.scroll_into_view(5);
        sort_list_view(&list, 2, {}, SortKeyKind::Number, true, false); // largest first: far down
        const int row = list.current_row();
        QCOMPARE(list.cell_text(row, 0), QByteArray("R6"));
        QVERIFY(row > 2000);
        QApplication::processEvents();
        const QRect shown = list.visualRect(list.model()->index(row, 2));
        QVERIFY(list.viewport()->rect().contains(shown.center()));
    }

    void key_kinds()
    {
        ListView list;
        fill(list, {u"b"_s, u"B"_s, u"a"_s, u"假"_s});
        sort_list_view(&list, 2, {}, SortKeyKind::Text);
        QCOMPARE(names(list), u"R2 R3 R1 R4"_s); // "B" < "a" < "b" < "假" in GBK bytes
        sort_list_view(&list, 2, {}, SortKeyKind::Logical);
        QCOMPARE(names(list), u"R1 R3 R2 R4"_s);              // others first, in reverse order
        sort_list_view(&list, 2, {}, SortKeyKind::CellImage); // images -1, -1, 1, 3
        QCOMPARE(names(list), u"R1 R3 R2 R4"_s);
        sort_list_view(&list, 1, {}, static_cast<SortKeyKind>(9)); // running numbers as text
        QCOMPARE(names(list), u"R1 R2 R3 R4"_s);
        // A column that does not exist: every key empty, so all equal.
        sort_list_view(&list, 7, {}, SortKeyKind::Number, true, false);
        QCOMPARE(names(list), u"R4 R3 R2 R1"_s);
        ListView empty;
        fill(empty, {});
        QCOMPARE(sort_list_view(&empty, 2, {}, SortKeyKind::Number) >= 0, true);
        QCOMPARE(empty.row_count(), 0);
    }

    // Each sort reads the rows as the one before left them; the list ends as the literal bisection
    // says, applied sort after sort.
    void repeated_sorts_follow_the_bisection()
    {
        std::mt19937 rng(7);
        QStringList keys;
        for (int i = 0; i < 1500; ++i)
            keys << (i % 3 ? QString::number(rng() % 40) : u"%1.0000000%2"_s.arg(rng() % 3).arg(rng() % 10));
        ListView list;
        fill(list, keys);
        std::vector<QByteArray> rows; // names in the order the reference keeps
        for (int r = 0; r < list.row_count(); ++r)
            rows.push_back(list.cell_text(r, 0));
        std::vector<QByteArray> key_of(keys.size()), number_of(keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            key_of[size_t(i)] = unicode_to_gbk(keys[i]);
            number_of[size_t(i)] = QByteArray::number(i + 1);
        }
        struct Step
        {
            int column;
            SortKeyKind kind;
            bool ascending;
        };
        const Step steps[] = {{2, SortKeyKind::Number, true},
                              {2, SortKeyKind::Number, false},
                              {1, SortKeyKind::Text, true},
                              {2, SortKeyKind::Text, false},
                              {2, SortKeyKind::CellImage, true}};
        for (const Step& step : steps) {
            std::vector<std::string_view> cells;
            std::vector<std::string> images;
            for (const QByteArray& name : rows) {
                const int i = name.mid(1).toInt() - 1;
                if (step.kind == SortKeyKind::CellImage)
                    images.push_back(std::to_string(i % 2 == 1 ? i : -1));
                else
                    cells.push_back(view(step.column == 1 ? number_of[size_t(i)] : key_of[size_t(i)]));
            }
            for (const std::string& s : images)
                cells.emplace_back(s);
            const std::vector<int> order =
                list_sort_order_by_bisection(cells, {}, step.kind, true, step.ascending);
            std::vector<QByteArray> next;
            for (int r : order)
                next.push_back(rows[size_t(r)]);
            rows = next;
            sort_list_view(&list, step.column, {}, step.kind, true, step.ascending);
            for (int r = 0; r < list.row_count(); ++r)
                QCOMPARE(list.cell_text(r, 0), rows[size_t(r)]);
        }
    }
};

QTEST_MAIN(TestListSortView)
#include "tst_list_sort_view.moc"
