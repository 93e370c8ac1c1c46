// The imported-reagent window against the test servers: its definition, the three search kinds
// (blanks around a keyword, "%", quotes, a backslash, GBK trail bytes 0x5C), a busy window that
// does not even switch the page, the rows' cells with prices stored as text, previews with and
// without pictures, and the product page through a recording browser.
#include "dialogs.h"
#include "gbk.h"
#include "imported_window.h"
#include "list_view.h"
#include "query_test_util.h"
#include "query_windows.h"

#include <QMenu>
#include <QTabWidget>

using namespace querytest;
using namespace Qt::StringLiterals;

namespace {
using Ids = QList<int>;
// Selects one of the window's three keyword searches. box(), button() and the expected
// search_field in search_kinds() each map it on their own, so a new value needs a branch in all
// three; without one it falls through to the item number.
enum class Kind { Name, English, ItemNo };
// The control names check_preview() reads. The seven edit boxes stand in the same order as the
// `fields` lists in preview_data(): name, English name, category, item number, size, manufacturer,
// price. Changing one order without the other compares the wrong boxes.
const QueryControls preview_page{"超级列表框_进口试剂显示",
                                 "高级选择夹_试剂操作",
                                 "图片框3",
                                 "标签5",
                                 {"编辑框_试剂名称", "编辑框_产品别名_预览", "编辑框_产品类别",
                                  "编辑框_产品货号", "编辑框_产品规格", "编辑框_生产商", "编辑框_产品价格"}};
} // namespace
// Lets QTest::addColumn<Kind>() and QFETCH carry a Kind through the data table. The macro
// specialises a Qt template, so it has to stand at global scope, after the unnamed namespace has
// closed.
Q_DECLARE_METATYPE(Kind)

class TestImportedWindow : public QObject
{
    Q_OBJECT
    testsupport::TestDb db_;
    // Filled by start_query_program() and kept as a member, so it lasts for all the tests and not
    // just for initTestCase().
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    // Its path goes into the program's "browser=" setting, so the product pages the window opens
    // end up in lines(), where the tests can compare them.
    testsupport::RecordingBrowser browser_;
    // Shared by the tests, which reopen it through ensure_open(). As a QPointer it turns null when
    // the window is destroyed, so a closed window is never reached through a stale pointer.
    QPointer<ImportedReagentQueryWindow> w_;

    // The window's control named `name`.
    template <typename T> T* ui(const char* name) const { return control<T>(w_.data(), name); }
    ListView* list() const { return ui<ListView>("超级列表框_进口试剂显示"); }
    QString status() const { return ui<QLabel>("标签7")->text(); }
    QTabWidget* tab() const { return ui<QTabWidget>("高级选择夹_试剂操作"); }
    QLineEdit* box(Kind k) const
    {
        return k == Kind::Name      ? ui<QLineEdit>("编辑框_中文名称")
               : k == Kind::English ? ui<QLineEdit>("编辑框_英文名称")
                                    : ui<QLineEdit>("编辑框_货号");
    }
    QAbstractButton* button(Kind k) const
    {
        if (k == Kind::Name)
            return ui<QPushButton>("按钮_进口试剂名称查找");
        return k == Kind::English ? ui<QPushButton>("按钮_英文名称查找") : ui<QPushButton>("按钮_货号查找");
    }
    // The tests read ids() and status() straight after this call, so they count on the search
    // having ended when it returns.
    void search(Kind k, const QString& keyword) { search_in(box(k), button(k), keyword, imported_state); }
    Ids ids() const { return list_ids(list()); }
    // Tests name products by id because the row depends on the search: id 13 is row 3 after "%"
    // but row 0 after "硅胶".
    int row_of(int id) const { return row_of_id(list(), id); }
    // The qualified name is needed: inside the class this member hides the function of the same
    // name, and an unqualified call would look for the member.
    void ensure_open() { querytest::ensure_open(w_, WindowId::Imported); }

private Q_SLOTS:
    void initTestCase()
    {
        // The database comes first because start_query_program() takes its connection data. An
        // empty database name stops the whole run here instead of letting every test fail later.
        db_ = make_picture_database("imported");
        QVERIFY(!db_.database.isEmpty());
        QVERIFY(start_query_program(folder_, db_, QStringLiteral("browser=") + browser_.path()));
        // Every message box gets a default answer from here on, so none waits for a user, and
        // dialogs_calls() can tell which ones were asked for.
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
    }

