// The instrument window against the test servers: the search kinds, the refused starts, the rerun on
// a new search kind, the operators per field, adding and deleting custom conditions with the
// database's own grouping of "and" and "or", values with quotes, a busy window, whole-number prices,
// the preview with its picture from the HTTP server (and the previews that must not write), the
// product page through a recording browser, the advanced-search box and the owner of the window.
#include "db.h"
#include "dialogs.h"
#include "drop_down_combo_box.h"
#include "gbk.h"
#include "instrument_window.h"
#include "list_view.h"
#include "query_test_util.h"
#include "query_windows.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

using namespace querytest;
using namespace Qt::StringLiterals;

namespace {
using Ids = QList<int>;

// These must match the items of 组合框_仪器查找 to the letter: on a combo box that is not editable,
// setCurrentText() silently keeps the old choice when no item has the text.
const QString by_name = QStringLiteral("按产品名称查找");
const QString by_model = QStringLiteral("按产品型号查找");
const QString by_maker = QStringLiteral("按产家名称查找");
// The six edit boxes stand in the order of the `fields` lists in preview_data(): name, model,
// manufacturer, size, parameters, price. preview_fields() returns them in this order too, which is
// why its first() is the product name.
const QueryControls preview_page{"超级列表框1",
                                 "高级选择夹_仪器操作",
                                 "图片框_图片预览",
                                 "标签8",
                                 {"编辑框_产品名称", "编辑框_产品型号", "编辑框_产家名称", "编辑框_产品规格",
                                  "编辑框_产品参数", "编辑框_产品价格"}};
} // namespace

// The tests share one window and one database and run in declaration order. Most therefore begin
// with ensure_open() and clear_conditions(), and a test that changes the catalogue has to put it
// back for the ones after it.
class TestInstrumentWindow : public QObject
{
    Q_OBJECT
    testsupport::TestDb db_;
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    // Stands in for the browser through the "browser=" setting. Tests that something opened no
    // page look for the next address in its log, since an absence cannot be waited for.
    testsupport::RecordingBrowser browser_;
    // Becomes null by itself when the window is destroyed. clear_conditions() and the closing
    // tests depend on that to tell a closed window from an open one.
    QPointer<InstrumentQueryWindow> w_;

    // The window's control named `name`.
    template <typename T> T* ui(const char* name) const { return control<T>(w_.data(), name); }
    ListView* list() const { return ui<ListView>("超级列表框1"); }
    QLineEdit* box() const { return ui<QLineEdit>("编辑框_仪器关键词输入框"); }
    QString status() const { return ui<QLabel>("标签9")->text(); }

    Ids ids() const { return list_ids(list()); }
    // The texts from top to bottom. New conditions go in at the top, so the first entry is the one
    // added last.
    QStringList condition_items() const
    {
        QStringList l;
        for (int i = 0; i < ui<QListWidget>("列表框1")->count(); ++i)
            l << ui<QListWidget>("列表框1")->item(i)->text();
        return l;
    }

