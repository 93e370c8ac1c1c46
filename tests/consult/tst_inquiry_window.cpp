// The consulting window 在线质询 and its wait window against the test database and the test server's
// QQ status service: the window definition, the agent rows in table order with their states and
// images, the build while the window is shown, closing and opening again during the build, the row
// menu and the chat link, the partner sites and the web chat button.
#include "agent_list_wait_window.h"
#include "consult_test_util.h"
#include "consult_windows.h"
#include "db.h"
#include "dialogs.h"
#include "gbk.h"
#include "inquiry_window.h"
#include "list_view.h"
#include "recording_browser.h"
#include "top_level_windows.h"
#include "url_recorder.h"
#include "window_controls.h"
#include "window_registry.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace consulttest;
using namespace Qt::StringLiterals;

namespace {
using Answers = QList<std::pair<QByteArray, QByteArray>>;
using Agents = QList<std::pair<QString, QString>>; // (客服QQ, 客服名称), table order

template <typename W> W* find_window()
{
    return testsupport::visible_window<W>();
}
using testsupport::count_windows;

int closed_port()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

const QString kRefusal =
    u"很抱歉，由于该客服已经下线不能为您提供服务，请选择其他客服进行咨询！|温馨提示|no icon|ok"_s;
const QString kNotYet = u"非常抱歉！此版本还不支持该功能！|温馨提示|no icon|ok"_s;
} // namespace

class TestInquiryWindow : public QObject
{
    Q_OBJECT
    testsupport::TestDb db_;
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    testsupport::RecordingBrowser browser_;
    testsupport::UrlRecorder links_;
    QqStatusService service_{"inquiry"};
    QStringList chats_opened_;

    // What the windows of one opening were, and what was seen while their list was built.
    struct Opening
    {
        QPointer<QWidget> wait;    // what the wait window's opener returned
        bool wait_shown = false;   // it was on screen when the consulting window was opened
        QPointer<QWidget> inquiry; // what the consulting window's opener returned
        QStringList seen;          // distinct states during the build: rows shown, windows shown
        bool acted = false;        // see open_consult_at_first_row
    };

    static QString state_now()
    {
        InquiryWindow* w = find_window<InquiryWindow>();
        const int shown = w ? InquiryControls(w).超级列表框1->model()->rowCount() : -1;
        return QStringLiteral("rows %1, consulting %2, wait %3")
            .arg(shown)
            .arg(w ? u"shown"_s : u"-"_s, find_window<AgentListWaitWindow>() ? u"shown"_s : u"-"_s);
    }

    // Opens the two windows as every caller does; `during` runs every few milliseconds while the
    // consulting window's opener has not returned.
    Opening open_consult(const std::function<void()>& during = {})
    {
        Opening o;
        QTimer watch;
        watch.setInterval(2);
        connect(&watch, &QTimer::timeout, this, [&] {
            const QString s = state_now();
            if (o.seen.isEmpty() || o.seen.last() != s)
                o.seen << s;
            if (during)
                during();
        });
        o.wait = open_window(WindowId::ConsultWait);
        o.wait_shown = o.wait && o.wait->isVisible();
        watch.start();
        o.inquiry = open_window(WindowId::Consult);
        watch.stop();
        if (o.seen.isEmpty() || o.seen.last() != state_now())
            o.seen << state_now();
        return o;
    }

    // Opens the two windows and runs `act` once during the build, when the first row is listed and
    // the second agent's probe has reached the service (it is under way).
    Opening open_consult_at_first_row(const std::function<void(InquiryWindow*)>& act)
    {
        bool acted = false;
        Opening o = open_consult([&] {
            InquiryWindow* w = find_window<InquiryWindow>();
            if (acted || !w || InquiryControls(w).超级列表框1->row_count() != 1 ||
                service_.probes_meanwhile().size() < 2)
                return;
            acted = true;
            act(w);
        });
        o.acted = acted;
        return o;
    }

