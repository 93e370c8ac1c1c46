// The feedback window 建议与BUG提交 against a test database of its own: the window definition, the
// three checks, the rows in table `bug` exactly as typed, the thank-you message, the fields kept,
// texts that GBK cannot hold, a failed insert, 取消 and the modal opening.
#include "consult_test_util.h"
#include "consult_windows.h"
#include "db.h"
#include "dialogs.h"
#include "feedback_window.h"
#include "gbk.h"
#include "test_support.h"
#include "window_registry.h"

#include <QApplication>
#include <QDate>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace consulttest;
using namespace Qt::StringLiterals;

namespace {
// Text part only. The tests append "|温馨提示|no icon|ok" to it to get the one-line form in which
// boxes() lists a shown dialog.
const QString kThanks = u"感谢您的宝贵意见！我们会努力越做越好！"_s;

// One record of table `bug`, kept as the raw GBK bytes that came from the database. Decoding them
// first could hide a difference between what was typed and what was stored.
struct Row
{
    QByteArray name, kind, title, content, date;
};

} // namespace

// The database, program folder and dialog script are set up once for the whole run, while init()
// gives each test, and each data row, an empty table and a new window. A test typically fills the
// fields, clicks 提交, then compares the recorded dialogs, the table and the fields.
class TestFeedbackWindow : public QObject
{
    Q_OBJECT
    testsupport::TestDb db_;
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    // Empty between tests and once opens_modally_and_cancel_closes() has reset it. fill(),
    // submit() and check_fields_kept() need a window in it.
    std::unique_ptr<FeedbackWindow> w_;

    // Looks the controls up anew at each call, so the result follows w_ when init() replaces the
    // window.
    FeedbackControls f() const { return FeedbackControls(w_.get()); }

    // Reads the whole table in ID order. Since init() empties it, the list holds just what the
    // current test has stored.
    static QList<Row> stored_rows()
    {
        QList<Row> rows;
        // The statement is sent as bytes, so the Chinese column names are converted to GBK once
        // and serve both in the select and as the keys for db_read_text().
        const QByteArray name = unicode_to_gbk(u"客户姓名"_s), kind = unicode_to_gbk(u"类型"_s),
                         title = unicode_to_gbk(u"标题"_s), content = unicode_to_gbk(u"内容"_s),
                         date = unicode_to_gbk(u"日期"_s);
        ResultSet rs = db_fetch_result(db_execute("select " + name + "," + kind + "," + title + "," +
                                                  content + "," + date + " from bug order by ID"));
        // i only counts; the position moves with db_next_row(), so each row must be read before
        // the step. With two rows: read, step, read, step, end. An empty result skips the loop.
        for (qint64 i = db_row_count(rs); i > 0; --i) {
            rows << Row{db_read_text(rs, name), db_read_text(rs, kind), db_read_text(rs, title),
                        db_read_text(rs, content), db_read_text(rs, date)};
            db_next_row(rs);
        }
        // Must come before the return: a thread that still holds a result is refused its next
        // statement.
        db_free_result(rs);
        return rows;
    }

    // Sets the fields directly, without key events. `kind` is the index in the combo box: 0 is
    // 相关建议, 1 is 软件BUG and -1 leaves nothing selected.
    void fill(const QString& name, const QString& title, const QString& content, int kind = 0)
    {
        f().编辑框_客户姓名->setText(name);
        f().编辑框_标题->setText(title);
        f().编辑框_内容->setPlainText(content);
        f().组合框_提交类型->setCurrentIndex(kind);
    }

    // The click is delivered before mouseClick() returns and the dialogs are answered by the
    // script, so callers can compare results on the next line without waiting.
    void submit() { QTest::mouseClick(f().按钮1, Qt::LeftButton); }

    // The date of a row stored just now.
    static bool is_today(const QByteArray& date, const QDate& before)
    {
        // Month and day carry no leading zero: the ninth of March ends in 3月9日, not 03月09日. Both
        // days are accepted because midnight may pass between the caller's `before` and this
        // check.
        const auto form = [](const QDate& d) { return unicode_to_gbk(d.toString(u"yyyy年M月d日"_s)); };
        return date == form(before) || date == form(QDate::currentDate());
    }

