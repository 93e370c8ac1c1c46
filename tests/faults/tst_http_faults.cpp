// The fault run against the web servers: a raw HTTP server of the test's own accepts and never
// answers (a stall), or resets the connection in the middle of a body or before any answer, while
// the instrument window previews pictures and the consulting window probes its agents' presence.
//
// What must hold: no crash and no hang; the window thread keeps serving its events during a stall;
// a window closes at once while its request stalls, and nothing reaches it afterwards; a picture cut
// off by a reset is no picture, and an agent whose answer was cut off is listed offline; nothing
// outside the program folder changes.
#include "fault_support.h"
#include "fault_windows.h"

#include "agent_list_wait_window.h"
#include "consult_windows.h"
#include "db.h"
#include "dialogs.h"
#include "inquiry_window.h"
#include "instrument_window.h"
#include "list_view.h"
#include "msds_window.h"
#include "qq_presence.h"
#include "query_frame.h"
#include "query_test_seam.h"
#include "query_windows.h"
#include "test_support.h"
#include "top_level_windows.h"
#include "window_controls.h"
#include "window_registry.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

using namespace faulttest;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {
FaultRoot* g_root = nullptr;

const QColor red(0xd0, 0x20, 0x20);

// A picture whose upper part is fine detail (most of the file's bytes) and whose middle and lower
// part are red: the first half of the file holds only the detail.
QByteArray detailed_picture()
{
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(red);
    quint32 x = 12345;
    for (int row = 0; row < 190; ++row)
        for (int col = 0; col < 640; ++col) {
            x = x * 1664525u + 1013904223u;
            img.setPixel(col, row, x >> 8);
        }
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 95);
    return bytes;
}

// What the server does with each request, by the last part of its path.
RawHttpServer::Reply route(const QByteArray& path, const QByteArray& picture)
{
    using Act = RawHttpServer::Act;
    RawHttpServer::Reply r;
    auto has = [&](const char* part) { return path.contains(part); };
    if (path.startsWith("/qq/")) {
        r.body = qq_online_picture();
        r.type = "image/gif";
    } else {
        r.body = picture;
        r.type = "image/jpeg";
    }
    if (has("stall"))
        r.act = Act::Stall;
    else if (has("resetmid"))
        r.act = Act::ResetMidBody;
    else if (has("resetearly"))
        r.act = Act::ResetBeforeAnswer;
    return r;
}

using testsupport::control;
using testsupport::count_windows;
using testsupport::visible_window;
} // namespace

class HttpFaults : public QObject
{
    Q_OBJECT
    std::unique_ptr<OwnDbServer> server_;
    std::unique_ptr<RawHttpServer> http_;
    QByteArray picture_ = detailed_picture();
    TreeSnapshot before_;
    QPointer<InstrumentQueryWindow> instrument_;

    ListView* list() const { return control<ListView>(instrument_, "超级列表框1"); }
    QLabel* loading() const { return control<QLabel>(instrument_, "标签8"); }
    QLabel* picture_box() const { return control<QLabel>(instrument_, "图片框_图片预览"); }

    void open_instrument()
    {
        if (!instrument_)
            instrument_ = qobject_cast<InstrumentQueryWindow*>(open_window(WindowId::Instrument));
        QVERIFY(instrument_);
    }
    // Lists the instruments of the run: one row per kind of answer, in the order of `names`.
    void list_instruments()
    {
        open_instrument();
        const int started = query_test_hooks::workers_started;
        type_keyword(control<QLineEdit>(instrument_, "编辑框_仪器关键词输入框"), u"故障"_s);
        QTest::mouseClick(control<QPushButton>(instrument_, "按钮_仪器查找"), Qt::LeftButton);
        QCOMPARE(query_test_hooks::workers_started.load(), started + 1);
        QTRY_VERIFY_WITH_TIMEOUT(instrument_state.ready.load() == 1, 30000);
        QCOMPARE(list()->row_count(), 5);
        QCOMPARE(control<QLabel>(instrument_, "标签9")->text(), query_text::found_status(5));
        control<QTabWidget>(instrument_, "高级选择夹_仪器操作")->setCurrentIndex(0);
    }
    int row_named(const QString& name) const
    {
        for (int r = 0; r < list()->row_count(); ++r)
            if (gbk_to_unicode(list()->cell_text(r, 2)) == name)
                return r;
        return -1;
    }
    static void wait_previews()
    {
        QTRY_COMPARE_WITH_TIMEOUT(query_test_hooks::previews_finished.load(),
                                  query_test_hooks::previews_started.load(), 30000);
    }
    QColor picture_centre() const
    {
        const QImage img = picture_box()->pixmap().toImage();
        return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
    }
    int requests_for(const char* part) const
    {
        int n = 0;
        for (const QByteArray& p : http_->paths())
            n += p.contains(part);
        return n;
    }

