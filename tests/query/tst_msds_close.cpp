// Closing the MSDS window while its search fills the list from a table of 120,000 documents: the
// worker is held between two rows until the close has asked it to stop, so nothing depends on
// timing. Then the next opening searches to the end, and a search whose window thread adds no rows
// for a while finds its worker waiting for it instead of reading the whole result ahead.
#include "db.h"
#include "gbk.h"
#include "list_view.h"
#include "query_test_util.h"
#include "query_windows.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace querytest;

class TestMsdsClose : public QObject
{
    Q_OBJECT
    static constexpr int bulk_rows = 120000;
    testsupport::TestDb db_;
    std::unique_ptr<testsupport::ProgramFolder> folder_;

private Q_SLOTS:
    void initTestCase()
    {
        db_ = testsupport::make_database("query_close");
        QVERIFY(testsupport::admin_sql(
            QStringLiteral("SET SESSION max_recursive_iterations = 1000000; "
                           "INSERT INTO msds (文档名称, 链接) "
                           "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq "
                           "WHERE n < %1) "
                           "SELECT CONCAT('批量文档 ', LPAD(n, 6, '0')), "
                           "CONCAT('http://msds.test/bulk/', n) FROM seq;")
                .arg(bulk_rows),
            db_.database));
        QVERIFY(start_query_program(folder_, db_));
    }

    void close_during_search_waits_for_the_worker()
    {
        QPointer<MsdsQueryWindow> w = open_msds();
        QVERIFY(w);
        ListView* list = control<ListView>(w, "超级列表框_MSDS显示");
        control<QLineEdit>(w, "编辑框_文档名称")->setText(QStringLiteral("批量"));
        {
            RowGate gate(5000, true); // held at row 5000 until the close sets the cancel flag
            QTest::mouseClick(control<QPushButton>(w, "按钮_名称查找"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 60000);
            QCOMPARE(control<QLabel>(w, "标签7")->text(), QStringLiteral(" 查找数据中..请耐心等候！"));
            QCOMPARE(msds_state.ready.load(), 0);

            QVERIFY(w->close()); // waits, processing events, until the worker has ended
            QVERIFY(w);          // deleted once the event loop runs again
            QCOMPARE(msds_state.ready.load(), 1);
            QCOMPARE(msds_state.cancel.load(), 0);
            QCOMPARE(control<QLabel>(w, "标签7")->text(), QStringLiteral("正在退出...请稍后"));
            QCOMPARE(list->row_count(), 4999); // rows read before the stop, none after
        }
        QTRY_VERIFY(!w);
    }

    void next_opening_searches_to_the_end()
    {
        QPointer<MsdsQueryWindow> w = open_msds();
        QVERIFY(w);
        QCOMPARE(msds_state.ready.load(), 1);
        control<QLineEdit>(w, "编辑框_文档名称")->setText(QStringLiteral("批量"));
        QTest::mouseClick(control<QPushButton>(w, "按钮_名称查找"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(msds_state.ready.load() == 1, 120000);
        ListView* list = control<ListView>(w, "超级列表框_MSDS显示");
        QCOMPARE(control<QLabel>(w, "标签7")->text(),
                 QStringLiteral(" 查找完毕！ 共找到相关数据%1条").arg(bulk_rows));
        QCOMPARE(list->row_count(), bulk_rows);
        QCOMPARE(list->model()->rowCount(), bulk_rows); // the view shows every row
        QCOMPARE(gbk_to_unicode(list->cell_text(0, 1)), QStringLiteral("批量文档 000001"));
        QCOMPARE(gbk_to_unicode(list->cell_text(bulk_rows - 1, 1)),
                 QStringLiteral("批量文档 %1").arg(bulk_rows));
        close_and_destroy(w);
    }

    void worker_waits_while_the_window_thread_adds_nothing()
    {
        // The worker hands its rows over in batches of 4096 and has at most 4 of them on their way.
        constexpr qint64 most_ahead = 4 * 4096;
        QPointer<MsdsQueryWindow> w = open_msds();
        QVERIFY(w);
        ListView* list = control<ListView>(w, "超级列表框_MSDS显示");
        control<QLineEdit>(w, "编辑框_文档名称")->setText(QStringLiteral("批量"));
        std::atomic<qint64> reading{0};
        std::atomic<bool> hold_first_row{true};
        query_test_hooks::before_row = [&reading, &hold_first_row](qint64 i) {
            reading = i;
            while (i == 1 && hold_first_row.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        const int waits = query_test_hooks::batch_waits.load();
        QTest::mouseClick(control<QPushButton>(w, "按钮_名称查找"), Qt::LeftButton);
        // The worker's first steps need the window thread. It is held before its first row until
        // events have stopped here, so that the window thread adds none of its rows.
        QTRY_VERIFY_WITH_TIMEOUT(reading.load() >= 1, 60000);
        hold_first_row = false;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (query_test_hooks::batch_waits.load() == waits && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QVERIFY(query_test_hooks::batch_waits.load() > waits);
        const qint64 read = reading.load(); // the worker waits after the row it read last
        QVERIFY2(read < bulk_rows, qPrintable(QString::number(read)));
        QVERIFY2(read - list->row_count() <= most_ahead,
                 qPrintable(QStringLiteral("%1 read, %2 in the list").arg(read).arg(list->row_count())));

        // With events going again, the list fills to the end in order.
        QTRY_VERIFY_WITH_TIMEOUT(msds_state.ready.load() == 1, 120000);
        query_test_hooks::before_row = nullptr;
        QCOMPARE(control<QLabel>(w, "标签7")->text(),
                 QStringLiteral(" 查找完毕！ 共找到相关数据%1条").arg(bulk_rows));
        QCOMPARE(list->row_count(), bulk_rows);
        for (int r : {0, 4095, 4096, 65535, 65536, bulk_rows - 1})
            QCOMPARE(gbk_to_unicode(list->cell_text(r, 1)),
                     QStringLiteral("批量文档 %1").arg(r + 1, 6, 10, QLatin1Char('0')));
        close_and_destroy(w);
    }
};

QTEST_MAIN(TestMsdsClose)
#include "tst_msds_close.moc"