    void set_agents(const Agents& qq_name)
    {
        QString sql = u"DELETE FROM kefu;"_s;
        for (const auto& [qq, name] : qq_name)
            sql += u"INSERT INTO kefu (客服QQ, 客服名称) VALUES ('%1', '%2');"_s.arg(qq, name);
        QVERIFY(testsupport::admin_sql(sql, db_.database));
    }

    // `first` comes before the usual lines, so that its keys win.
    void write_settings(const QString& status_base, const QString& first = {})
    {
        QString lines = first + u"qq_status_base_url="_s + status_base +
                        u"\nqq_chat_site=yanheng.example\n"_s + u"browser="_s + browser_.path() +
                        u"\nmaker_site_url=http://maker.test/home\n"_s +
                        u"partner_site_1_caption=砚衡集团\n"_s;
        for (int n = 2; n <= 10; ++n)
            lines +=
                u"partner_site_%1_caption=合作网站%1\npartner_site_%1_url=http://partner%1.test/\n"_s.arg(n);
        folder_->write_service(lines);
    }

    static QStringList captions(const ListView* list)
    {
        QStringList out;
        for (int r = 0; r < list->row_count(); ++r)
            out << gbk_to_unicode(list->cell_text(r, 0));
        return out;
    }

    // An opening with agents whose probes take a while, so that the build can be watched.
    void slow_agents(int n)
    {
        Agents agents;
        Answers answers;
        for (int i = 1; i <= n; ++i) {
            agents << std::pair{QString::number(20000 + i), u"客服%1"_s.arg(i)};
            answers << std::pair{QByteArray::number(20000 + i), "delay:0.3"_ba};
        }
        set_agents(agents);
        QVERIFY(service_.answer(answers));
    }

    static QList<QByteArray> probes_of(const QList<int>& agents)
    {
        QList<QByteArray> out;
        for (int i : agents)
            out << "p=1:" + QByteArray::number(20000 + i) + ":17";
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = testsupport::make_database("consult_inquiry");
        folder_ = std::make_unique<testsupport::ProgramFolder>();
        folder_->install();
        write_settings(QString::fromLatin1(service_.base()));
        QVERIFY(db_open(db_.host, db_.user, db_.password, db_.database, db_.port));
        register_consult_windows();
        register_window(WindowId::WebChat, [this](QWidget*) {
            chats_opened_ << u"在线客服"_s;
            return nullptr;
        });
        links_.listen({u"tencent"_s});
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
    }

    void cleanupTestCase()
    {
        links_.stop();
        dialogs_unscript();
    }

