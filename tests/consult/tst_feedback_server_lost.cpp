// The feedback window when the database server goes away after start-up: a throwaway server of this
// test's own is stopped while the window is open. 提交 then shows nothing and keeps every field, and
// 取消 still closes the window without a question.
#include "consult_test_util.h"
#include "db.h"
#include "dialogs.h"
#include "feedback_window.h"
#include "own_mariadb.h"
#include "test_support.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestFeedbackServerLost : public QObject
{
    Q_OBJECT
    testsupport::OwnMariaDb server_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.valid());
        QVERIFY(server_.start({u"catalogue_schema.sql"_s}));
        const testsupport::TestDb db = testsupport::test_db();
        QVERIFY(db_open(db.host, db.user, db.password, "qtlw"_ba, server_.port()));
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
    }

    void cleanupTestCase()
    {
        server_.stop();
        dialogs_unscript();
    }

    void submit_after_the_server_stopped()
    {
        FeedbackWindow w;
        w.show();
        const consulttest::FeedbackControls f(&w);
        f.编辑框_客户姓名->setText(u"张三"_s);
        f.组合框_提交类型->setCurrentIndex(1);
        f.编辑框_标题->setText(u"It's \\ lost"_s);
        f.编辑框_内容->setPlainText(u"第一行\n第二行"_s);

        QTest::mouseClick(f.按钮1, Qt::LeftButton);
        QCOMPARE(dialogs_calls().size(), size_t(1));
        QCOMPARE(dialogs_calls()[0].text, u"感谢您的宝贵意见！我们会努力越做越好！"_s);
        dialogs_clear_calls();

        QVERIFY(server_.stop());
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(f.按钮1, Qt::LeftButton);
            QCOMPARE(dialogs_calls().size(), size_t(0));
            QCOMPARE(f.编辑框_客户姓名->text(), u"张三"_s);
            QCOMPARE(f.组合框_提交类型->currentIndex(), 1);
            QCOMPARE(f.编辑框_标题->text(), u"It's \\ lost"_s);
            QCOMPARE(f.编辑框_内容->toPlainText(), u"第一行\n第二行"_s);
            QVERIFY(w.isVisible());
        }

        QTest::mouseClick(f.按钮2, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(dialogs_calls().size(), size_t(0));
    }
};

QTEST_MAIN(TestFeedbackServerLost)
#include "tst_feedback_server_lost.moc"