    void set_agents(const QList<std::pair<QString, QString>>& qq_name)
    {
        QString sql = u"DELETE FROM kefu;"_s;
        for (const auto& [qq, name] : qq_name)
            sql += u"INSERT INTO kefu (客服QQ, 客服名称) VALUES ('%1', '%2');"_s.arg(qq, name);
        QVERIFY(server_->admin(sql));
    }

    // Opens the wait window and the consulting window as the program's callers do; `during` runs
    // every few milliseconds on the window thread while the consulting window builds its list.
    QPointer<QWidget> open_consult(const std::function<void()>& during)
    {
        QTimer tick;
        tick.setInterval(5);
        connect(&tick, &QTimer::timeout, this, [&] { during(); });
        open_window(WindowId::ConsultWait);
        tick.start();
        QPointer<QWidget> w = open_window(WindowId::Consult);
        tick.stop();
        return w;
    }

    static QStringList captions(const ListView* l)
    {
        QStringList out;
        for (int r = 0; r < l->row_count(); ++r)
            out << gbk_to_unicode(l->cell_text(r, 0));
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(g_root && g_root->valid());
        http_ = std::make_unique<RawHttpServer>(
            [pic = picture_](const QByteArray& path) { return route(path, pic); });
        QVERIFY(http_->listening());
        server_ = std::make_unique<OwnDbServer>(g_root->server());
        QVERIFY(server_->start());
        const QString base = QString::fromLatin1(http_->base());
        QVERIFY(server_->admin(
            u"INSERT INTO yiqi (产品名称, 产品型号, 产家名称, 产品规格, 产品参数, 产品价格, 产品网址, "
            u"产品图片) VALUES "
            "('故障 正常', 'F1', '上海精科', '1', '', 100, '', '%1/pic/ok.jpg'), "
            "('故障 不答', 'F2', '上海精科', '2', '', 200, '', '%1/pic/stall.jpg'), "
            "('故障 又一个', 'F3', '上海精科', '3', '', 300, '', '%1/pic/ok-2.jpg'), "
            "('故障 半途重置', 'F4', '上海精科', '4', '', 400, '', '%1/pic/resetmid.jpg'), "
            "('故障 立即重置', 'F5', '上海精科', '5', '', 500, '', '%1/pic/resetearly.jpg');"_s.arg(base)));
        QVERIFY(make_program_folder(*g_root,
                                    u"qq_status_base_url="_s + base + u"/qq\nqq_chat_site=fault.test"_s));
        QVERIFY(db_open(server_->host(), server_->user(), server_->password(), server_->database(),
                        server_->port()));
        register_query_windows();
        register_consult_windows();
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
        open_instrument();
        QVERIFY(QTest::qWaitForWindowExposed(instrument_));
        before_ = snapshot(g_root->watched());
    }