    void init()
    {
        write_settings(QString::fromLatin1(service_.base()));
        dialogs_clear_calls();
        links_.opened.clear();
        browser_.clear();
        chats_opened_.clear();
    }

    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<QMenu*>(w))
                m->hide();
            if (qobject_cast<InquiryWindow*>(w) || qobject_cast<AgentListWaitWindow*>(w))
                w->close();
        }
        QTRY_COMPARE(count_windows<InquiryWindow>() + count_windows<AgentListWaitWindow>(), 0);
    }

    void window_definition()
    {
        set_agents({});
        QVERIFY(service_.answer({}));
        const Opening o = open_consult();
        // With no agent the wait window is destroyed at once.
        QVERIFY(o.wait_shown);
        QTRY_VERIFY(!o.wait);
        auto* w = qobject_cast<InquiryWindow*>(o.inquiry.data());
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), u"在线质询"_s);
        QCOMPARE(w->size(), QSize(651, 378));
        QCOMPARE(w->palette().color(QPalette::Window), QColor(0xEC, 0xEC, 0xEC));
        QVERIFY(!w->parentWidget());

        const InquiryControls f(w);
        QCOMPARE(f.分组框1->title(), u"在线客服"_s);
        QCOMPARE(f.分组框2->title(), u"使用帮助"_s);
        QCOMPARE(f.分组框3->title(), u"联系方式"_s);
        QCOMPARE(f.分组框1->geometry(), QRect(7, 7, 169, 361));
        QCOMPARE(f.超级列表框1->geometry(), QRect(8, 16, 153, 305));
        QCOMPARE(f.按钮2->text(), u"live800客服"_s);
        QCOMPARE(f.按钮1->text(), u"访问"_s);
        QCOMPARE(f.图片框1->pixmap().size(), QSize(432, 184));
        QCOMPARE(f.图片框1->size(), QSize(432, 160));
        QCOMPARE(f.图片框2->pixmap().size(), QSize(432, 120));
        for (QWidget* on_picture : std::initializer_list<QWidget*>{f.透明标签1, f.透明标签2, f.透明标签3,
                                                                   f.透明标签4, f.组合框1, f.按钮1})
            QCOMPARE(on_picture->parentWidget(), f.图片框2);
        QVERIFY(f.透明标签1->text().startsWith(u"全国统一热线："_s));
        QVERIFY(f.透明标签3->text().startsWith(u"传真："_s));
        QVERIFY(f.透明标签3->text().endsWith(u' '));
        QCOMPARE(f.透明标签2->text(), u"砚衡集团网站："_s);
        QVERIFY(f.透明标签4->text().startsWith(u"联系地址："_s));

        ListView* list = f.超级列表框1;
        QVERIFY(list->isHeaderHidden());
        QCOMPARE(list->column_count(), 2);
        QCOMPARE(list->column_title(0), "qq"_ba);
        QCOMPARE(list->column_title(1), "0"_ba);
        QCOMPARE(list->columnWidth(0), 148);
        QVERIFY(list->isColumnHidden(1));
        QCOMPARE(list->iconSize(), QSize(42, 42));
        QCOMPARE(list->row_count(), 0);

        QVERIFY(!f.组合框1->isEditable());
        QStringList items;
        for (int i = 0; i < f.组合框1->count(); ++i)
            items << f.组合框1->itemText(i);
        QStringList expected{u"砚衡集团"_s};
        for (int n = 2; n <= 10; ++n)
            expected << u"合作网站%1"_s.arg(n);
        QCOMPARE(items, expected);
        QCOMPARE(f.组合框1->currentIndex(), 0);

        QCOMPARE(f.在线咨询->title(), u"在线咨询"_s);
        QStringList menu;
        for (const QAction* a : f.在线咨询->actions())
            menu << a->text();
        QCOMPARE(menu, (QStringList{u"我要咨询"_s, u"客服信息"_s, u"举报投诉"_s}));
        QCOMPARE(boxes(), QStringList());
    }

    void wait_window_definition()
    {
        AgentListWaitWindow wait;
        QCOMPARE(wait.windowTitle(), u"更新客服列表"_s);
        QCOMPARE(wait.size(), QSize(365, 104));
        const QLabel* label = testsupport::control<QLabel>(&wait, u"标签1"_s);
        QCOMPARE(label->text(), u"更新客服信息中...请耐心等候！"_s);
        QCOMPARE(label->geometry(), QRect(88, 40, 200, 24));
    }

    void agent_rows_data()
    {
        QTest::addColumn<Agents>("agents");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QStringList>("rows");  // captions
        QTest::addColumn<QList<int>>("images"); // image of column 0

        QTest::newRow("three agents, only the second online")
            << Agents{{u"10001"_s, u"小李"_s}, {u"10002"_s, u"小王"_s}, {u"10003"_s, u"小赵"_s}}
            << Answers{{"10001", "offline"}, {"10002", "online"}, {"10003", "offline"}}
            << QStringList{u"小李(离线)"_s, u"小王(在线)"_s, u"小赵(离线)"_s} << QList<int>{1, 0, 1};
        QTest::newRow("failed and lookalike answers are offline")
            << Agents{{u"10001"_s, u"甲"_s},
                      {u"10002"_s, u"乙"_s},
                      {u"10003"_s, u"丙"_s},
                      {u"10004"_s, u"丁"_s}}
            << Answers{{"10001", "error"}, {"10002", "drop"}, {"10003", "lookalike"}, {"10004", "online"}}
            << QStringList{u"甲(离线)"_s, u"乙(离线)"_s, u"丙(离线)"_s, u"丁(在线)"_s}
            << QList<int>{1, 1, 1, 0};
        QTest::newRow("names and numbers as stored, blanks kept")
            << Agents{{u" 10005"_s, u" 客服 甲 "_s}, {u"10006"_s, u"錦綸部"_s}}
            << Answers{{" 10005", "online"}, {"10006", "online"}}
            << QStringList{u" 客服 甲 (在线)"_s, u"錦綸部(在线)"_s} << QList<int>{0, 0};
        QTest::newRow("an empty table") << Agents{} << Answers{} << QStringList{} << QList<int>{};
    }

    // One probe per agent, in table order; each row with its state, image and number.
    void agent_rows()
    {
        QFETCH(Agents, agents);
        QFETCH(Answers, answers);
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, images);
        set_agents(agents);
        QVERIFY(service_.answer(answers));

        const Opening o = open_consult();
        auto* w = qobject_cast<InquiryWindow*>(o.inquiry.data());
        QVERIFY(w);
        QTRY_VERIFY(!o.wait);
        const ListView* list = InquiryControls(w).超级列表框1;
        QCOMPARE(captions(list), rows);
        QList<QByteArray> expected_probes;
        for (int r = 0; r < list->row_count(); ++r) {
            QCOMPARE(list->cell_image(r, 0), images[r]);
            QCOMPARE(list->cell_text(r, 1), unicode_to_gbk(agents[r].first));
            QVERIFY(!list->model()->data(list->model()->index(r, 0), Qt::DecorationRole).isNull());
            expected_probes << "p=1:" + qq_number_for_url_test(agents[r].first) + ":17";
        }
        QCOMPARE(list->model()->rowCount(), rows.size());
        QCOMPARE(service_.probes(), expected_probes);
        QCOMPARE(boxes(), QStringList());
    }

    // The list's two pictures: 42 x 42, the second the grey form of the first.
    void agent_images()
    {
        const QImage online(u":/images/agent_online.png"_s);
        const QImage offline(u":/images/agent_offline.png"_s);
        QCOMPARE(online.size(), QSize(42, 42));
        QCOMPARE(offline.size(), QSize(42, 42));
        int coloured = 0;
        for (int y = 0; y < 42; ++y) {
            for (int x = 0; x < 42; ++x) {
                const QColor c = offline.pixelColor(x, y);
                QVERIFY(std::abs(c.red() - c.green()) <= 1 && std::abs(c.green() - c.blue()) <= 1);
                const QColor o = online.pixelColor(x, y);
                coloured += o.alpha() > 0 && o.saturation() > 80;
            }
        }
        QVERIFY(coloured > 200);
    }

    // The window stands on screen from the start of its build; each row shows as its probe ends.
    void shown_while_its_list_is_built()
    {
        slow_agents(3);
        // While a probe waits no result of the agent list is open: a statement runs at once, on
        // this very thread (which is refused while it still holds a result).
        qint64 rows_meanwhile = -1;
        const Opening o = open_consult_at_first_row([&](InquiryWindow*) {
            ResultSet rs = db_fetch_result(db_execute("SELECT 1"_ba));
            rows_meanwhile = db_row_count(rs);
            db_free_result(rs);
        });
        QVERIFY(o.acted);
        QCOMPARE(rows_meanwhile, 1);
        QCOMPARE(
            o.seen,
            (QStringList{u"rows 0, consulting shown, wait shown"_s, u"rows 1, consulting shown, wait shown"_s,
                         u"rows 2, consulting shown, wait shown"_s, u"rows 3, consulting shown, wait -"_s}));
        QVERIFY(o.inquiry);
        QTRY_VERIFY(!o.wait);
        QCOMPARE(service_.probes(), probes_of({1, 2, 3}));
    }

    void closing_during_the_build_data()
    {
        QTest::addColumn<bool>("close_consulting"); // else the wait window
        QTest::newRow("the consulting window") << true;
        QTest::newRow("the wait window") << false;
    }

    // Closing the consulting window stops the build: the probe under way ends, no probe starts after
    // it. Closing the wait window only closes it: the build goes on and lists every agent. Each
    // window is destroyed once; the consulting window only after its build has unwound.
    void closing_during_the_build()
    {
        QFETCH(bool, close_consulting);
        slow_agents(4);
        int inquiry_destroyed = 0, wait_destroyed = 0;
        QObject counting; // the counts end with this function, also when a check fails early
        const Opening o = open_consult_at_first_row([&](InquiryWindow* w) {
            AgentListWaitWindow* wait = find_window<AgentListWaitWindow>();
            QVERIFY(wait);
            connect(w, &QObject::destroyed, &counting, [&] { ++inquiry_destroyed; });
            connect(wait, &QObject::destroyed, &counting, [&] { ++wait_destroyed; });
            if (close_consulting)
                w->close();
            else
                wait->close();
        });
        QVERIFY(o.acted);
        QTRY_COMPARE(wait_destroyed, 1);
        if (close_consulting) {
            QCOMPARE(service_.probes(), probes_of({1, 2}));
            QVERIFY(!o.inquiry);
            QTRY_COMPARE(inquiry_destroyed, 1);
            QCOMPARE(count_windows<InquiryWindow>(), 0);
        } else {
            QCOMPARE(service_.probes(), probes_of({1, 2, 3, 4}));
            auto* w = qobject_cast<InquiryWindow*>(o.inquiry.data());
            QVERIFY(w && w->isVisible());
            QCOMPARE(captions(InquiryControls(w).超级列表框1),
                     (QStringList{u"客服1(在线)"_s, u"客服2(在线)"_s, u"客服3(在线)"_s, u"客服4(在线)"_s}));
            QCOMPARE(count_windows<AgentListWaitWindow>(), 0);
            w->close();
            QTRY_COMPARE(inquiry_destroyed, 1);
        }
        // Whatever deletion is still pending runs now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(inquiry_destroyed, 1);
        QCOMPARE(wait_destroyed, 1);
        QCOMPARE(service_.probes(), close_consulting ? probes_of({1, 2}) : probes_of({1, 2, 3, 4}));
    }

    // A status service that takes every probe and never answers: closing the consulting window ends
    // the probe under way at once (its connection closes, long before the probe's own time-out) and
    // starts no other; the window is destroyed once the build has unwound.
    void closing_ends_the_probe_under_way()
    {
        QTcpServer stalling;
        QVERIFY(stalling.listen(QHostAddress::LocalHost, 0));
        QList<QPointer<QTcpSocket>> probes; // the probes' connections, kept open without an answer
        connect(&stalling, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* c = stalling.nextPendingConnection())
                probes << c;
        });
        const auto open_probes = [&] {
            int n = 0;
            for (const QPointer<QTcpSocket>& c : probes)
                n += c && c->state() == QAbstractSocket::ConnectedState;
            return n;
        };
        write_settings(u"http://127.0.0.1:%1"_s.arg(stalling.serverPort()));
        set_agents({{u"10001"_s, u"小李"_s}, {u"10002"_s, u"小王"_s}, {u"10003"_s, u"小赵"_s}});

        QPointer<InquiryWindow> consulting;
        bool closed = false, probe_ended = false;
        const Opening o = open_consult([&] {
            if (closed || probes.size() != 1)
                return;
            closed = true;
            consulting = find_window<InquiryWindow>();
            QVERIFY(consulting);
            consulting->close();
            // The probe's worker drops its connection; the wait ends with it.
            probe_ended = QTest::qWaitFor([&] { return open_probes() == 0; }, 20000);
        });
        QVERIFY(closed);
        QVERIFY(probe_ended);
        QVERIFY(!o.inquiry);
        QTRY_VERIFY_WITH_TIMEOUT(!consulting, 20000);
        QTRY_VERIFY(!o.wait);
        QCOMPARE(probes.size(), 1);
        QCOMPARE(count_windows<InquiryWindow>(), 0);
        QCOMPARE(boxes(), QStringList());
    }

    // A second opening while the list is built shows the same two windows in front; nothing is
    // probed twice. After the build an opening shows the consulting window and no wait window.
    void opening_again_brings_the_open_windows_to_front()
    {
        slow_agents(3);
        QWidget* wait_again = nullptr;
        QWidget* inquiry_again = nullptr;
        QWidget* wait_then = nullptr;
        const Opening o = open_consult_at_first_row([&](InquiryWindow*) {
            wait_then = find_window<AgentListWaitWindow>();
            wait_again = open_window(WindowId::ConsultWait);
            inquiry_again = open_window(WindowId::Consult);
            QCOMPARE(count_windows<InquiryWindow>(), 1);
            QCOMPARE(count_windows<AgentListWaitWindow>(), 1);
        });
        QVERIFY(o.acted);
        QVERIFY(o.inquiry);
        QCOMPARE(inquiry_again, o.inquiry.data());
        QVERIFY(wait_then);
        QCOMPARE(wait_again, wait_then);
        QCOMPARE(captions(InquiryControls(qobject_cast<InquiryWindow*>(o.inquiry.data())).超级列表框1).size(),
                 3);
        QCOMPARE(service_.probes(), probes_of({1, 2, 3}));

        QTRY_VERIFY(!o.wait);
        QCOMPARE(open_window(WindowId::ConsultWait), nullptr);
        QCOMPARE(open_window(WindowId::Consult), o.inquiry.data());
        QCOMPARE(count_windows<AgentListWaitWindow>(), 0);
        QCOMPARE(count_windows<InquiryWindow>(), 1);
        QCOMPARE(service_.probes(), probes_of({1, 2, 3}));
    }

    // Closed during its build and opened again at once: the new window is shown at once and builds
    // its whole list when the closed one's last probe has ended.
    void opening_again_after_closing_during_the_build()
    {
        slow_agents(3);
        QPointer<QWidget> new_wait, new_inquiry;
        QString new_state;
        const Opening o = open_consult_at_first_row([&](InquiryWindow* w) {
            w->close();
            new_wait = open_window(WindowId::ConsultWait);
            new_inquiry = open_window(WindowId::Consult);
            new_state = state_now();
        });
        QVERIFY(o.acted);
        QVERIFY(!o.inquiry);
        QVERIFY(new_inquiry);
        QCOMPARE(new_state, u"rows 0, consulting shown, wait shown"_s);
        auto* w = qobject_cast<InquiryWindow*>(new_inquiry.data());
        QCOMPARE(captions(InquiryControls(w).超级列表框1),
                 (QStringList{u"客服1(在线)"_s, u"客服2(在线)"_s, u"客服3(在线)"_s}));
        QTRY_VERIFY(!new_wait);
        QCOMPARE(service_.probes(), probes_of({1, 2, 1, 2, 3}));
        QCOMPARE(count_windows<InquiryWindow>(), 1);
    }

    // Every agent is listed offline, and 我要咨询 refuses each of them.
    void unreachable_service()
    {
        const int port = closed_port();
        QVERIFY(port > 0);
        write_settings(u"http://127.0.0.1:%1"_s.arg(port));
        set_agents({{u"10001"_s, u"小李"_s}, {u"10002"_s, u"小王"_s}});
        const Opening o = open_consult();
        auto* w = qobject_cast<InquiryWindow*>(o.inquiry.data());
        QVERIFY(w);
        ListView* list = InquiryControls(w).超级列表框1;
        QCOMPARE(captions(list), (QStringList{u"小李(离线)"_s, u"小王(离线)"_s}));
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(list->cell_image(r, 0), 1);
            list->set_current_row(r);
            InquiryControls(w).我要咨询->trigger();
        }
        QCOMPARE(boxes(), (QStringList{kRefusal, kRefusal}));
        QCOMPARE(links_.opened.size(), 0);
    }

    // The agents' statement fails: an empty list, no message, the wait window gone.
    void agent_statement_fails()
    {
        set_agents({{u"10001"_s, u"小李"_s}});
        QVERIFY(service_.answer({}));
        QVERIFY(testsupport::admin_sql(u"RENAME TABLE kefu TO kefu_away;"_s, db_.database));
        const Opening o = open_consult();
        QVERIFY(testsupport::admin_sql(u"RENAME TABLE kefu_away TO kefu;"_s, db_.database));
        auto* w = qobject_cast<InquiryWindow*>(o.inquiry.data());
        QVERIFY(w);
        QCOMPARE(InquiryControls(w).超级列表框1->row_count(), 0);
        QTRY_VERIFY(!o.wait);
        QCOMPARE(boxes(), QStringList());
        QCOMPARE(service_.probes(), QList<QByteArray>{});
    }

    // Any right click in the list pops up 在线咨询, with or without a current row.
    void row_menu_pops_up_on_any_right_click()
    {
        set_agents({{u"10001"_s, u"小李"_s}});
        QVERIFY(service_.answer({}));
        const Opening o = open_consult();
        auto* w = qobject_cast<InquiryWindow*>(o.inquiry.data());
        QVERIFY(w);
        ListView* list = InquiryControls(w).超级列表框1;
        for (int row : {-1, 0}) {
            list->set_current_row(row);
            QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 200), QCursor::pos());
            QApplication::sendEvent(list->viewport(), &e);
            QTRY_VERIFY(InquiryControls(w).在线咨询->isVisible());
            InquiryControls(w).在线咨询->hide();
        }
    }

    void ask_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<bool>("select_row");
        QTest::addColumn<QByteArray>("link"); // empty: none opened
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("an online agent")
            << u"10002"_s << "online"_ba << true
            << "tencent://message/?uin=10002&amp;Site=yanheng.example&amp;Menu=yes"_ba << QStringList{};
        QTest::newRow("a stored number that would add a field")
            << u"1&amp;Menu=no"_s << "online"_ba << true
            << "tencent://message/?uin=1%26amp%3BMenu%3Dno&amp;Site=yanheng.example&amp;Menu=yes"_ba
            << QStringList{};
        QTest::newRow("an offline agent")
            << u"10001"_s << "offline"_ba << true << QByteArray() << QStringList{kRefusal};
        QTest::newRow("a failed probe")
            << u"10001"_s << "error"_ba << true << QByteArray() << QStringList{kRefusal};
        QTest::newRow("no current row")
            << u"10002"_s << "online"_ba << false << QByteArray() << QStringList{};
    }

    // 我要咨询: the chat link from the number in column 1, or the refusal for an offline agent.
    void ask()
    {
        QFETCH(QString, number);
        QFETCH(QByteArray, action);
        QFETCH(bool, select_row);
        QFETCH(QByteArray, link);
        QFETCH(QStringList, messages);
        set_agents({{number, u"客服"_s}});
        QVERIFY(service_.answer({{unicode_to_gbk(number), action}}));
        const Opening o = open_consult();
        auto* w = qobject_cast<InquiryWindow*>(o.inquiry.data());
        QVERIFY(w);
        ListView* list = InquiryControls(w).超级列表框1;
        QCOMPARE(list->row_count(), 1);
        list->set_current_row(select_row ? 0 : -1);
        InquiryControls(w).我要咨询->trigger();
        QCOMPARE(boxes(), messages);
        if (link.isEmpty()) {
            QCOMPARE(links_.opened.size(), 0);
        } else {
            QCOMPARE(links_.opened.size(), 1);
            QCOMPARE(links_.opened[0].toEncoded(), link);
        }
    }

    // 客服信息 and 举报投诉: the same message, whichever row is current.
    void agent_info_and_complaint()
    {
        set_agents({{u"10001"_s, u"小李"_s}, {u"10002"_s, u"小王"_s}});
        QVERIFY(service_.answer({{"10002", "online"}}));
        const Opening o = open_consult();
        auto* w = qobject_cast<InquiryWindow*>(o.inquiry.data());
        QVERIFY(w);
        for (int row : {-1, 0, 1}) {
            InquiryControls(w).超级列表框1->set_current_row(row);
            InquiryControls(w).客服信息->trigger();
            InquiryControls(w).举报投诉->trigger();
        }
        QCOMPARE(boxes(), QStringList(6, kNotYet));
        QCOMPARE(links_.opened.size(), 0);
    }

    // 访问 opens the chosen site's address through the browser program; with no item chosen,
    // nothing.
    void visit()
    {
        set_agents({});
        const Opening o = open_consult();
        auto* w = qobject_cast<InquiryWindow*>(o.inquiry.data());
        QVERIFY(w);
        QComboBox* sites = InquiryControls(w).组合框1;
        QStringList expected;
        for (int i = 0; i < sites->count(); ++i) {
            sites->setCurrentIndex(i);
            QTest::mouseClick(InquiryControls(w).按钮1, Qt::LeftButton);
            expected << (i == 0 ? u"http://maker.test/home"_s : u"http://partner%1.test/"_s.arg(i + 1));
            QTRY_COMPARE(browser_.lines(), expected);
        }
        QCOMPARE(expected.size(), 10);
        sites->setCurrentIndex(-1);
        QTest::mouseClick(InquiryControls(w).按钮1, Qt::LeftButton);
        QTest::qWait(300);
        QCOMPARE(browser_.lines(), expected);
        QCOMPARE(boxes(), QStringList());
    }

    // A site without a caption or an address is not offered; two sites of one caption open the first.
    void sites_not_set_are_not_offered()
    {
        write_settings(QString::fromLatin1(service_.base()),
                       u"partner_site_3_caption=\npartner_site_4_url=\npartner_site_6_caption=合作网站5\n"_s);
        set_agents({});
        const Opening o = open_consult();
        auto* w = qobject_cast<InquiryWindow*>(o.inquiry.data());
        QVERIFY(w);
        QComboBox* sites = InquiryControls(w).组合框1;
        QStringList items;
        for (int i = 0; i < sites->count(); ++i)
            items << sites->itemText(i);
        QCOMPARE(items, (QStringList{u"砚衡集团"_s, u"合作网站2"_s, u"合作网站5"_s, u"合作网站5"_s,
                                     u"合作网站7"_s, u"合作网站8"_s, u"合作网站9"_s, u"合作网站10"_s}));
        sites->setCurrentIndex(3);
        QTest::mouseClick(InquiryControls(w).按钮1, Qt::LeftButton);
        QTRY_COMPARE(browser_.lines(), QStringList{u"http://partner5.test/"_s});
    }

    // live800客服 opens the web chat window; the consulting window stays open.
    void web_chat_button()
    {
        set_agents({});
        const Opening o = open_consult();
        auto* w = qobject_cast<InquiryWindow*>(o.inquiry.data());
        QVERIFY(w);
        QTest::mouseClick(InquiryControls(w).按钮2, Qt::LeftButton);
        QCOMPARE(chats_opened_, QStringList{u"在线客服"_s});
        QVERIFY(w->isVisible());
        QVERIFY(o.inquiry);
    }

private:
    static QByteArray qq_number_for_url_test(const QString& number)
    {
        return unicode_to_gbk(number).toPercentEncoding(QByteArray(), "-._~"_ba);
    }
};

QTEST_MAIN(TestInquiryWindow)
#include "tst_inquiry_window.moc"
