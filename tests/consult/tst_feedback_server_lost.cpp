// The feedback window when the database server goes away after start-up: a throwaway server of this
// test's own is stopped while the window is open. 提交 then shows nothing and keeps every field, and
// 取消 still closes the window without a question.
#include "db.h"
#include "dialogs.h"
#include "feedback_window.h"
#include "test_support.h"

#include "ui_feedback_window.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestFeedbackServerLost : public QObject
{
    Q_OBJECT
    QTemporaryDir dir_;
    int port_ = 0;

    bool server(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(u"bash"_s, QStringList{testsupport::source_dir() + u"/scripts/mariadb-server"_s} + args);
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port_ = probe.serverPort();
        }
        const QString schema = testsupport::source_dir() + u"/tests/fixtures/catalogue_schema.sql"_s;
        QVERIFY(server({u"start"_s, dir_.filePath(u"mariadb"_s), QString::number(port_), schema}));
        const testsupport::TestDb db = testsupport::test_db();
        QVERIFY(db_open(db.host, db.user, db.password, "qtlw"_ba, port_));
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
    }

    void cleanupTestCase()
    {
        server({u"stop"_s, dir_.filePath(u"mariadb"_s)});
        dialogs_unscript();
    }

    void submit_after_the_server_stopped()
    {
        FeedbackWindow w;
        w.show();
        Ui::FeedbackWindow* f = w.form();
        f->编辑框_客户姓名->setText(u"张三"_s);
        f->组合框_提交类型->setCurrentIndex(1);
        f->编辑框_标题->setText(u"It's \\ lost"_s);
        f->编辑框_内容->setPlainText(u"第一行\n第二行"_s);

        QTest::mouseClick(f->按钮1, Qt::LeftButton);
        QCOMPARE(dialogs_calls().size(), size_t(1));
        QCOMPARE(dialogs_calls()[0].text, u"感谢您的宝贵意见！我们会努力越做越好！"_s);
        dialogs_clear_calls();

        QVERIFY(server({u"stop"_s, dir_.filePath(u"mariadb"_s)}));
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(f->按钮1, Qt::LeftButton);
            QCOMPARE(dialogs_calls().size(), size_t(0));
            QCOMPARE(f->编辑框_客户姓名->text(), u"张三"_s);
            QCOMPARE(f->组合框_提交类型->currentIndex(), 1);
            QCOMPARE(f->编辑框_标题->text(), u"It's \\ lost"_s);
            QCOMPARE(f->编辑框_内容->toPlainText(), u"第一行\n第二行"_s);
            QVERIFY(w.isVisible());
        }

        QTest::mouseClick(f->按钮2, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(dialogs_calls().size(), size_t(0));
    }
};

QTEST_MAIN(TestFeedbackServerLost)
#include "tst_feedback_server_lost.moc"