    // The content is compared with the plain \n it was filled with, not with the CR LF form that
    // goes into the table. The selected kind is not covered here. A failed check returns from this
    // helper only, so the calling test runs on although it is marked as failed.
    void check_fields_kept(const QString& name, const QString& title, const QString& content)
    {
        QCOMPARE(f().编辑框_客户姓名->text(), name);
        QCOMPARE(f().编辑框_标题->text(), title);
        QCOMPARE(f().编辑框_内容->toPlainText(), content);
        QVERIFY(w_->isVisible());
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = testsupport::make_database("consult_feedback");
        folder_ = std::make_unique<testsupport::ProgramFolder>();
        folder_->install();
        QVERIFY(db_open(db_.host, db_.user, db_.password, db_.database, db_.port));
        register_consult_windows();
        // Answers each dialog with a default DialogAnswer, so that a click on 提交 does not wait for
        // a user.
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
    }

    void cleanupTestCase() { dialogs_unscript(); }

    void init()
    {
        QVERIFY(testsupport::admin_sql(u"DELETE FROM bug;"_s, db_.database));
        w_ = std::make_unique<FeedbackWindow>();
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        // Done last, so that the tests count only dialogs that appear after the window is on
        // screen.
        dialogs_clear_calls();
    }

    void cleanup() { w_.reset(); }

    void window_definition()
    {
        QCOMPARE(w_->windowTitle(), u"建议与BUG提交"_s);
        QCOMPARE(w_->size(), QSize(309, 428));
        // The banner reaches past the window on both sides: from x = -2 it covers 312 pixels, up
        // to x = 309, while the window's last column is 308.
        QCOMPARE(f().外形框1->geometry(), QRect(-2, -2, 312, 64));
        const QImage banner = f().外形框1->grab().toImage();
        // The point is relative to the banner itself, 12 pixels from its right edge and 4 from its
        // bottom edge.
        QCOMPARE(banner.pixelColor(300, 60), QColor(0x35, 0x93, 0xE8));
        QCOMPARE(f().透明标签1->parentWidget(), f().外形框1);
        QCOMPARE(f().透明标签1->text(), u"建议与BUG提交"_s);
        // pixelSize() gives -1 for a font set in points, so this also requires the size to be set
        // in pixels.
        QCOMPARE(f().透明标签1->font().pixelSize(), 29);
        QVERIFY(f().透明标签1->font().bold());
        QCOMPARE(f().分组框1->title(), QString());
        QCOMPARE(f().分组框1->geometry(), QRect(9, 62, 288, 360));
        QCOMPARE(f().标签1->text(), u"客户姓名："_s);
        QCOMPARE(f().标签3->text(), u"提交类型："_s);
        QCOMPARE(f().标签2->text(), u"标题："_s);
        QCOMPARE(f().标签4->text(), u"内容："_s);
        QCOMPARE(f().组合框_提交类型->count(), 2);
        QCOMPARE(f().组合框_提交类型->itemText(0), u"相关建议"_s);
        QCOMPARE(f().组合框_提交类型->itemText(1), u"软件BUG"_s);
        QCOMPARE(f().组合框_提交类型->currentIndex(), 0);
        QVERIFY(!f().组合框_提交类型->isEditable());
        QVERIFY(f().编辑框_客户姓名->text().isEmpty());
        QVERIFY(f().编辑框_标题->text().isEmpty());
        QVERIFY(f().编辑框_内容->toPlainText().isEmpty());
        QCOMPARE(f().编辑框_内容->geometry(), QRect(79, 130, 192, 168));
        QCOMPARE(f().编辑框_内容->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(f().按钮1->text(), u"提交"_s);
        QCOMPARE(f().按钮2->text(), u"取消"_s);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("everything empty") << QString() << QString() << QString() << u"请输入您的名称"_s;
        QTest::newRow("name empty") << QString() << u"标题"_s << u"内容"_s << u"请输入您的名称"_s;
        QTest::newRow("title empty") << u"张三"_s << QString() << u"内容"_s << u"请输入标题"_s;
        // Two fields are empty but only the title is named, which pins the order of the checks.
        QTest::newRow("title and content empty") << u"张三"_s << QString() << QString() << u"请输入标题"_s;
        QTest::newRow("content empty") << u"张三"_s << u"标题"_s << QString() << u"请输入要提交的内容"_s;
        // Never stored with "?" in place of a character that GBK cannot hold.
        const QString tail = u"中含有无法保存的字符（如表情符号），请修改后再提交！"_s;
        QTest::newRow("an emoji in the name")
            << u"张三😀"_s << u"标题"_s << u"内容"_s << u"“客户姓名”"_s + tail;
        QTest::newRow("Hangul in the title, an emoji in the content")
            << u"张三"_s << u"한국어"_s << u"第一行\n👍"_s << u"“标题”、“内容”"_s + tail;
        // This character lies outside the Basic Multilingual Plane and is a surrogate pair in a
        // QString. It is a Chinese character, so a check that looked only for emoji would let it
        // through.
        QTest::newRow("a character beyond GBK in the content")
            << u"张三"_s << u"标题"_s << u"𠀀"_s << u"“内容”"_s + tail;
    }

    // The first empty field in the order name, title, content is named, or every field that holds
    // characters GBK cannot hold; nothing is stored and the fields stay.
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(QString, message);
        fill(name, title, content);
        submit();
        // Comparing with a list of one entry also proves that no second dialog followed.
        QCOMPARE(boxes(), QStringList{message + u"|温馨提示|no icon|ok"_s});
        QCOMPARE(stored_rows().size(), 0);
        check_fields_kept(name, title, content);
    }