    void cleanupTestCase()
    {
        // The window closes while the dialogs are still scripted, so a message box during closing
        // could not hang the run.
        close_and_destroy(w_);
        dialogs_unscript();
    }

    void opens_with_its_definition()
    {
        ensure_open();
        QVERIFY(QTest::qWaitForWindowExposed(w_));
        QCOMPARE(imported_state.ready.load(), 1);
        QCOMPARE(w_->windowTitle(), u"进口试剂查询"_s);
        QCOMPARE(w_->size(), QSize(800, 574));
        QCOMPARE(status(), u" 准备就绪"_s);
        for (Kind k : {Kind::Name, Kind::English, Kind::ItemNo}) {
            QCOMPARE(box(k)->text(), u" 请输入要查找的关键字！"_s);
            QVERIFY(!box(k)->hasFocus());
            QCOMPARE(box(k)->size(), QSize(170, 22));
            QCOMPARE(button(k)->size(), QSize(60, 22));
        }
        QCOMPARE(ui<QGroupBox>("分组框1")->title(), u"按中文名称搜索"_s);
        QCOMPARE(ui<QGroupBox>("分组框2")->title(), u"按英文名称搜索"_s);
        QCOMPARE(ui<QGroupBox>("分组框5")->title(), u"按货号搜索"_s);
        const QStringList titles{u"编号"_s,      u"ID"_s,        u"产品名称↑"_s,
                                 u"英文名称↑"_s, u"产品类别↑"_s, u"产品货号↑"_s,
                                 u"产品规格↑"_s, u"生产商↑"_s,   u"产品价格↑"_s};
        const QList<int> widths{0, 50, 160, 150, 100, 120, 80, 80, 80};
        QCOMPARE(list()->column_count(), 9);
        // Column 0 is compared by title only; it carries the product id and is hidden, which is
        // checked separately below, so its entry in `widths` is just a filler that keeps the
        // indexes aligned.
        for (int c = 0; c < 9; ++c) {
            QCOMPARE(gbk_to_unicode(list()->column_title(c)), titles[c]);
            if (c > 0)
                QCOMPARE(list()->columnWidth(c), widths[c]);
        }
        QVERIFY(list()->isColumnHidden(0));
        QCOMPARE(tab()->currentIndex(), 0);
        QCOMPARE(ui<QLabel>("标签9")->text(), u"生 产 商："_s);
        QCOMPARE(ui<QPushButton>("按钮2")->pos(), QPoint(281, 277));
        QCOMPARE(ui<QLabel>("图片框3")->size(), QSize(304, 264));
        QVERIFY(ui<QLabel>("标签5")->isHidden());
        QCOMPARE(ui<QLabel>("图片框1")->pixmap().size(), QSize(822, 96));
        QStringList menu;
        for (QAction* a : frame_of(w_)->row_menu().menu->actions())
            if (a->isVisible())
                menu << a->text();
        QCOMPARE(menu, (QStringList{u"预览信息"_s, u"详细信息"_s}));
        // Counts hidden actions too, unlike the loop above, so an item that is merely invisible in
        // this mode would also fail here.
        QCOMPARE(frame_of(w_)->row_menu().menu->actions().size(), 2); // no supplier item in any mode
    }