    int row_of(int id) const { return row_of_id(list(), id); }
    void ensure_open() { querytest::ensure_open(w_, WindowId::Instrument); }
    void close_window() { close_and_destroy(w_); }
    // Waits only when the action really started a worker; `started` is the count from just before
    // it. A refused action leaves the count alone and returns at once. That matters while a
    // RowGate holds a search: ready stays 0 there, and waiting for it would run into the 30 second
    // timeout.
    void wait_search_if_started(int started)
    {
        if (query_test_hooks::workers_started != started)
            QTRY_VERIFY_WITH_TIMEOUT(instrument_state.ready.load() == 1, 30000);
    }
    // Chooses the search kind without a rerun, types the keyword and presses 查找.
    void search(const QString& kind, const QString& keyword)
    {
        // setCurrentText() does not emit activated(), the signal that makes the window search
        // again on a new kind, so the click below is the single start.
        ui<QComboBox>("组合框_仪器查找")->setCurrentText(kind);
        box()->setText(keyword);
        const int started = query_test_hooks::workers_started;
        QTest::mouseClick(ui<QPushButton>("按钮_仪器查找"), Qt::LeftButton);
        wait_search_if_started(started);
    }
    // Chooses the condition row's items as the user does and presses 添加条件.
    void add_condition(const QString& connector, const QString& field, const QString& op,
                       const QString& value)
    {
        // Order matters here: the operators depend on the field, so the field is chosen and
        // announced before the operator is set. activated() has to be emitted by hand, because
        // setCurrentText() changes the choice without it.
        ui<QComboBox>("组合框_andor")->setCurrentText(connector);
        ui<QComboBox>("组合框_条件名")->setCurrentText(field);
        Q_EMIT ui<QComboBox>("组合框_条件名")->activated(ui<QComboBox>("组合框_条件名")->currentIndex());
        ui<DropDownComboBox>("组合框_条件计算符")->setCurrentText(op);
        // Catches an operator the chosen field doesn't offer: the combo box would keep its
        // previous choice and the condition would be added with that one. A failure leaves only
        // this helper, so the calling test goes on and fails as well.
        QCOMPARE(ui<DropDownComboBox>("组合框_条件计算符")->currentText(), op);
        ui<QLineEdit>("编辑框_条件内容")->setText(value);
        const int started = query_test_hooks::workers_started;
        QTest::mouseClick(ui<QPushButton>("按钮_添加条件"), Qt::LeftButton);
        wait_search_if_started(started);
    }
    // Deletes by position in the list, where 0 is the newest condition. When the window is idle
    // the deletion also starts a search with the remaining conditions, and this waits for it.
    void delete_condition(int item)
    {
        QListWidget* l = ui<QListWidget>("列表框1");
        l->setCurrentRow(item);
        const int started = query_test_hooks::workers_started;
        Q_EMIT l->itemDoubleClicked(l->item(item));
        wait_search_if_started(started);
    }
    // Removes the top condition until none is left. On an idle window each removal runs a search
    // of its own, so tests take their `started` count after this call; taken before, it would
    // include those searches. The check of w_ ends the loop when no window is open.
    void clear_conditions()
    {
        while (w_ && w_->condition_count() > 0)
            delete_condition(0);
    }
    QStringList preview_fields() const { return preview_texts(w_, preview_page); }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = testsupport::make_database("instrument", false);
        QFile rows(testsupport::source_dir() + QStringLiteral("/tests/fixtures/instrument_rows.sql"));
        QVERIFY(rows.open(QIODevice::ReadOnly));
        QString sql = QString::fromUtf8(rows.readAll());
        // The picture addresses in the fixture hold a marker instead of a host, because the test
        // HTTP server's port is known only at run time. It has to be replaced before the rows are
        // inserted.
        sql.replace(QStringLiteral("@HTTP@"),
                    QStringLiteral("http://127.0.0.1:%1").arg(testsupport::http_port()));
        QVERIFY(testsupport::admin_sql(sql, db_.database));
        // Comes after the rows are in, so the program starts on a complete catalogue.
        QVERIFY(start_query_program(folder_, db_, QStringLiteral("browser=") + browser_.path()));
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
    }

    void cleanupTestCase()
    {
        // Closing comes before the dialogs lose their script, so a message box that closing might
        // bring up is still answered.
        close_window();
        dialogs_unscript();
    }

    void opens_with_its_definition()
    {
        ensure_open();
        QVERIFY(QTest::qWaitForWindowExposed(w_));
        QCOMPARE(instrument_state.ready.load(), 1);
        QCOMPARE(w_->windowTitle(), QStringLiteral("仪器查询"));
        QCOMPARE(w_->size(), QSize(800, 600));
        QCOMPARE(status(), QStringLiteral(" 准备就绪"));
        // The placeholder has no leading blank, while the message about a missing keyword has one.
        // refused_starts() types this exact text, so the two must not be mixed up.
        QCOMPARE(box()->text(), QStringLiteral("请输入要查找的关键字！"));
        QVERIFY(!box()->hasFocus());
        QCOMPARE(ui<QLabel>("标签1")->textFormat(), Qt::PlainText); // a headline is never markup
        const QStringList titles{QStringLiteral("产品编号"),  QStringLiteral("ID"),
                                 QStringLiteral("产品名称↑"), QStringLiteral("产品型号↑"),
                                 QStringLiteral("产家名称↑"), QStringLiteral("产品规格↑"),
                                 QStringLiteral("产品参数↑"), QStringLiteral("产品价格↑")};
        // The 0 for the hidden id column is a filler and isn't compared; it keeps the width of
        // column c at index c.
        const QList<int> widths{0, 50, 170, 100, 150, 120, 100, 110};
        QCOMPARE(list()->column_count(), 8);
        for (int c = 0; c < 8; ++c) {
            QCOMPARE(gbk_to_unicode(list()->column_title(c)), titles[c]);
            if (c > 0)
                QCOMPARE(list()->columnWidth(c), widths[c]);
        }
        QVERIFY(list()->isColumnHidden(0));
        QCOMPARE(list()->row_count(), 0);
        QCOMPARE(ui<QTabWidget>("高级选择夹_仪器操作")->currentIndex(), 0);
        QVERIFY(ui<QLabel>("透明标签1")->isVisible());
        QCOMPARE(ui<QLabel>("透明标签1")->text(), QStringLiteral("当前没有自定义条件.."));
        // isHidden() tells whether this label itself was hidden. isVisible() would also be false
        // for a label on a tab that isn't in front, so it can't be used for the preview controls
        // here.
        QVERIFY(!ui<QLabel>("标签8")->isHidden());
        QCOMPARE(ui<QLabel>("标签8")->text(), QStringLiteral("图片读取中...请稍后"));
        QVERIFY(!ui<QCheckBox>("选择框2")->isChecked());
        QCOMPARE(ui<QLabel>("图片框_图片预览")->size(), QSize(295, 208));
        QCOMPARE(w_->condition_count(), 0);
        // The operators before any field was chosen. Their order differs from the one the price
        // field brings in operators_per_field_data(), where "<" comes before ">".
        QStringList ops;
        for (int i = 0; i < ui<DropDownComboBox>("组合框_条件计算符")->count(); ++i)
            ops << ui<DropDownComboBox>("组合框_条件计算符")->itemText(i);
        QCOMPARE(ops, (QStringList{u"="_s, u">"_s, u"<"_s, u"<="_s, u">="_s}));
        QStringList menu;
        for (QAction* a : frame_of(w_)->row_menu().menu->actions())
            if (a->isVisible())
                menu << a->text();
        QCOMPARE(menu, (QStringList{QStringLiteral("预览信息"), QStringLiteral("详细信息")}));
        QCOMPARE(frame_of(w_)->row_menu().menu->title(), QStringLiteral("试剂操作"));
    }

    void search_kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<Ids>("expected");
        QTest::newRow("name") << by_name << QStringLiteral("天平") << Ids{1, 2, 9};
        QTest::newRow("model") << by_model << QStringLiteral("A1") << Ids{1, 3, 8};
        QTest::newRow("manufacturer") << by_maker << QStringLiteral("上海") << Ids{1, 2, 3, 6, 8};
        // The trailing blank counts: product 2, "电子天平 精密型", has one after 天平, while product 1 ends
        // with 天平 and drops out of the result of the first row.
        QTest::newRow("keyword untrimmed") << by_name << QStringLiteral("天平 ") << Ids{2, 9};
        // A part of product 6's model UV'1800. It covers two things at once: the quote must not
        // end the text in the query, and a keyword matches inside a value.
        QTest::newRow("quote in the keyword") << by_model << QStringLiteral("UV'18") << Ids{6};
        QTest::newRow("quote in a manufacturer") << by_maker << QStringLiteral("O'Brien") << Ids{5};
        QTest::newRow("no match counts 0") << by_name << QStringLiteral("无此仪器") << Ids{};
    }

    void search_kinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, keyword);
        QFETCH(Ids, expected);
        ensure_open();
        clear_conditions();
        // Begins on the preview tab, so that tab 0 after the search can only come from the search.
        ui<QTabWidget>("高级选择夹_仪器操作")->setCurrentIndex(1);
        search(kind, keyword);
        QCOMPARE(ui<QTabWidget>("高级选择夹_仪器操作")->currentIndex(), 0);
        QCOMPARE(ids(), expected);
        QCOMPARE(status(), QStringLiteral(" 查找完毕！ 共找到相关数据%1条").arg(expected.size()));
        // The ID column numbers the rows from 1: searching 上海 gives products 1, 2, 3, 6 and 8,
        // which show 1 to 5.
        for (int r = 0; r < list()->row_count(); ++r)
            QCOMPARE(list()->cell_text(r, 1), QByteArray::number(r + 1));
        QCOMPARE(instrument_state.ready.load(), 1);
        QCOMPARE(instrument_state.cancel.load(), 0);
    }

    void rows_and_whole_prices()
    {
        ensure_open();
        clear_conditions();
        search(by_name, QStringLiteral("%"));
        QCOMPARE(ids(), (Ids{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        // Rows are looked up by product id, and the ID cell is expected as r + 1: product 7 stands
        // at row 6 after "%" and shows "7", which here happens to equal its id.
        const int r = row_of(7);
        const QStringList cells{QStringLiteral("7"),
                                QString::number(r + 1),
                                QStringLiteral("磁力搅拌器"),
                                QStringLiteral("85-2"),
                                QStringLiteral("常州国华"),
                                QStringLiteral("单头"),
                                QString(),
                                QStringLiteral("45")};
        for (int c = 0; c < 8; ++c)
            QCOMPARE(gbk_to_unicode(list()->cell_text(r, c)), cells[c]);
        // Prices appear as plain whole numbers, with no decimals, separators or unit. These two
        // are checked as bytes because digits are the same in GBK and Unicode.
        QCOMPARE(list()->cell_text(row_of(8), 7), QByteArray("4200"));
        QCOMPARE(list()->cell_text(row_of(6), 7), QByteArray("2180"));
    }

    void refused_starts_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("message");
        // The placeholder counts as no keyword, just like an empty box, although the box then
        // holds text.
        QTest::newRow("placeholder") << QStringLiteral("请输入要查找的关键字！") << true;
        QTest::newRow("empty box") << QString() << true;
        // Blanks take a different path: no message appears and a worker does start, but it ends at
        // once. The list keeps its rows and the status line keeps the text of a running search.
        QTest::newRow("blanks only end at once") << QStringLiteral("   ") << false;
    }

    void refused_starts()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, message);
        ensure_open();
        clear_conditions();
        // Puts known rows and a known status in the window, so that the checks below can tell
        // "left alone" from "cleared".
        search(by_name, QStringLiteral("天平"));
        const QString before = status();
        dialogs_clear_calls();
        const int started = query_test_hooks::workers_started;
        search(by_name, keyword);
        const std::vector<DialogCall> calls = dialogs_calls();
        QCOMPARE(calls.size(), size_t(message ? 1 : 0));
        if (message) {
            QCOMPARE(calls[0].text, QStringLiteral(" 请输入要查找的关键字！"));
            QCOMPARE(calls[0].title, QStringLiteral("温馨提示"));
            QCOMPARE(calls[0].icon, DialogIcon::None);
            // No worker and an unchanged status line: the keyword is refused before anything of
            // the window is touched.
            QCOMPARE(query_test_hooks::workers_started, started);
            QCOMPARE(status(), before);
        } else {
            // The worker is counted although it finds nothing to do. This separates the case from
            // a refusal, where the counter stays the same.
            QCOMPARE(query_test_hooks::workers_started, started + 1);
            QCOMPARE(status(), QStringLiteral(" 查找数据中..请耐心等候！"));
        }
        QCOMPARE(ids(), (Ids{1, 2, 9})); // the list keeps its rows
        QCOMPARE(instrument_state.ready.load(), 1);
        // The next search runs normally.
        search(by_model, QStringLiteral("A1"));
        QCOMPARE(ids(), (Ids{1, 3, 8}));
    }

    void search_kind_reruns()
    {
        ensure_open();
        clear_conditions();
        // No product has A1 in its name, so the list is empty and the rows seen later can only
        // come from the rerun.
        search(by_name, QStringLiteral("A1"));
        QCOMPARE(ids(), Ids{});
        QComboBox* kind = ui<QComboBox>("组合框_仪器查找");
        // Shown on the preview tab, the new kind fills the list again and the tab stays.
        ui<QTabWidget>("高级选择夹_仪器操作")->setCurrentIndex(1);
        const int started = query_test_hooks::workers_started;
        kind->setCurrentText(by_model);
        // Sent by hand, as a user's choice would send it; setCurrentText() alone changes the box
        // without starting a search.
        Q_EMIT kind->activated(kind->currentIndex());
        wait_search_if_started(started);
        QCOMPARE(query_test_hooks::workers_started, started + 1);
        QCOMPARE(ids(), (Ids{1, 3, 8}));
        // A rerun leaves the tab alone, unlike the search button, which brings the list to the
        // front in search_kinds().
        QCOMPARE(ui<QTabWidget>("高级选择夹_仪器操作")->currentIndex(), 1);
        // With the placeholder in the box nothing happens.
        box()->setText(QStringLiteral("请输入要查找的关键字！"));
        kind->setCurrentText(by_maker);
        Q_EMIT kind->activated(kind->currentIndex());
        // Compared without waiting, since the count hasn't moved: the placeholder stops the rerun
        // before a worker starts, and the old rows stay.
        QCOMPARE(query_test_hooks::workers_started, started + 1);
        QCOMPARE(ids(), (Ids{1, 3, 8}));
    }

    void operators_per_field_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("operators");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("taken");
        // The price box filters what is typed. From "12.5a.3" it takes 12.5, drops the letter,
        // drops the second point and takes the 3, which leaves 12.53.
        QTest::newRow("price") << QStringLiteral("产品价格")
                               << QStringList{u"="_s, u"<"_s, u">"_s, u"<="_s, u">="_s}
                               << QStringLiteral("12.5a.3") << QStringLiteral("12.53");
        // Text fields can only be tested for equality, and they take letters, quotes and several
        // points as typed. If the price filter stayed on after a change of field, these rows would
        // fail.
        QTest::newRow("model") << QStringLiteral("产品型号") << QStringList{u"="_s} << QStringLiteral("A-1'x")
                               << QStringLiteral("A-1'x");
        QTest::newRow("manufacturer") << QStringLiteral("产家名称") << QStringList{u"="_s}
                                      << QStringLiteral("JK 1.2.3") << QStringLiteral("JK 1.2.3");
        QTest::newRow("size") << QStringLiteral("产品规格") << QStringList{u"="_s} << QStringLiteral("200g")
                              << QStringLiteral("200g");
    }

    void operators_per_field()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, operators);
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        ensure_open();
        QComboBox* name = ui<QComboBox>("组合框_条件名");
        DropDownComboBox* ops = ui<DropDownComboBox>("组合框_条件计算符");
        QLineEdit* value = ui<QLineEdit>("编辑框_条件内容");
        // A marker text: choosing a field exchanges the operators but must not touch a value that
        // is already in the box.
        value->setText(QStringLiteral("keep"));
        name->setCurrentText(field);
        Q_EMIT name->activated(name->currentIndex());
        QStringList items;
        for (int i = 0; i < ops->count(); ++i)
            items << ops->itemText(i);
        QCOMPARE(items, operators);
        QCOMPARE(ops->currentIndex(), 0);
        QCOMPARE(value->text(), QStringLiteral("keep")); // the value box keeps its text
        value->clear();
        // Sends single key presses, because the rule under test is about what can be typed;
        // setText() would put the string in as a whole.
        QTest::keyClicks(value, typed);
        QCOMPARE(value->text(), taken);
        // Dropping the list down refills it and chooses "=" again.
        ops->setCurrentIndex(ops->count() - 1);
        ops->showPopup();
        QCOMPARE(ops->currentText(), QStringLiteral("="));
        QCOMPARE(ops->count(), operators.size());
        ops->hidePopup();
        value->clear();
    }

    void empty_condition_value_is_refused()
    {
        ensure_open();
        clear_conditions();
        dialogs_clear_calls();
        // Counted after clear_conditions(), whose deletions may have started searches of their
        // own.
        const int started = query_test_hooks::workers_started;
        ui<QLineEdit>("编辑框_条件内容")->clear();
        QTest::mouseClick(ui<QPushButton>("按钮_添加条件"), Qt::LeftButton);
        const std::vector<DialogCall> calls = dialogs_calls();
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].text, QStringLiteral("请输入条件内容！"));
        // This title ends in an exclamation mark, unlike the title of the message about a missing
        // keyword.
        QCOMPARE(calls[0].title, QStringLiteral("温馨提示！"));
        QCOMPARE(calls[0].icon, DialogIcon::None);
        QCOMPARE(w_->condition_count(), 0);
        QCOMPARE(ui<QListWidget>("列表框1")->count(), 0);
        QVERIFY(ui<QLabel>("透明标签1")->isVisible());
        QCOMPARE(query_test_hooks::workers_started, started);
    }

    void or_then_and_condition_groups_by_precedence()
    {
        ensure_open();
        clear_conditions();
        search(by_name, QStringLiteral("天平"));
        // With prices of 80 for product 1 and 150, 300, 2180 and 4200 for 2, 4, 6 and 8, "or above
        // 100" adds 4, 6 and 8 to the balances 1, 2 and 9.
        add_condition(QStringLiteral("或者"), QStringLiteral("产品价格"), QStringLiteral(">"),
                      QStringLiteral("100"));
        QCOMPARE(condition_items(), QStringList{QStringLiteral("or 产品价格 > '100'")});
        QVERIFY(!ui<QLabel>("透明标签1")->isVisible());
        // 天平 or a price above 100.
        QCOMPARE(ids(), (Ids{1, 2, 4, 6, 8, 9}));
        // The new condition goes in front of the older one, so the query reads: keyword and model
        // A1, or price above 100. "And" binds tighter than "or", so the model narrows only the
        // keyword. Product 9 drops out, while product 4, model C3, stays because of its price;
        // strict left-to-right grouping would lose it.
        add_condition(QStringLiteral("并且"), QStringLiteral("产品型号"), QStringLiteral("="),
                      QStringLiteral("A1"));
        QCOMPARE(condition_items(),
                 (QStringList{QStringLiteral("and 产品型号 = 'A1'"), QStringLiteral("or 产品价格 > '100'")}));
        QCOMPARE(w_->condition_count(), 2);
        // (天平 and model A1) or a price above 100.
        QCOMPARE(ids(), (Ids{1, 2, 4, 6, 8}));
        QCOMPARE(status(), QStringLiteral(" 查找完毕！ 共找到相关数据5条"));
        QCOMPARE(ui<QLineEdit>("编辑框_条件内容")->text(),
                 QStringLiteral("A1")); // the value box keeps its text
    }

    void deleting_the_last_condition_searches_without()
    {
        ensure_open();
        clear_conditions();
        search(by_name, QStringLiteral("天平"));
        add_condition(QStringLiteral("或者"), QStringLiteral("产品价格"), QStringLiteral(">"),
                      QStringLiteral("100"));
        add_condition(QStringLiteral("并且"), QStringLiteral("产品型号"), QStringLiteral("="),
                      QStringLiteral("A1"));
        // Item 1 is the older condition, as the newest stands at the top. What remains is 天平 and
        // model A1, which only product 1 meets.
        delete_condition(1); // the or-condition
        QCOMPARE(condition_items(), QStringList{QStringLiteral("and 产品型号 = 'A1'")});
        QCOMPARE(ids(), Ids{1});
        QVERIFY(!ui<QLabel>("透明标签1")->isVisible());
        // Deleting the last condition searches once more with the keyword alone, so products 2 and
        // 9 come back, and the label saying that there are no conditions shows again.
        delete_condition(0);
        QCOMPARE(w_->condition_count(), 0);
        QCOMPARE(ui<QListWidget>("列表框1")->count(), 0);
        QVERIFY(ui<QLabel>("透明标签1")->isVisible());
        QCOMPARE(ids(), (Ids{1, 2, 9}));
        // With no condition a double-click deletes nothing and starts nothing.
        const int started = query_test_hooks::workers_started;
        // The list is empty, so there is no item to pass. The handler has to cope with a null
        // item.
        Q_EMIT ui<QListWidget>("列表框1")->itemDoubleClicked(nullptr);
        QCOMPARE(query_test_hooks::workers_started, started);
    }

    void condition_values_with_quotes_as_typed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<Ids>("expected");
        QTest::newRow("manufacturer") << by_name << QStringLiteral("水浴") << QStringLiteral("产家名称")
                                      << QStringLiteral("O'Brien 仪器") << Ids{5};
        QTest::newRow("model") << by_maker << QStringLiteral("上海") << QStringLiteral("产品型号")
                               << QStringLiteral("UV'1800") << Ids{6};
        // If the first quote in the value ended the literal, the rest would read as a condition
        // that is true for each row and all nine products would appear. An empty result shows that
        // the whole text was compared with the size.
        QTest::newRow("quote that would end the literal")
            << by_name << QStringLiteral("%") << QStringLiteral("产品规格") << QStringLiteral("x' or '1'='1")
            << Ids{};
        // The value begins with a backslash followed by a quote. Escaping the quote but not the
        // backslash would leave the quote free to end the literal, so both need it; the expected
        // result is again empty.
        QTest::newRow("backslash before the quote")
            << by_name << QStringLiteral("%") << QStringLiteral("产品型号")
            << QStringLiteral("\\' or 1=1 -- ") << Ids{};
    }

    void condition_values_with_quotes_as_typed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, keyword);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(Ids, expected);
        ensure_open();
        clear_conditions();
        search(kind, keyword);
        add_condition(QStringLiteral("并且"), field, QStringLiteral("="), value);
        // The list shows the value as typed, quotes included. Together with the stored value
        // below, this pins down that escaping belongs to building the query and must not leak into
        // the condition or its display.
        QCOMPARE(condition_items(),
                 QStringList{QStringLiteral("and ") + field + QStringLiteral(" = '") + value + u'\''});
        QCOMPARE(w_->custom_conditions().front().value, value);
        QCOMPARE(ids(), expected);
        QCOMPARE(status(), QStringLiteral(" 查找完毕！ 共找到相关数据%1条").arg(expected.size()));
        // Leaves no condition behind, since the next data row uses another field and keyword.
        clear_conditions();
    }

    void busy_window_starts_nothing_but_conditions_change()
    {
        ensure_open();
        clear_conditions();
        search(by_maker, QStringLiteral("上海"));
        // Counts from here: the held search is started + 1, and the one after the block is started
        // + 2.
        const int started = query_test_hooks::workers_started;
        {
            // Keeps the first search running until release(), so that all the actions in this
            // block meet a busy window.
            RowGate gate(2, true, instrument_state);
            box()->setText(QStringLiteral("天平"));
            ui<QComboBox>("组合框_仪器查找")->setCurrentText(by_name);
            QTest::mouseClick(ui<QPushButton>("按钮_仪器查找"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 30000);
            QCOMPARE(instrument_state.ready.load(), 0);
            dialogs_clear_calls();
            // The button, Enter, a search kind, adding and deleting a condition: no second search.
            QTest::mouseClick(ui<QPushButton>("按钮_仪器查找"), Qt::LeftButton);
            // A press and its release are both sent, because Enter acts on the release and only
            // after a press in the same box. The release alone would do nothing even in an idle
            // window and so prove nothing.
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(box(), &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(box(), &up);
            Q_EMIT ui<QComboBox>("组合框_仪器查找")->activated(0);
            // Conditions may change during a search, but they don't start one. The helper's wait
            // is skipped, because the worker count stays the same.
            add_condition(QStringLiteral("并且"), QStringLiteral("产品型号"), QStringLiteral("="),
                          QStringLiteral("B2"));
            add_condition(QStringLiteral("或者"), QStringLiteral("产品价格"), QStringLiteral(">"),
                          QStringLiteral("4000"));
            // Removes the price condition, which was added last and therefore stands at the top;
            // the model condition is left.
            delete_condition(0);
            QCOMPARE(query_test_hooks::workers_started, started + 1);
            // A busy window ignores the clicks without a message, too.
            QCOMPARE(dialogs_calls().size(), size_t(0));
            QCOMPARE(condition_items(), QStringList{QStringLiteral("and 产品型号 = 'B2'")});
            QCOMPARE(w_->condition_count(), 1);
            gate.release();
        }
        // The running search ends with the conditions it started with (none).
        QCOMPARE(ids(), (Ids{1, 2, 9}));
        // The next one takes the condition.
        search(by_name, QStringLiteral("天平"));
        // One worker for the held search and one for this one: none of the refused actions was
        // queued to run later.
        QCOMPARE(query_test_hooks::workers_started, started + 2);
        // Of the balances 1, 2 and 9 only product 2 has the model B2, so the condition added
        // during the other search is in force now.
        QCOMPARE(ids(), Ids{2});
        clear_conditions();
    }

    void enter_released_searches()
    {
        ensure_open();
        clear_conditions();
        ui<QComboBox>("组合框_仪器查找")->setCurrentText(by_model);
        box()->setText(QStringLiteral("A1"));
        // Empties the list, so that the rows at the end must come from the search started with
        // Enter.
        list()->delete_all_rows();
        const int started = query_test_hooks::workers_started;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(box(), &down);
        QCOMPARE(query_test_hooks::workers_started, started); // taken on key up
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(box(), &up);
        // The worker, if any, was started by the release, so the count from before the press is
        // the right one to compare with.
        wait_search_if_started(started);
        QCOMPARE(query_test_hooks::workers_started, started + 1);
        QCOMPARE(ids(), (Ids{1, 3, 8}));
    }

    // The release of an Enter that went down elsewhere (the one that closed the message box about
    // an empty box, say) starts nothing: no second message, no search.
    void enter_released_without_its_press_does_nothing()
    {
        ensure_open();
        // An empty box makes a wrongly started search visible as a message, which the scripted
        // dialogs record.
        box()->setText(QString());
        dialogs_clear_calls();
        const int started = query_test_hooks::workers_started;
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(box(), &up);
        QCOMPARE(dialogs_calls().size(), size_t(0));
        // Pressed and released in the box, it asks for a keyword once.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        // The same release event as above now follows a press in the box, and this time it counts.
        QApplication::sendEvent(box(), &down);
        QApplication::sendEvent(box(), &up);
        QCOMPARE(dialogs_calls().size(), size_t(1));
        QCOMPARE(dialogs_calls()[0].text, query_text::keyword_missing);
        // A press is used up by its release. A second release finds none, so the message count
        // stays at 1.
        QApplication::sendEvent(box(), &up);
        QCOMPARE(dialogs_calls().size(), size_t(1));
        QCOMPARE(query_test_hooks::workers_started, started);
    }

    void preview_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QColor>("picture"); // invalid: the picture box stays empty
        // The fields follow the order of preview_page, and the colour is the one expected in the
        // picture box. The first three rows cover one picture format each.
        QTest::newRow("GIF") << 1 << QStringList{u"电子天平"_s, u"A1"_s,          u"上海精科"_s,
                                                 u"200g"_s,     u"可读性0.1mg"_s, u"80"_s}
                             << QColor(0xd0, 0x20, 0x20);
        QTest::newRow("PNG") << 2 << QStringList{u"电子天平 精密型"_s, u"B2"_s, u"上海舜宇"_s, u"500g"_s,
                                                 u"可读性1mg"_s,       u"150"_s}
                             << QColor(0x20, 0xa0, 0x40);
        QTest::newRow("JPEG") << 3 << QStringList{u"酸度计"_s, u"A1"_s,          u"上海雷磁"_s,
                                                  u"0-14pH"_s, u"精度±0.01pH"_s, u"90"_s}
                              << QColor(0x20, 0x40, 0xd0);
        // This row and the two after it fail at different points: no address, no answer, and an
        // answer that isn't a picture. All must still fill in the six fields and leave the picture
        // box empty.
        QTest::newRow("empty address")
            << 4
            << QStringList{u"离心机"_s, u"C3"_s, u"湖南湘仪"_s, u"5000r/min"_s, u"容量8×50ml"_s, u"300"_s}
            << QColor();
        QTest::newRow("unreachable") << 5 << QStringList{u"恒温水浴锅"_s,           u"D4"_s,
                                                         u"O'Brien 仪器"_s,         u"四孔"_s,
                                                         u"控温范围室温+5～100℃"_s, u"60"_s}
                                     << QColor();
        QTest::newRow("not a picture") << 6 << QStringList{u"紫外分光光度计"_s, u"UV'1800"_s, u"上海美谱达"_s,
                                                           u"190-1100nm"_s,     u"带宽2nm"_s, u"2180"_s}
                                       << QColor();
    }

    void preview()
    {
        QFETCH(int, id);
        QFETCH(QStringList, fields);
        QFETCH(QColor, picture);
        ensure_open();
        clear_conditions();
        // "%" lists all the products, so any id of the data table can be previewed.
        search(by_name, QStringLiteral("%"));
        check_preview(w_, preview_page, 2, id, fields, picture);
    }

    void preview_started_last_wins()
    {
        ensure_open();
        clear_conditions();
        search(by_name, QStringLiteral("%"));
        // Row 7's picture arrives late; row 4 (no picture), previewed after it, keeps the window:
        // row 7's picture must not appear beside row 4's fields.
        list()->set_current_row(row_of(7));
        frame_of(w_)->row_menu().preview->trigger();
        // Waits until row 7's fields are shown before starting the next preview. This makes sure
        // that the first one is under way and has only its picture left to fetch.
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLineEdit>("编辑框_产品名称")->text(), QStringLiteral("磁力搅拌器"),
                                  10000);
        list()->set_current_row(row_of(4));
        frame_of(w_)->row_menu().preview->trigger();
        // The hidden 标签8 marks the end of row 4's preview, which has no picture to wait for.
        QTRY_VERIFY_WITH_TIMEOUT(ui<QLabel>("标签8")->isHidden(), 10000);
        QCOMPARE(ui<QLineEdit>("编辑框_产品名称")->text(), QStringLiteral("离心机"));
        // Exactly one preview is still open. Without this check the test could pass simply because
        // row 7's picture had come early.
        QCOMPARE(query_test_hooks::previews_finished.load() + 1,
                 query_test_hooks::previews_started.load()); // row 7's still fetches
        // Lets row 7's picture arrive after all. The checks after it are the point of the test:
        // the late result must change neither the fields nor the picture nor the label.
        wait_previews();
        QCOMPARE(preview_fields().first(), QStringLiteral("离心机"));
        QVERIFY(ui<QLabel>("图片框_图片预览")->pixmap().isNull());
        QVERIFY(ui<QLabel>("标签8")->isHidden());
    }

    void preview_running_at_close_writes_nothing()
    {
        ensure_open();
        clear_conditions();
        // Finds product 7 alone, the one whose picture arrives late, so its preview is still
        // fetching when the window closes.
        search(by_name, QStringLiteral("磁力"));
        list()->set_current_row(0);
        frame_of(w_)->row_menu().preview->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(ui<QLineEdit>("编辑框_产品名称")->text(), QStringLiteral("磁力搅拌器"),
                                  10000);
        close_window(); // no search runs: closes at once, the preview still fetches
        // The preview ends only after its window is closed, so this is where a write to the closed
        // window would show up.
        wait_previews();
        QVERIFY(!w_);
        ensure_open();
        // The window opened anew is in its starting state: the label is back and the picture box
        // is empty, so nothing of the old preview has reached it.
        QVERIFY(!ui<QLabel>("标签8")->isHidden());
        QVERIFY(ui<QLabel>("图片框_图片预览")->pixmap().isNull());
    }

    void no_current_row_starts_nothing()
    {
        ensure_open();
        clear_conditions();
        search(by_name, QStringLiteral("%"));
        browser_.clear();
        // Leaves nine rows in the list but none current, so a row count above zero is not enough
        // for an action to run.
        list()->set_current_row(-1);
        const int previews = query_test_hooks::previews_started;
        Q_EMIT list()->double_clicked();
        // The preview counter can be read at once, whereas a browser start shows up later; that is
        // why the detail page is checked through the log at the end.
        QCOMPARE(query_test_hooks::previews_started.load(), previews);
        QTest::mouseClick(ui<QPushButton>("按钮_查看详细"), Qt::LeftButton);
        frame_of(w_)->row_menu().details->trigger();
        // Row menu: only on a current row.
        QContextMenuEvent none(QContextMenuEvent::Mouse, QPoint(5, 5), QCursor::pos());
        // Goes to the viewport, since that is the widget of a scrolling view that receives mouse
        // and context menu events.
        QApplication::sendEvent(list()->viewport(), &none);
        QVERIFY(!frame_of(w_)->row_menu().menu->isVisible());
        // A later open with a row proves that nothing before it started the browser.
        list()->set_current_row(row_of(9));
        ui<QPushButton>("按钮_查看详细")->click();
        // The log was cleared before the attempts, so product 9 as its only line rules out a page
        // opened by any of them.
        QTRY_COMPARE_WITH_TIMEOUT(browser_.lines(),
                                  QStringList{QStringLiteral("http://shop.test/yiqi/9.html")}, 10000);
    }

    void detail_page_opens_the_rows_address()
    {
        ensure_open();
        clear_conditions();
        search(by_name, QStringLiteral("%"));
        browser_.clear();
        // Each browser start is waited for, so the log keeps the order of the opens.
        list()->set_current_row(row_of(1));
        frame_of(w_)->row_menu().details->trigger();
        // The browser is started as a separate program. Without this wait the two starts could log
        // in either order and the comparison below would fail now and then.
        QTRY_COMPARE_WITH_TIMEOUT(browser_.lines().size(), qsizetype(1), 10000);
        list()->set_current_row(row_of(6));
        ui<QTabWidget>("高级选择夹_仪器操作")->setCurrentIndex(1);
        QTest::mouseClick(ui<QPushButton>("按钮_查看详细"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(browser_.lines(),
                                  (QStringList{QStringLiteral("http://shop.test/yiqi/1.html"),
                                               QStringLiteral("http://shop.test/yiqi/6.html")}),
                                  10000);
        // A product that is gone opens nothing.
        QVERIFY(testsupport::admin_sql(QStringLiteral("DELETE FROM yiqi WHERE 产品编号 = 3;"), db_.database));
        // Product 3 is gone from the table but still in the list, since no search has run since.
        // Opening it finds no address and must start nothing.
        list()->set_current_row(row_of(3));
        frame_of(w_)->row_menu().details->trigger();
        list()->set_current_row(row_of(8));
        frame_of(w_)->row_menu().details->trigger();
        // The third line has to be product 8's. A page opened for product 3 would make the last
        // line or the count differ.
        QTRY_COMPARE_WITH_TIMEOUT(browser_.lines().size(), qsizetype(3), 10000);
        QCOMPARE(browser_.lines().last(), QStringLiteral("http://shop.test/yiqi/8.html"));
        // Puts the deleted product back with its former values, because later tests expect the
        // full catalogue: closing_during_a_search() counts nine rows.
        QVERIFY(testsupport::admin_sql(
            QStringLiteral(
                "INSERT INTO yiqi (产品编号, 产品名称, 产品型号, 产家名称, 产品规格, 产品参数, 产品价格, "
                "产品网址, 产品图片) VALUES (3, '酸度计', 'A1', '上海雷磁', '0-14pH', '精度±0.01pH', "
                "90, 'http://shop.test/yiqi/3.html', 'http://127.0.0.1:%1/static/instrument/blue.jpg');")
                .arg(testsupport::http_port()),
            db_.database));
        // 返回搜索列表.
        QTest::mouseClick(ui<QPushButton>("按钮2"), Qt::LeftButton);
        QCOMPARE(ui<QTabWidget>("高级选择夹_仪器操作")->currentIndex(), 0);
    }

    void advanced_search_is_not_available()
    {
        ensure_open();
        dialogs_clear_calls();
        QTest::mouseClick(ui<QCheckBox>("选择框2"), Qt::LeftButton);
        const std::vector<DialogCall> calls = dialogs_calls();
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].text, QStringLiteral("很抱歉！此版本暂未支持该功能！"));
        QCOMPARE(calls[0].title, QStringLiteral("温馨提示"));
        QCOMPARE(calls[0].icon, DialogIcon::None);
        // The click ticks the box and the window takes the tick back, so the box doesn't claim a
        // mode that isn't there.
        QVERIFY(!ui<QCheckBox>("选择框2")->isChecked());
    }

    void closing_during_a_search()
    {
        ensure_open();
        clear_conditions();
        {
            RowGate gate(2, true, instrument_state);
            ui<QComboBox>("组合框_仪器查找")->setCurrentText(by_name);
            box()->setText(QStringLiteral("%"));
            QTest::mouseClick(ui<QPushButton>("按钮_仪器查找"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 30000);
            QPointer<InstrumentQueryWindow> w = w_;
            // Fetched before close(), so that the timer and the checks use one and the same label.
            QLabel* status_label = ui<QLabel>("标签9");
            QString seen;
            // A timer of 0 ms fires only when events are processed. As `seen` is compared straight
            // after close(), it is filled only if close() runs the event loop while it waits for
            // the search, which is what lets the user read the text.
            QTimer::singleShot(0, status_label, [&] { seen = status_label->text(); });
            QVERIFY(w->close());
            QCOMPARE(seen, QStringLiteral("正在退出...请稍后"));
            QCOMPARE(status_label->text(), QStringLiteral("正在退出...请稍后"));
            // The list holds a single row of the nine: closing cuts the search off and doesn't let
            // it run to its end.
            QCOMPARE(list()->row_count(), 1);
            // The window may still exist when close() returns and is destroyed a little later,
            // hence the retry.
            QTRY_VERIFY(!w);
        }
        ensure_open();
        // The cancelled search must leave nothing behind in the shared state: the next one in a
        // new window finds all nine products.
        search(by_name, QStringLiteral("%"));
        QCOMPARE(status(), QStringLiteral(" 查找完毕！ 共找到相关数据9条"));
    }

    void owner_of_the_window()
    {
        // An open window would be handed back by open_window() as it is, so the owner given below
        // would have no effect.
        close_window();
        QWidget owner;
        owner.show();
        QWidget* owned = open_window(WindowId::Instrument, &owner);
        QVERIFY(owned);
        QCOMPARE(owned->parentWidget(), &owner);
        // It has a parent and is still a window of its own, so it isn't embedded in the owner's
        // area.
        QVERIFY(owned->isWindow());
        QVERIFY(owned->isVisible());
        // A second request brings the same window to the front.
        QCOMPARE(open_window(WindowId::Instrument, nullptr), owned);
        QPointer<QWidget> guard(owned);
        // Closed and gone before `owner` leaves the scope, because a parent deletes its children
        // with it.
        owned->close();
        QTRY_VERIFY(!guard);
        QWidget* free = open_window(WindowId::Instrument, nullptr);
        QVERIFY(free);
        QCOMPARE(free->parentWidget(), nullptr);
        // Hands the window over to the shared pointer, so that cleanupTestCase() closes it like
        // the others.
        w_ = qobject_cast<InstrumentQueryWindow*>(free);
    }
};

// Creates the application object and runs the slots in declaration order, which the shared window
// and catalogue rely on. The .moc include has to follow the class, as its code needs the full
// definition.
QTEST_MAIN(TestInstrumentWindow)
#include "tst_instrument_window.moc"
