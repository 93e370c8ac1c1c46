// The reagent window against the test servers: its definition, both search kinds (blanks around a
// keyword, "%", quotes, GBK trail bytes 0x5C), Enter on key down, the rows' cells, previews with
// and without pictures, the product and supplier pages through a recording browser, and "跳转到阿拉丁" as
// the customer-service mode stands when the window is created.
#include "dialogs.h"
#include "gbk.h"
#include "list_view.h"
#include "query_test_util.h"
#include "query_windows.h"
#include "reagent_window.h"
#include "service_mode.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTabWidget>

using namespace querytest;
using namespace Qt::StringLiterals;

namespace {
using Ids = QList<int>;
enum class Kind { Name, Cas };
const QueryControls preview_page{"超级列表框_试剂显示",
                                 "高级选择夹_试剂操作",
                                 "图片框3",
                                 "标签5",
                                 {"编辑框_试剂名称", "编辑框_产品别名", "编辑框_产品类别", "编辑框_cas号"}};
} // namespace
Q_DECLARE_METATYPE(Kind)

class TestReagentWindow : public QObject
{
    Q_OBJECT
    testsupport::TestDb db_;
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    testsupport::RecordingBrowser browser_;
    QPointer<ReagentQueryWindow> w_;

    // The window's control named `name`.
    template <typename T> T* ui(const char* name) const { return control<T>(w_.data(), name); }
    ListView* list() const { return ui<ListView>("超级列表框_试剂显示"); }
    QString status() const { return ui<QLabel>("标签7")->text(); }
    QLineEdit* box(Kind k) const
    {
        return k == Kind::Name ? ui<QLineEdit>("编辑框_产品名称") : ui<QLineEdit>("编辑框_试剂号");
    }
    QAbstractButton* button(Kind k) const
    {
        return k == Kind::Name ? static_cast<QAbstractButton*>(ui<QPushButton>("按钮_试剂名称查找"))
                               : ui<QPushButton>("按钮_CAS号查找");
    }
    void search(Kind k, const QString& keyword) { search_in(box(k), button(k), keyword, reagent_state); }
    Ids ids() const { return list_ids(list()); }
    int row_of(int id) const { return row_of_id(list(), id); }
    void ensure_open() { querytest::ensure_open(w_, WindowId::Reagent); }
    QStringList visible_menu() const
    {
        QStringList items;
        for (QAction* a : frame_of(w_)->row_menu().menu->actions())
            if (a->isVisible())
                items << a->text();
        return items;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = make_picture_database("reagent");
        QVERIFY(!db_.database.isEmpty());
        QVERIFY(start_query_program(folder_, db_, QStringLiteral("browser=") + browser_.path()));
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
    }

    void cleanupTestCase()
    {
        close_and_destroy(w_);
        set_service_mode(0);
        dialogs_unscript();
    }