    void search_kinds_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<Ids>("expected");
        // The ids of all six products, in list order. QList comparison is ordered, so the expected
        // lists check the sorting as well as the matches.
        const Ids all{1, 11, 12, 13, 14, 15};
        // "%" alone finds all six products, so it works as a wildcard and not as a character to
        // look for.
        QTest::newRow("name percent") << Kind::Name << u"%"_s << all;
        // The blanks are part of the keyword: only product 13, "高纯 硅胶 填料", has them on both sides.
        // A trimmed keyword would also find 14, as the next row shows.
        QTest::newRow("name with blanks around") << Kind::Name << u" 硅胶 "_s << Ids{13};
        QTest::newRow("name without the blanks") << Kind::Name << u"硅胶"_s << Ids{13, 14};
        // The second GBK byte of this character equals the ASCII backslash. Code that treats the
        // text byte by byte would take it for an escape and damage the character or what follows
        // it.
        QTest::newRow("name trail byte 0x5C 鋅") << Kind::Name << u"鋅"_s << Ids{11};
        QTest::newRow("name trail byte 0x5C 礬") << Kind::Name << u"礬"_s << Ids{12};
        QTest::newRow("name no match counts 0") << Kind::Name << u"无此试剂"_s << Ids{};
        QTest::newRow("English percent") << Kind::English << u"%"_s << all;
        QTest::newRow("English single quote") << Kind::English << u"O'Brien"_s << Ids{14};
        QTest::newRow("English percent inside") << Kind::English << u"100%"_s << Ids{15};
        QTest::newRow("English part") << Kind::English << u"chloride"_s << Ids{1, 11};
        QTest::newRow("English with blanks around") << Kind::English << u" gel "_s << Ids{13};
        // The C++ literal stands for the four characters A\12, the item number of product 12.
        // Finding it shows that the backslash reaches the comparison as an ordinary character.
        QTest::newRow("item number backslash as typed") << Kind::ItemNo << u"A\\12"_s << Ids{12};
        QTest::newRow("item number part") << Kind::ItemNo << u"S-001"_s << Ids{13, 14};
        QTest::newRow("item number percent") << Kind::ItemNo << u"%"_s << all;
    }

    void search_kinds()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, keyword);
        QFETCH(Ids, expected);
        ensure_open();
        // Starts on the preview page, so that the check for page 0 after the search proves the
        // search itself switched back.
        tab()->setCurrentIndex(1);
        search(kind, keyword);
        QCOMPARE(tab()->currentIndex(), 0);
        QCOMPARE(ids(), expected);
        QCOMPARE(status(), u" 查找完毕！ 共找到相关数据%1条"_s.arg(expected.size()));
        // Column 1 is a running number from 1 and has nothing to do with the product id in column
        // 0: after "硅胶" products 13 and 14 show 1 and 2.
        for (int r = 0; r < list()->row_count(); ++r)
            QCOMPARE(list()->cell_text(r, 1), QByteArray::number(r + 1));
        const QString field = kind == Kind::Name      ? u"产品名称"_s
                              : kind == Kind::English ? u"英文名称"_s
                                                      : u"产品货号"_s;
        // The state keeps the searched column's name as GBK bytes, hence the conversion before
        // comparing.
        QCOMPARE(imported_state.search_field, unicode_to_gbk(field));
        QCOMPARE(imported_state.ready.load(), 1);
        QCOMPARE(imported_state.cancel.load(), 0);
    }

    void prices_stored_as_text_show_as_stored()
    {
        ensure_open();
        search(Kind::Name, u"%"_s);
        // The second cell is worked out from the row, since the running number depends on the
        // list: after "%" product 12 is at row 2 and shows "3".
        const QStringList cells{u"12"_s,     QString::number(row_of(12) + 1),
                                u"明礬石"_s, u"Alunite"_s,
                                u"矿物"_s,   u"A\\12"_s,
                                u"1kg"_s,    u"Alfa Aesar"_s,
                                u"询价"_s};
        for (int c = 0; c < 9; ++c)
            QCOMPARE(gbk_to_unicode(list()->cell_text(row_of(12), c)), cells[c]);
        // The price column holds free text. A unit, a thousands separator or a word such as 询价 has
        // to come through unchanged, which any conversion to a number would spoil.
        QCOMPARE(gbk_to_unicode(list()->cell_text(row_of(1), 8)), u"1280.00元"_s);
        QCOMPARE(gbk_to_unicode(list()->cell_text(row_of(13), 8)), u"1,200.50"_s);
        QCOMPARE(gbk_to_unicode(list()->cell_text(row_of(14), 8)), u"35.5 元/瓶"_s);
        // A null and an empty QByteArray compare equal, so this asks only that the cell has no
        // text.
        QCOMPARE(list()->cell_text(row_of(15), 8), QByteArray());
    }

    void busy_window_keeps_the_preview_page()
    {
        ensure_open();
        // Taken before the first click, so started + 1 below stands for that one search and
        // nothing else.
        const int started = query_test_hooks::workers_started;
        {
            // Holds the search part-way until release(), which keeps the window busy for as long
            // as the checks in this block take.
            RowGate gate(2, false, imported_state);
            box(Kind::Name)->setText(u"%"_s);
            QTest::mouseClick(button(Kind::Name), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 30000);
            // The first click already brought the list page forward. Going to the preview page now
            // shows whether the refused clicks would switch it again.
            tab()->setCurrentIndex(1);
            dialogs_clear_calls();
            for (Kind k : {Kind::Name, Kind::English, Kind::ItemNo})
                QTest::mouseClick(button(k), Qt::LeftButton);
            QCOMPARE(tab()->currentIndex(), 1);
            QCOMPARE(dialogs_calls().size(), size_t(0));
            QCOMPARE(query_test_hooks::workers_started, started + 1);
            gate.release();
        }
        // The end of the search is seen through the status line. The page must still be the
        // preview page afterwards: a search switches pages when it starts, not when it finishes.
        QTRY_COMPARE_WITH_TIMEOUT(status(), u" 查找完毕！ 共找到相关数据6条"_s, 30000);
        QCOMPARE(tab()->currentIndex(), 1);
        tab()->setCurrentIndex(0);
    }

    void preview_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QColor>("picture"); // invalid: the picture box stays empty
        QTest::newRow("PNG") << 11 << QStringList{u"氯化鋅"_s, u"Zinc chloride"_s, u"无机盐"_s,  u"Z-0011"_s,
                                                  u"500g"_s,   u"Merck"_s,         u"￥268.00"_s}
                             << QColor(0x20, 0xa0, 0x40);
        QTest::newRow("wide GIF") << 12 << QStringList{u"明礬石"_s, u"Alunite"_s,    u"矿物"_s, u"A\\12"_s,
                                                       u"1kg"_s,    u"Alfa Aesar"_s, u"询价"_s}
                                  << QColor(0x80, 0x20, 0xc0);
        // Without a picture address the seven fields are still filled in. The same holds for the
        // unreachable address below, so a failed picture must not cost the user the text.
        QTest::newRow("empty address")
            << 13 << QStringList{u"高纯 硅胶 填料"_s, u"Silica gel 60"_s, u"色谱"_s,    u"S-0013"_s,
                                 u"25kg"_s,           u"Fluka"_s,         u"1,200.50"_s}
            << QColor();
        QTest::newRow("unreachable") << 15
                                     << QStringList{u"乙腈"_s, u"100% Acetonitrile"_s, u"溶剂"_s, u"AC_015"_s,
                                                    u"4L"_s,   u"J.T.Baker"_s,         QString()}
                                     << QColor();
    }

    void preview()
    {
        QFETCH(int, id);
        QFETCH(QStringList, fields);
        QFETCH(QColor, picture);
        ensure_open();
        // Searches for everything first, so that the previewed product is in the list whatever the
        // test before left there.
        search(Kind::Name, u"%"_s);
        check_preview(w_, preview_page, 11, id, fields, picture);
    }

    void detail_page_opens_the_rows_address()
    {
        ensure_open();
        search(Kind::Name, u"%"_s);
        browser_.clear();
        // With no current row neither the menu item nor the double-click may open a page. Their
        // silence shows in the browser log: the first line has to be product 12's address.
        list()->set_current_row(-1);
        frame_of(w_)->row_menu().details->trigger();
        Q_EMIT list()->double_clicked();
        open_page(
            browser_, list(), row_of(12), [this] { frame_of(w_)->row_menu().details->trigger(); }, 1);
        list()->set_current_row(row_of(14));
        tab()->setCurrentIndex(1);
        QTest::mouseClick(ui<QPushButton>("按钮_查看信息"), Qt::LeftButton);
        // Compares the whole log and not just its last line, so an extra start from the calls
        // without a row would be noticed here.
        QTRY_COMPARE_WITH_TIMEOUT(
            browser_.lines(),
            (QStringList{u"http://shop.test/jksj/12.html"_s, u"http://shop.test/jksj/14.html"_s}), 10000);
        // 返回搜索列表 goes back to the list.
        QTest::mouseClick(ui<QPushButton>("按钮2"), Qt::LeftButton);
        QCOMPARE(tab()->currentIndex(), 0);
        // 查看详细 after a search emptied the list: nothing opens.
        search(Kind::Name, u"无此试剂"_s);
        QTest::mouseClick(ui<QPushButton>("按钮_查看信息"), Qt::LeftButton);
        // Fills the list again and opens product 13. It has to be the third start, which proves
        // that the click on the empty list started nothing.
        search(Kind::Name, u"%"_s);
        list()->set_current_row(row_of(13));
        expect_next_start(
            browser_, 2, [this] { frame_of(w_)->row_menu().details->trigger(); },
            u"http://shop.test/jksj/13.html"_s);
    }
};

// Runs the private slots in the order they are declared, between initTestCase() and
// cleanupTestCase(). The .moc include after it is needed because the Q_OBJECT class is defined in
// a .cpp file.
QTEST_MAIN(TestImportedWindow)
#include "tst_imported_window.moc"