    // A case that failed leaves no request held for the next.
    void init()
    {
        http_->release_stalled(true);
        wait_previews();
    }
    void cleanup()
    {
        http_->release_stalled(true);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<InquiryWindow*>(w) || qobject_cast<AgentListWaitWindow*>(w))
                w->close();
        QTRY_COMPARE(count_windows<InquiryWindow>() + count_windows<AgentListWaitWindow>(), 0);
    }

    void cleanupTestCase()
    {
        dialogs_unscript();
        http_->release_stalled(true);
        if (server_)
            server_->stop();
    }

    // The picture's server accepts and never answers. The window thread keeps serving its events,
    // a later preview takes the page and waits for the web module, the window closes at once, and
    // nothing reaches it afterwards. Once the server ends the connection, the web module serves the
    // next window's preview.
    void preview_while_the_server_stalls()
    {
        list_instruments();
        http_->clear_paths();
        EventGapWatch gaps;
        double_click_row(list(), row_named(u"故障 不答"_s));
        QTRY_COMPARE_WITH_TIMEOUT(http_->stalled(), 1, 10000);
        QTest::qWait(1000);
        QVERIFY(!loading()->isHidden());
        QVERIFY(picture_box()->pixmap().isNull());

        // The next preview takes the page while the first still waits.
        list()->set_current_row(row_named(u"故障 正常"_s));
        instrument_->findChild<QueryFrame*>()->row_menu().preview->trigger();
        QTRY_COMPARE(control<QLineEdit>(instrument_, "编辑框_产品名称")->text(), u"故障 正常"_s);
        QTest::qWait(300);
        QCOMPARE(requests_for("ok.jpg"), 0); // it waits for the stalled request
        QVERIFY(gaps.longest_gap_ms() < 1000);

        auto t0 = Clock::now();
        QVERIFY(instrument_->close());
        const qint64 close_ms = elapsed_ms(t0);
        QTRY_VERIFY(!instrument_);
        QVERIFY2(close_ms < 1000, qPrintable(u"%1 ms"_s.arg(close_ms)));

        // A new window works with the database meanwhile.
        list_instruments();
        QVERIFY(!loading()->isHidden());
        QVERIFY(picture_box()->pixmap().isNull());

        t0 = Clock::now();
        http_->release_stalled(false);
        wait_previews();
        const qint64 after_release_ms = elapsed_ms(t0);
        QCOMPARE(requests_for("ok.jpg"), 1); // the second preview fetched, into no window
        QVERIFY(!loading()->isHidden());
        QVERIFY(picture_box()->pixmap().isNull());
        QCOMPARE(control<QLineEdit>(instrument_, "编辑框_产品名称")->text(), QString());

        double_click_row(list(), row_named(u"故障 又一个"_s));
        wait_previews();
        QTRY_VERIFY(picture_centre().isValid());
        QVERIFY(qAbs(picture_centre().red() - red.red()) < 24);
        QVERIFY(loading()->isHidden());
        report(
            u"picture server stalled: window thread's longest pause %1 ms, close %2 ms, previews ended %3 ms "
            "after the server closed the connection; the next preview showed its picture"_s
                .arg(gaps.longest_gap_ms())
                .arg(close_ms)
                .arg(after_release_ms));
    }

    // A stalled request that the server resets instead of closing ends the same way.
    void preview_stall_ended_by_a_reset()
    {
        list_instruments();
        double_click_row(list(), row_named(u"故障 不答"_s));
        QTRY_COMPARE_WITH_TIMEOUT(http_->stalled(), 1, 10000);
        http_->release_stalled(true);
        wait_previews();
        QVERIFY(picture_box()->pixmap().isNull());
        QVERIFY(loading()->isHidden());
        QCOMPARE(control<QLineEdit>(instrument_, "编辑框_产品名称")->text(), u"故障 不答"_s);
    }

    void preview_when_the_connection_is_reset_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("in the middle of the body") << u"故障 半途重置"_s;
        QTest::newRow("before any answer") << u"故障 立即重置"_s;
    }

    // A picture cut off by a reset is no picture: the box stays empty, the loading label goes.
    void preview_when_the_connection_is_reset()
    {
        QFETCH(QString, row);
        list_instruments();
        // A picture first, which the next preview empties.
        double_click_row(list(), row_named(u"故障 正常"_s));
        wait_previews();
        QTRY_VERIFY(picture_centre().isValid());
        control<QTabWidget>(instrument_, "高级选择夹_仪器操作")->setCurrentIndex(0);

        double_click_row(list(), row_named(row));
        wait_previews();
        QCOMPARE(control<QLineEdit>(instrument_, "编辑框_产品名称")->text(), row);
        QVERIFY2(picture_box()->pixmap().isNull(), "a picture cut off by a reset was shown");
        QVERIFY(loading()->isHidden());
    }

    // The presence service stalls on the second of three agents: the wait window and the rows so
    // far stay on screen, other windows work meanwhile (a search runs to its end), the consulting
    // window closes at once, its close ends the stalled probe while the server still holds it, and
    // no further probe starts.
    void consulting_window_while_the_service_stalls()
    {
        set_agents({{u"30001"_s, u"客服甲"_s}, {u"30002-stall"_s, u"客服乙"_s}, {u"30003"_s, u"客服丙"_s}});
        http_->clear_paths();
        EventGapWatch gaps;
        bool searched = false, closed = false;
        qint64 close_ms = -1;
        int rows_at_close = -1;
        QPointer<MsdsQueryWindow> msds;
        QPointer<InquiryWindow> consulting;
        const QPointer<QWidget> opened = open_consult([&] {
            InquiryWindow* w = visible_window<InquiryWindow>();
            if (w)
                consulting = w;
            if (!consulting || http_->stalled() != 1)
                return;
            if (!searched) {
                // Inside the probe's wait: another window opens and searches to its end.
                searched = true;
                msds = qobject_cast<MsdsQueryWindow*>(open_window(WindowId::Msds));
                QVERIFY(msds);
                type_keyword(control<QLineEdit>(msds, "编辑框_文档名称"), u"MSDS"_s);
                QTest::mouseClick(control<QPushButton>(msds, "按钮_名称查找"), Qt::LeftButton);
                return;
            }
            if (!closed && msds && msds_state.ready.load() == 1) {
                closed = true;
                rows_at_close = control<ListView>(consulting, u"超级列表框1"_s)->row_count();
                const auto t0 = Clock::now();
                consulting->close();
                close_ms = elapsed_ms(t0);
            }
        });
        QVERIFY(searched && closed);
        // The build has unwound without the server's answer: the probe ended with the close.
        QCOMPARE(http_->stalled(), 1);
        QVERIFY(!opened); // closed before its list was built
        QCOMPARE(rows_at_close, 1);
        QVERIFY2(close_ms >= 0 && close_ms < 1000, qPrintable(u"%1 ms"_s.arg(close_ms)));
        QVERIFY(gaps.longest_gap_ms() < 1000);
        QVERIFY(msds);
        QCOMPARE(control<QLabel>(msds, "标签7")->text(),
                 query_text::found_status(control<ListView>(msds, "超级列表框_MSDS显示")->row_count()));
        QVERIFY(control<ListView>(msds, "超级列表框_MSDS显示")->row_count() > 0);
        QTRY_VERIFY(!consulting);
        QTRY_COMPARE(count_windows<AgentListWaitWindow>(), 0);
        QCOMPARE(requests_for("/qq/"), 2); // 客服丙 was never probed
        msds->close();
        QTRY_VERIFY(!msds);
        report(
            u"presence service stalled: the window thread's longest pause %1 ms, a search in another window "
            "ran to its end meanwhile, the consulting window closed in %2 ms and ended the stalled probe, no "
            "probe after it"_s.arg(gaps.longest_gap_ms())
                .arg(close_ms));
    }

    // Answers cut off by a reset, in the middle or before any byte, list their agents offline;
    // the list is built in table order and the wait window goes.
    void consulting_window_when_connections_are_reset()
    {
        set_agents({{u"30011-resetmid"_s, u"客服丁"_s},
                    {u"30012-resetearly"_s, u"客服戊"_s},
                    {u"30013"_s, u"客服己"_s},
                    {u"30014-stall"_s, u"客服庚"_s}});
        http_->clear_paths();
        bool reset_sent = false;
        const QPointer<QWidget> opened = open_consult([&] {
            if (!reset_sent && http_->stalled() == 1) {
                reset_sent = true;
                http_->release_stalled(true);
            }
        });
        auto* w = qobject_cast<InquiryWindow*>(opened.data());
        QVERIFY(w);
        const ListView* l = control<ListView>(w, u"超级列表框1"_s);
        QCOMPARE(captions(l),
                 (QStringList{u"客服丁(离线)"_s, u"客服戊(离线)"_s, u"客服己(在线)"_s, u"客服庚(离线)"_s}));
        QCOMPARE(l->cell_image(0, 0), 1);
        QCOMPARE(l->cell_image(1, 0), 1);
        QCOMPARE(l->cell_image(2, 0), 0);
        QCOMPARE(l->cell_image(3, 0), 1);
        QTRY_COMPARE(count_windows<AgentListWaitWindow>(), 0);
        QPointer<InquiryWindow> p(w);
        w->close();
        QTRY_VERIFY(!p);
    }

    void nothing_changed_outside_the_program_folder()
    {
        if (instrument_) {
            instrument_->close();
            QTRY_VERIFY(!instrument_);
        }
        wait_previews();
        const QStringList changed = differences(before_, snapshot(g_root->watched()));
        if (!changed.isEmpty())
            qWarning("%s", qPrintable(changed.join(u'\n')));
        QVERIFY(changed.isEmpty());
    }
};

int main(int argc, char** argv)
{
    FaultRoot root;
    g_root = &root;
    QApplication app(argc, argv);
    HttpFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_http_faults.moc"