    void opens_with_its_definition()
    {
        ensure_open();
        QVERIFY(QTest::qWaitForWindowExposed(w_));
        QCOMPARE(reagent_state.ready.load(), 1);
        QCOMPARE(w_->windowTitle(), u"试剂查询"_s);
        QCOMPARE(w_->size(), QSize(800, 574));
        QCOMPARE(status(), u" 准备就绪"_s);
        for (Kind k : {Kind::Name, Kind::Cas}) {
            QCOMPARE(box(k)->text(), u" 请输入要查找的关键字！"_s);
            QVERIFY(!box(k)->hasFocus());
            QCOMPARE(button(k)->text(), u"查找"_s);
        }
        QCOMPARE(ui<QGroupBox>("分组框1")->title(), u"按名称搜索"_s);
        QCOMPARE(ui<QGroupBox>("分组框2")->title(), u"按CAS号搜索"_s);
        const QStringList titles{u"编号"_s,      u"ID"_s,        u"产品名称↑"_s,
                                 u"产品别名↑"_s, u"产品类别↑"_s, u"CAS号↑"_s};
        const QList<int> widths{0, 50, 250, 200, 100, 200};
        QCOMPARE(list()->column_count(), 6);
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(gbk_to_unicode(list()->column_title(c)), titles[c]);
            if (c > 0)
                QCOMPARE(list()->columnWidth(c), widths[c]);
        }
        QVERIFY(list()->isColumnHidden(0));
        QCOMPARE(ui<QTabWidget>("高级选择夹_试剂操作")->currentIndex(), 0);
        QCOMPARE(ui<QTabWidget>("高级选择夹_试剂操作")->tabText(0), u"查找结果"_s);
        QCOMPARE(ui<QTabWidget>("高级选择夹_试剂操作")->tabText(1), u"内容预览"_s);
        QCOMPARE(ui<QLabel>("标签4")->text(), u"ＣＡＳ号："_s);
        QCOMPARE(ui<QLabel>("图片框3")->size(), QSize(304, 264));
        QVERIFY(ui<QLabel>("标签5")->isHidden());
        QCOMPARE(ui<QLabel>("标签5")->text(), u"图片读取中..请稍后"_s);
        QCOMPARE(ui<QLabel>("图片框2")->pixmap().size(), QSize(368, 120));
        QCOMPARE(ui<QLabel>("图片框1")->pixmap().size(), QSize(822, 96));
        QCOMPARE(ui<QLabel>("图片框1")->size(), QSize(847, 96));
        QCOMPARE(frame_of(w_)->row_menu().menu->title(), u"试剂操作"_s);
        QCOMPARE(visible_menu(), (QStringList{u"预览信息"_s, u"详细信息"_s}));
    }

    void search_kinds_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<Ids>("expected");
        QTest::newRow("percent lists every reagent")
            << Kind::Name << u"%"_s << Ids{1, 2, 11, 12, 13, 14, 15, 16};
        QTest::newRow("blanks around the keyword") << Kind::Name << u" 氯化钠 "_s << Ids{13};
        QTest::newRow("without the blanks") << Kind::Name << u"氯化钠"_s << Ids{13, 14};
        QTest::newRow("single quote") << Kind::Name << u"O'Neil"_s << Ids{15};
        QTest::newRow("trail byte 0x5C 鋅") << Kind::Name << u"鋅"_s << Ids{11};
        QTest::newRow("trail byte 0x5C 礬") << Kind::Name << u"礬"_s << Ids{12};
        QTest::newRow("trail byte 0x5C before a quote") << Kind::Name << u"鋅'"_s << Ids{};
        QTest::newRow("percent inside keeps its meaning") << Kind::Name << u"0%冰"_s << Ids{16};
        QTest::newRow("no match counts 0") << Kind::Name << u"无此试剂"_s << Ids{};
        QTest::newRow("CAS") << Kind::Cas << u"7647-14-5"_s << Ids{13, 14};
        QTest::newRow("part of a CAS number") << Kind::Cas << u"64-1"_s << Ids{1, 16};
        QTest::newRow("CAS with blanks around") << Kind::Cas << u" 64-17-5 "_s << Ids{};
        QTest::newRow("CAS percent") << Kind::Cas << u"%"_s << Ids{1, 2, 11, 12, 13, 14, 15, 16};
    }

    void search_kinds()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, keyword);
        QFETCH(Ids, expected);
        ensure_open();
        ui<QTabWidget>("高级选择夹_试剂操作")->setCurrentIndex(1);
        search(kind, keyword);
        QCOMPARE(ui<QTabWidget>("高级选择夹_试剂操作")->currentIndex(), 0);
        QCOMPARE(ids(), expected);
        QCOMPARE(status(), u" 查找完毕！ 共找到相关数据%1条"_s.arg(expected.size()));
        for (int r = 0; r < list()->row_count(); ++r)
            QCOMPARE(list()->cell_text(r, 1), QByteArray::number(r + 1));
        QCOMPARE(reagent_state.search_field, unicode_to_gbk(kind == Kind::Name ? u"产品名称"_s : u"CAS号"_s));
        QCOMPARE(reagent_state.ready.load(), 1);
        QCOMPARE(reagent_state.cancel.load(), 0);
    }

    void rows_show_their_cells()
    {
        ensure_open();
        search(Kind::Name, u"%"_s);
        const int r = row_of(12);
        const QStringList cells{u"12"_s,         QString::number(r + 1), u"明礬"_s,
                                u"淺色钾明矾"_s, u"无机试剂"_s,          u"7784-24-9"_s};
        for (int c = 0; c < 6; ++c)
            QCOMPARE(gbk_to_unicode(list()->cell_text(row_of(12), c)), cells[c]);
    }

    void enter_on_key_down_searches()
    {
        ensure_open();
        box(Kind::Cas)->setText(u"7784"_s);
        list()->delete_all_rows();
        const int started = query_test_hooks::workers_started;
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
        QApplication::sendEvent(box(Kind::Cas), &up);
        QCOMPARE(query_test_hooks::workers_started, started); // taken on key down
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
        QApplication::sendEvent(box(Kind::Cas), &down);
        QCOMPARE(query_test_hooks::workers_started, started + 1);
        QTRY_VERIFY_WITH_TIMEOUT(reagent_state.ready.load() == 1, 30000);
        QCOMPARE(ids(), Ids{12});
        QCOMPARE(reagent_state.search_field, unicode_to_gbk(u"CAS号"_s));
    }

    void preview_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QColor>("picture"); // invalid: the picture box stays empty
        QTest::newRow("GIF") << 11 << QStringList{u"硫酸鋅"_s, u"皓矾"_s, u"无机试剂"_s, u"7446-20-0"_s}
                             << QColor(0xd0, 0x20, 0x20);
        QTest::newRow("tall PNG") << 12
                                  << QStringList{u"明礬"_s, u"淺色钾明矾"_s, u"无机试剂"_s, u"7784-24-9"_s}
                                  << QColor(0xe0, 0x80, 0x20);
        QTest::newRow("empty address")
            << 13 << QStringList{u"分析纯 氯化钠 试剂"_s, u"食盐"_s, u"无机试剂"_s, u"7647-14-5"_s}
            << QColor();
        QTest::newRow("not a picture")
            << 15 << QStringList{u"O'Neil 显色剂"_s, u"奥尼尔试剂"_s, u"指示剂"_s, u"N/A"_s} << QColor();
        QTest::newRow("unreachable") << 16
                                     << QStringList{u"100%冰醋酸"_s, u"醋酸"_s, u"有机试剂"_s, u"64-19-7"_s}
                                     << QColor();
    }

    void preview()
    {
        QFETCH(int, id);
        QFETCH(QStringList, fields);
        QFETCH(QColor, picture);
        ensure_open();
        search(Kind::Name, u"%"_s);
        check_preview(w_, preview_page, 11, id, fields, picture);
    }

    void no_current_row_starts_nothing()
    {
        ensure_open();
        search(Kind::Name, u"%"_s);
        list()->set_current_row(-1);
        const int previews = query_test_hooks::previews_started;
        Q_EMIT list()->double_clicked();
        QCOMPARE(query_test_hooks::previews_started.load(), previews);
        QContextMenuEvent none(QContextMenuEvent::Mouse, QPoint(5, 5), QCursor::pos());
        QApplication::sendEvent(list()->viewport(), &none);
        QVERIFY(!frame_of(w_)->row_menu().menu->isVisible());
    }

    void pages_open_the_rows_addresses()
    {
        set_service_mode(1);
        ensure_open();
        search(Kind::Name, u"%"_s);
        browser_.clear();
        // No current row: nothing opens.
        list()->set_current_row(-1);
        QTest::mouseClick(ui<QPushButton>("按钮_查看信息"), Qt::LeftButton);
        frame_of(w_)->row_menu().details->trigger();
        frame_of(w_)->row_menu().supplier->trigger();
        const RowMenu& menu = frame_of(w_)->row_menu();
        open_page(
            browser_, list(), row_of(11), [&] { menu.details->trigger(); }, 1);
        open_page(
            browser_, list(), row_of(11), [&] { menu.supplier->trigger(); }, 2);
        ui<QTabWidget>("高级选择夹_试剂操作")->setCurrentIndex(1);
        open_page(
            browser_, list(), row_of(16),
            [&] { QTest::mouseClick(ui<QPushButton>("按钮_查看信息"), Qt::LeftButton); }, 3);
        // A reagent that is gone opens nothing.
        QVERIFY(testsupport::admin_sql(u"DELETE FROM shiji2 WHERE 产品编号 = 14;"_s, db_.database));
        list()->set_current_row(row_of(14));
        frame_of(w_)->row_menu().details->trigger();
        frame_of(w_)->row_menu().supplier->trigger();
        list()->set_current_row(row_of(13));
        frame_of(w_)->row_menu().supplier->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(
            browser_.lines(),
            (QStringList{u"http://shop.test/shiji2/11.html"_s, u"http://supplier.test/Z1001"_s,
                         u"http://shop.test/shiji2/16.html"_s, u"http://supplier.test/S3003"_s}),
            10000);
        QVERIFY(testsupport::admin_sql(
            u"INSERT INTO shiji2 (产品编号, 产品名称, 产品别名, 产品类别, CAS号, 链接, 图片地址, 阿拉丁网址) "
            u"VALUES "
            "(14, '氯化钠', '盐', '无机试剂', '7647-14-5', 'http://shop.test/shiji2/14.html', '', "
            "'http://supplier.test/S3004');"_s,
            db_.database));
        // 查看详细 after a search emptied the list: nothing opens.
        search(Kind::Name, u"无此试剂"_s);
        QTest::mouseClick(ui<QPushButton>("按钮_查看信息"), Qt::LeftButton);
        search(Kind::Name, u"%"_s);
        list()->set_current_row(row_of(16));
        expect_next_start(
            browser_, 4, [&] { menu.details->trigger(); }, u"http://shop.test/shiji2/16.html"_s);
        set_service_mode(0);
    }

    void supplier_item_as_the_mode_stands_data()
    {
        QTest::addColumn<bool>("mode");
        QTest::newRow("mode off at creation") << false;
        QTest::newRow("mode on at creation") << true;
    }

    void supplier_item_as_the_mode_stands()
    {
        QFETCH(bool, mode);
        close_and_destroy(w_);
        set_service_mode(mode ? 1 : 0);
        ensure_open();
        const QStringList off{u"预览信息"_s, u"详细信息"_s};
        const QStringList on{u"预览信息"_s, u"详细信息"_s, u"跳转到阿拉丁"_s};
        QCOMPARE(visible_menu(), mode ? on : off);
        set_service_mode(mode ? 0 : 1);
        QCOMPARE(visible_menu(), mode ? off : on);
        set_service_mode(0);
        close_and_destroy(w_);
    }
};

QTEST_MAIN(TestReagentWindow)
#include "tst_reagent_window.moc"