    void stored_as_typed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        // Given separately because line ends change on the way to the table; name and title are
        // expected to be the plain GBK conversion of the input.
        QTest::addColumn<QByteArray>("stored_content"); // GBK
        QTest::newRow("quotes and backslashes")
            << u"O'Brien \"Bob\""_s << 0 << u"It's a \\ backslash \\\\ and \"quote\""_s << u"a'b\"c\\d\\'"_s
            << "a'b\"c\\d\\'"_ba;
        // Each of the four \n becomes \r\n, including the one of the blank line and the one at the
        // very end.
        QTest::newRow("several lines stored with CR LF")
            << u"李四"_s << 1 << u"界面问题"_s << u"第一行\n第二行\n\n第四行\n"_s
            << unicode_to_gbk(u"第一行\r\n第二行\r\n\r\n第四行\r\n"_s);
        // Blanks count as input: the checks for empty fields must not trim, and the blanks are
        // stored unchanged.
        QTest::newRow("a name of blanks only") << u"   "_s << 0 << u" "_s << u"  "_s << "  "_ba;
        // The second byte of some GBK characters is 0x5C, the code of the backslash. In 錦' that
        // byte stands right before the quote, so escaping that works byte by byte would misread
        // the pair.
        QTest::newRow("GBK trail byte 0x5C")
            << u"錦綸"_s << 1 << u"淺嘰\\"_s << u"錦'"_s << unicode_to_gbk(u"錦'"_s);
        // Unlike an empty name, title or content, a missing kind does not stop the submission; the
        // column then reads back empty.
        QTest::newRow("no kind selected")
            << u"王五"_s << -1 << u"标题"_s << u"内容"_s << unicode_to_gbk(u"内容"_s);
        QTest::newRow("text that looks like SQL")
            << u"x'); DROP TABLE bug; -- "_s << 0 << u"1' OR '1'='1"_s << u"\\'; --"_s << "\\'; --"_ba;
    }

    // Each value reaches its column byte for byte; the thank-you message; the fields stay.
    void stored_as_typed()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(QByteArray, stored_content);
        fill(name, title, content, kind);
        // Taken before the click, so that is_today() can accept either day if midnight passes in
        // between.
        const QDate before = QDate::currentDate();
        submit();
        QCOMPARE(boxes(), QStringList{kThanks + u"|温馨提示|no icon|ok"_s});
        const QList<Row> rows = stored_rows();
        QCOMPARE(rows.size(), 1);
        // Compared as hex so that a failure prints the differing bytes instead of unreadable GBK
        // text.
        QCOMPARE(rows[0].name.toHex(' '), unicode_to_gbk(name).toHex(' '));
        QCOMPARE(rows[0].kind, kind < 0 ? QByteArray() : unicode_to_gbk(f().组合框_提交类型->itemText(kind)));
        QCOMPARE(rows[0].title.toHex(' '), unicode_to_gbk(title).toHex(' '));
        QCOMPARE(rows[0].content.toHex(' '), stored_content.toHex(' '));
        QVERIFY2(is_today(rows[0].date, before), rows[0].date.constData());
        check_fields_kept(name, title, content);
        QCOMPARE(f().组合框_提交类型->currentIndex(), kind);
    }

    // Lines typed with the Enter key are stored with CR LF.
    void typed_lines()
    {
        // Real key events take the path through the widgets' own input handling, which fill()
        // bypasses.
        QTest::keyClicks(f().编辑框_客户姓名, u"Zhao Liu"_s);
        QTest::keyClicks(f().编辑框_标题, u"two lines"_s);
        QTest::keyClicks(f().编辑框_内容, u"one"_s);
        QTest::keyClick(f().编辑框_内容, Qt::Key_Return);
        QTest::keyClicks(f().编辑框_内容, u"two"_s);
        submit();
        const QList<Row> rows = stored_rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].content, "one\r\ntwo"_ba);
        QCOMPARE(rows[0].name, "Zhao Liu"_ba);
    }

    // Two clicks with the same fields: two equal rows and two thank-you messages.
    void two_clicks_two_rows()
    {
        fill(u"张三"_s, u"标题"_s, u"内容"_s, 1);
        submit();
        submit();
        QCOMPARE(boxes(), QStringList(2, kThanks + u"|温馨提示|no icon|ok"_s));
        const QList<Row> rows = stored_rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].name, rows[1].name);
        // Together with the next line this fixes the kind of both rows: the first is compared with
        // the text, the second with the first.
        QCOMPARE(rows[0].kind, unicode_to_gbk(u"软件BUG"_s));
        QCOMPARE(rows[1].kind, rows[0].kind);
        QCOMPARE(rows[0].title, rows[1].title);
        QCOMPARE(rows[0].content, rows[1].content);
    }

    // A row that cannot be added (the table is missing): no message, the fields stay.
    void failed_insert_shows_nothing()
    {
        // Renaming makes the insert fail but keeps the table's definition, so that it can be put
        // back as it was.
        QVERIFY(testsupport::admin_sql(u"RENAME TABLE bug TO bug_away;"_s, db_.database));
        fill(u"张三"_s, u"标题"_s, u"内容"_s);
        submit();
        // Restored before any comparison: a failing QCOMPARE leaves the function, and init() of
        // the next test needs the table.
        QVERIFY(testsupport::admin_sql(u"RENAME TABLE bug_away TO bug;"_s, db_.database));
        QCOMPARE(boxes(), QStringList());
        check_fields_kept(u"张三"_s, u"标题"_s, u"内容"_s);
        QCOMPARE(stored_rows().size(), 0);
        // The same fields are sent again without refilling, which shows that the window and the
        // connection still work after the failure.
        submit();
        QCOMPARE(boxes(), QStringList{kThanks + u"|温馨提示|no icon|ok"_s});
        QCOMPARE(stored_rows().size(), 1);
    }

    // Opened through the registry: modal, one at a time, and the opener returns when 取消 has
    // closed it, without a question and without a row.
    void opens_modally_and_cancel_closes()
    {
        // Removes the window made by init(), so that the search below can find only the one opened
        // through the registry.
        w_.reset();
        QPointer<FeedbackWindow> seen;
        QWidget* again = nullptr;
        bool modal = false;
        QObject scope; // the step below ends with this function, also when a check fails early
        // Queued before open_window(), which does not return while the modal window is open; the
        // step then runs in that window's event loop.
        QTimer::singleShot(0, &scope, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* fb = qobject_cast<FeedbackWindow*>(w); fb && fb->isVisible())
                    seen = fb;
            }
            if (!seen)
                return;
            modal = seen->windowModality() == Qt::ApplicationModal && !seen->parentWidget();
            // A second opening while the first is active has to return here instead of waiting,
            // and must give a window, not null.
            again = open_window(WindowId::Feedback);
            const FeedbackControls controls(seen);
            // The fields are filled so that 取消 has input to discard; with empty fields the missing
            // question would prove little.
            controls.编辑框_客户姓名->setText(u"张三"_s);
            controls.编辑框_标题->setText(u"标题"_s);
            controls.编辑框_内容->setPlainText(u"内容"_s);
            QTest::mouseClick(controls.按钮2, Qt::LeftButton);
        });
        // Returns only after the click on 取消 in the step above, and gives null because the window
        // is closed by then.
        QCOMPARE(open_window(WindowId::Feedback), nullptr);
        QVERIFY(modal);
        QVERIFY(again);
        // The QPointer clears itself when the window is destroyed, which may take another turn of
        // the event loop, hence the retry.
        QTRY_VERIFY(!seen);
        QCOMPARE(boxes(), QStringList());
        QCOMPARE(stored_rows().size(), 0);
    }
};

QTEST_MAIN(TestFeedbackWindow)
#include "tst_feedback_window.moc"
