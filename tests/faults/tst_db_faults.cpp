// The fault run against the database: a MariaDB server of the run's own is frozen (SIGSTOP, then
// SIGCONT), killed (SIGKILL) and restarted while the real query windows search and preview, driven
// as a user does (keyword typed, 查找 clicked, previews by double-click or the row menu). The
// connection's read time-out is shortened to a few seconds.
//
// What must hold throughout: no crash and no hang; every search ends showing all its rows with their
// count, or the empty list with " 查找完毕！ 共找到相关数据0条" (never a part of the rows reported as
// complete); a window closed while the server is frozen closes within the read time-out and a
// margin; the connection is never opened again; nothing outside the program folder changes.
//
// The connection is opened once per process, so each group of cases that loses it runs in a
// process of its own: `tst_db_faults GROUP [QTest arguments]`. Without a group every group runs, one
// child process after another.
#include "fault_support.h"
#include "fault_windows.h"

#include "db.h"
#include "dialogs.h"
#include "gbk.h"
#include "instrument_window.h"
#include "list_view.h"
#include "msds_window.h"
#include "program.h"
#include "query_frame.h"
#include "query_test_seam.h"
#include "query_windows.h"
#include "test_support.h"
#include "window_controls.h"
#include "window_registry.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace faulttest;
using testsupport::control;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {
FaultRoot* g_root = nullptr;

// The connection's time-outs for the run, in seconds.
constexpr unsigned connect_timeout_s = 3;
constexpr unsigned read_timeout_s = 3;
// What a close or an opening may take beyond the read time-out (a loaded machine, the window
// thread's own passes).
constexpr qint64 margin_ms = 2000;
constexpr qint64 limit_ms = qint64(read_timeout_s) * 1000 + margin_ms;

// The bulk table: documents whose rows take about 30 MB on the wire, so that a search is still
// receiving its result when the server is stopped after the first 2 MB.
constexpr int bulk_rows = 60000;
const QString bulk_keyword = u"批量"_s;
// The documents of the catalogue fixture (rows_query.sql) whose names hold "MSDS".
constexpr int msds_documents = 8;

QString empty_status()
{
    return u" 查找完毕！ 共找到相关数据0条"_s;
}

// A relay on loopback between the program and the database server, through which the groups that
// stop the server in the middle of a result's transfer reach it. It counts the server's bytes as it
// passes them on and, once armed, acts when exactly `threshold` more of them have gone on to the
// program, before it passes on any further one: where the transfer stands when the act comes does
// not depend on how soon a thread of the test gets to run. After the act it passes bytes on again;
// what a frozen server had sent before it stopped (at most its send buffer and the relay's small
// receive buffer, a few MiB of a 30 MB result) still arrives.
class TransferRelay
{
public:
    explicit TransferRelay(int server_port) : server_port_(server_port)
    {
        listen_fd_ = testsupport::listen_on_loopback(port_);
        if (listen_fd_ < 0)
            return;
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~TransferRelay()
    {
        stopping_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (const int fd : open_fds_)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : connections_)
            t.join();
        if (listen_fd_ >= 0)
            ::close(listen_fd_);
    }
    TransferRelay(const TransferRelay&) = delete;
    TransferRelay& operator=(const TransferRelay&) = delete;

    bool listening() const { return listen_fd_ >= 0; }
    int port() const { return port_; }

    void arm(qint64 threshold, std::function<void()> act)
    {
        std::lock_guard lock(act_mutex_);
        threshold_ = threshold;
        act_ = std::move(act);
        passed_ = 0;
        at_ = 0;
        fired_ = false;
    }
    // Returns once an act under way has ended.
    void disarm()
    {
        std::lock_guard lock(act_mutex_);
        act_ = nullptr;
    }
    bool fired() const { return fired_; }
    // The server's bytes passed on to the program since the relay was armed: when it acted, now.
    qint64 bytes_at_fire() const { return at_; }
    qint64 bytes_now() const { return passed_; }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(std::uint16_t(port));
        return a;
    }

    static bool send_all(int fd, const char* data, size_t n)
    {
        while (n > 0) {
            const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            data += sent;
            n -= size_t(sent);
        }
        return true;
    }

    void accept_loop()
    {
        while (!stopping_) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::lock_guard lock(mutex_);
            open_fds_.push_back(client);
            connections_.emplace_back([this, client] { relay(client); });
        }
    }

    void forget(int fd)
    {
        std::lock_guard lock(mutex_);
        open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
        ::close(fd);
    }

    void relay(int client)
    {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server >= 0) {
            // A small window, so that little of what the server sends waits in the relay's buffer.
            const int window = 256 << 10;
            ::setsockopt(server, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
            std::lock_guard lock(mutex_);
            open_fds_.push_back(server);
        }
        const sockaddr_in a = loopback(server_port_);
        if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            std::vector<char> buffer(64 << 10);
            while (!stopping_) {
                pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
                if (::poll(p, 2, 100) < 0) {
                    if (errno == EINTR)
                        continue;
                    break;
                }
                if (p[0].revents) {
                    const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
                    if (n <= 0 || !send_all(server, buffer.data(), size_t(n)))
                        break;
                }
                if (p[1].revents) {
                    const ssize_t n = ::recv(server, buffer.data(), buffer.size(), 0);
                    if (n <= 0 || !pass_from_server(client, buffer.data(), size_t(n)))
                        break;
                }
            }
        }
        if (server >= 0)
            forget(server);
        forget(client);
    }

    // Passes the server's bytes on to the program, acting when the armed count is reached.
    bool pass_from_server(int client, const char* data, size_t n)
    {
        while (n > 0) {
            size_t now = n;
            {
                std::lock_guard lock(act_mutex_);
                if (act_ && !fired_) {
                    const qint64 left = threshold_ - passed_;
                    if (left <= 0) {
                        at_ = passed_.load();
                        act_();
                        fired_ = true;
                        act_ = nullptr;
                        continue;
                    }
                    now = std::min(n, size_t(left));
                }
            }
            if (!send_all(client, data, now))
                return false;
            passed_ += qint64(now);
            data += now;
            n -= now;
        }
        return true;
    }

    int server_port_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_; // guards open_fds_ and connections_
    std::vector<int> open_fds_;
    std::vector<std::thread> connections_;
    std::mutex act_mutex_; // held while the act runs
    std::function<void()> act_;
    qint64 threshold_ = 0;
    std::atomic<qint64> passed_{0};
    std::atomic<qint64> at_{0};
    std::atomic<bool> fired_{false};
};

// Arms the relay for one act in the middle of a result's transfer: once `threshold` more of the
// server's bytes have reached the program than when it was armed. Disarmed when it ends, after an
// act under way.
class TransferTrigger
{
public:
    TransferTrigger(TransferRelay& relay, qint64 threshold, std::function<void()> act) : relay_(relay)
    {
        relay_.arm(threshold, std::move(act));
    }
    ~TransferTrigger() { relay_.disarm(); }
    TransferTrigger(const TransferTrigger&) = delete;
    TransferTrigger& operator=(const TransferTrigger&) = delete;
    bool fired() const { return relay_.fired(); }
    qint64 bytes_at_fire() const { return relay_.bytes_at_fire(); }
    qint64 bytes_now() const { return relay_.bytes_now(); }

private:
    TransferRelay& relay_;
};
} // namespace

// ---- what every group shares ------------------------------------------------------------------
class DbFaultRun : public QObject
{
    Q_OBJECT
protected:
    std::unique_ptr<OwnDbServer> server_;
    std::unique_ptr<RawHttpServer> http_;
    std::unique_ptr<TransferRelay> relay_; // the program's way to the server in the bulk groups
    QByteArray picture_ = jpeg_of(QColor(0xd0, 0x20, 0x20));
    TreeSnapshot before_;
    QPointer<MsdsQueryWindow> msds_;
    QPointer<InstrumentQueryWindow> instrument_;

    // The server with the catalogue (and the bulk documents), the program folder, the connection
    // with short time-outs, both query windows open; then the snapshot outside the program folder.
    void set_up(bool bulk)
    {
        QVERIFY(g_root && g_root->valid());
        http_ = std::make_unique<RawHttpServer>([pic = picture_](const QByteArray& path) {
            RawHttpServer::Reply r;
            if (path.startsWith("/pic/")) {
                r.body = pic;
                r.type = "image/jpeg";
            }
            return r;
        });
        QVERIFY(http_->listening());
        server_ = std::make_unique<OwnDbServer>(g_root->server());
        QVERIFY(server_->start());
        QVERIFY(server_->admin(
            u"INSERT INTO yiqi (产品名称, 产品型号, 产家名称, 产品规格, 产品参数, 产品价格, 产品网址, "
            u"产品图片) "
            "VALUES ('分析天平 甲', 'T1', '上海精科', '220g', '0.1mg', 5200, '', '%1/pic/1.jpg'), "
            "('分析天平 乙', 'T2', '上海精科', '120g', '0.01mg', 8800, '', '%1/pic/2.jpg');"_s.arg(
                QString::fromLatin1(http_->base()))));
        if (bulk) {
            QVERIFY(server_->admin(
                u"SET SESSION max_recursive_iterations = 1000000; "
                "INSERT INTO msds (文档名称, 链接) "
                "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < %1) "
                "SELECT CONCAT('批量文档 ', LPAD(n, 6, '0')), "
                "CONCAT('http://msds.test/bulk/', n, '/', REPEAT('x', 460)) FROM seq;"_s.arg(bulk_rows)));
        }
        QVERIFY(make_program_folder(*g_root));

        // The groups with the bulk documents stop the server in the middle of a transfer: the
        // program reaches the server through the relay, which knows where the transfer stands.
        if (bulk) {
            relay_ = std::make_unique<TransferRelay>(server_->port());
            QVERIFY(relay_->listening());
        }
        db_set_timeouts(connect_timeout_s, read_timeout_s);
        QVERIFY(db_open(server_->host(), server_->user(), server_->password(), server_->database(),
                        relay_ ? relay_->port() : server_->port()));
        register_query_windows();
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
        open_msds();
        open_instrument();
        QVERIFY(QTest::qWaitForWindowExposed(msds_));
        before_ = snapshot(g_root->watched());
    }

    void open_msds()
    {
        if (!msds_)
            msds_ = qobject_cast<MsdsQueryWindow*>(open_window(WindowId::Msds));
        QVERIFY(msds_);
    }
    void open_instrument()
    {
        if (!instrument_)
            instrument_ = qobject_cast<InstrumentQueryWindow*>(open_window(WindowId::Instrument));
        QVERIFY(instrument_);
    }

    ListView* msds_list() const { return control<ListView>(msds_, "超级列表框_MSDS显示"); }
    QString msds_status() const { return control<QLabel>(msds_, "标签7")->text(); }
    ListView* instrument_list() const { return control<ListView>(instrument_, "超级列表框1"); }
    QString instrument_status() const { return control<QLabel>(instrument_, "标签9")->text(); }

    // Types the keyword and clicks 查找; returns once the search has started.
    void start_msds_search(const QString& keyword)
    {
        const int started = query_test_hooks::workers_started;
        type_keyword(control<QLineEdit>(msds_, "编辑框_文档名称"), keyword);
        QTest::mouseClick(control<QPushButton>(msds_, "按钮_名称查找"), Qt::LeftButton);
        QCOMPARE(query_test_hooks::workers_started.load(), started + 1);
    }
    void start_instrument_search(const QString& keyword)
    {
        const int started = query_test_hooks::workers_started;
        type_keyword(control<QLineEdit>(instrument_, "编辑框_仪器关键词输入框"), keyword);
        QTest::mouseClick(control<QPushButton>(instrument_, "按钮_仪器查找"), Qt::LeftButton);
        QCOMPARE(query_test_hooks::workers_started.load(), started + 1);
    }
    static void wait_ready(const QueryWindowState& state, int timeout_ms = 60000)
    {
        QTRY_VERIFY_WITH_TIMEOUT(state.ready.load() == 1, timeout_ms);
    }
    // Waits until the search worker has sent its statement (or waits for the connection to send it).
    static void wait_statement(int before)
    {
        QTRY_VERIFY_WITH_TIMEOUT(query_test_hooks::statements_run.load() > before, 10000);
        QTest::qWait(100); // the statement is on its way to the server
    }
    static void wait_previews()
    {
        QTRY_COMPARE_WITH_TIMEOUT(query_test_hooks::previews_finished.load(),
                                  query_test_hooks::previews_started.load(), 30000);
    }

    // A finished search shows every row with their count, or none with the count 0.
    static void check_whole_or_empty(ListView* list, const QString& status, int all_rows)
    {
        const int rows = list->row_count();
        QVERIFY2(rows == 0 || rows == all_rows, qPrintable(u"rows %1 of %2"_s.arg(rows).arg(all_rows)));
        QCOMPARE(status, query_text::found_status(rows));
        QCOMPARE(list->model()->rowCount(), rows);
    }

    // The instrument window's list holds the two balances.
    void list_the_balances()
    {
        open_instrument();
        start_instrument_search(u"分析天平"_s);
        wait_ready(instrument_state);
        QCOMPARE(instrument_list()->row_count(), 2);
        QCOMPARE(instrument_status(), query_text::found_status(2));
        control<QTabWidget>(instrument_, "高级选择夹_仪器操作")->setCurrentIndex(0);
    }

    // With the server frozen: a preview of the instrument list's first row (by the row menu or a
    // double-click) whose lookup waits for the server, and an MSDS search that waits for the
    // connection behind it. lookup_sent_ is when the lookup went out.
    void freeze_with_a_preview_and_a_search_waiting(bool by_menu)
    {
        list_the_balances();
        http_->clear_paths();
        QVERIFY(server_->freeze());
        const int lookups = query_test_hooks::preview_lookups;
        if (by_menu) {
            instrument_list()->set_current_row(0);
            instrument_->findChild<QueryFrame*>()->row_menu().preview->trigger();
        } else {
            double_click_row(instrument_list(), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(query_test_hooks::preview_lookups.load() > lookups, 10000);
        lookup_sent_ = Clock::now();
        const int statements = query_test_hooks::statements_run;
        start_msds_search(u"MSDS"_s);
        wait_statement(statements);
    }
    Clock::time_point lookup_sent_;

    QColor picture_centre() const
    {
        const QImage img = control<QLabel>(instrument_, "图片框_图片预览")->pixmap().toImage();
        return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
    }

    int picture_requests() const
    {
        int n = 0;
        for (const QByteArray& p : http_->paths())
            n += p.startsWith("/pic/");
        return n;
    }

    // The connection is gone for good: searches show the empty result at once, a preview copies
    // the row's fields and shows no picture, and the server sees no connection of the program.
    void check_connection_stays_gone(bool server_running)
    {
        open_msds();
        auto t0 = Clock::now();
        start_msds_search(bulk_keyword);
        wait_ready(msds_state);
        const qint64 search_ms = elapsed_ms(t0);
        QCOMPARE(msds_status(), empty_status());
        QCOMPARE(msds_list()->row_count(), 0);
        QVERIFY2(search_ms < 2000, qPrintable(u"%1 ms"_s.arg(search_ms)));

        if (instrument_ && instrument_list()->row_count() > 0) {
            http_->clear_paths();
            double_click_row(instrument_list(), 0);
            wait_previews();
            QCOMPARE(control<QTabWidget>(instrument_, "高级选择夹_仪器操作")->currentIndex(), 1);
            QVERIFY(!control<QLineEdit>(instrument_, "编辑框_产品名称")->text().isEmpty());
            QVERIFY(control<QLabel>(instrument_, "图片框_图片预览")->pixmap().isNull());
            QVERIFY(control<QLabel>(instrument_, "标签8")->isHidden());
            QCOMPARE(picture_requests(), 0); // no lookup result, no fetch
        }
        open_instrument();
        start_instrument_search(u"分析天平"_s);
        wait_ready(instrument_state);
        QCOMPARE(instrument_status(), empty_status());
        QCOMPARE(instrument_list()->row_count(), 0);
        // A connection that the program gave up on may linger on the server until the server next
        // writes to it; a new one would stay.
        if (server_running)
            QTRY_COMPARE_WITH_TIMEOUT(server_->program_connections(), 0, 20000);
        report(u"after the connection was lost: a search ended in %1 ms with 0 rows%2"_s.arg(search_ms).arg(
            server_running ? u", no connection of the program on the server"_s : QString()));
    }

    void close_all_and_compare()
    {
        for (QPointer<QWidget> w : {QPointer<QWidget>(msds_), QPointer<QWidget>(instrument_)}) {
            if (w) {
                w->close();
                QTRY_VERIFY_WITH_TIMEOUT(!w, limit_ms);
            }
        }
        wait_previews();
        const QStringList changed = differences(before_, snapshot(g_root->watched()));
        if (!changed.isEmpty())
            qWarning("%s", qPrintable(changed.join(u'\n')));
        QVERIFY(changed.isEmpty());
    }

    void tear_down()
    {
        dialogs_unscript();
        if (server_) {
            server_->thaw();
            server_->stop();
        }
        relay_.reset();
    }
};

// ---- frozen briefly, then for longer than the read time-out during a search -------------------
class FreezeFaults : public DbFaultRun
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { set_up(true); }
    void cleanupTestCase() { tear_down(); }

    // Frozen for less than the read time-out while the result arrives: the search goes on and
    // shows every row; the window thread keeps serving its events meanwhile.
    void brief_freeze_during_a_search()
    {
        const auto t0 = Clock::now();
        std::atomic<bool> froze{false}, thawed{false};
        EventGapWatch gaps;
        {
            TransferTrigger trigger(*relay_, 2 << 20, [&] {
                froze = server_->freeze();
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                thawed = server_->thaw();
            });
            start_msds_search(bulk_keyword);
            wait_ready(msds_state);
            QVERIFY(trigger.fired());
            QVERIFY(froze && thawed);
            QVERIFY2(
                trigger.bytes_at_fire() < trigger.bytes_now() / 2,
                qPrintable(
                    u"frozen after %1 of %2 bytes"_s.arg(trigger.bytes_at_fire()).arg(trigger.bytes_now())));
            report(
                u"brief freeze (1.5 s) after %1 of %2 bytes of a %3-row result: all rows, search took %4 ms, "
                "longest pause of the window thread %5 ms"_s.arg(trigger.bytes_at_fire())
                    .arg(trigger.bytes_now())
                    .arg(bulk_rows)
                    .arg(elapsed_ms(t0))
                    .arg(gaps.longest_gap_ms()));
        }
        QCOMPARE(msds_list()->row_count(), bulk_rows);
        QCOMPARE(msds_status(), query_text::found_status(bulk_rows));
        QVERIFY(gaps.longest_gap_ms() < 1000);
    }

    // Frozen while a preview looks up its picture: the page shows the row's fields and the loading
    // label meanwhile, the window stays responsive, and once thawed the picture comes.
    void brief_freeze_during_a_preview()
    {
        list_the_balances();
        http_->clear_paths();
        QVERIFY(server_->freeze());
        EventGapWatch gaps;
        double_click_row(instrument_list(), 0);
        QTest::qWait(1500);
        const bool still_waiting =
            query_test_hooks::previews_finished.load() < query_test_hooks::previews_started.load();
        QVERIFY(server_->thaw());
        QVERIFY(still_waiting);
        wait_previews();
        QCOMPARE(control<QTabWidget>(instrument_, "高级选择夹_仪器操作")->currentIndex(), 1);
        QCOMPARE(control<QLineEdit>(instrument_, "编辑框_产品名称")->text(),
                 gbk_to_unicode(instrument_list()->cell_text(0, 2)));
        QTRY_VERIFY(picture_centre().isValid());
        QVERIFY(qAbs(picture_centre().red() - 0xd0) < 24);
        QVERIFY(control<QLabel>(instrument_, "标签8")->isHidden());
        QCOMPARE(picture_requests(), 1);
        QVERIFY(gaps.longest_gap_ms() < 1000);
        report(u"brief freeze (1.5 s) during a preview's lookup: picture shown after the thaw, longest pause "
               "of the window thread %1 ms"_s.arg(gaps.longest_gap_ms()));
    }

    // Frozen past the read time-out while the search's statement waits for the server: the close
    // of the window waits for the worker, which gets the empty result once the read times out; the
    // close takes no longer than the read time-out and a margin. The status keeps the closing text.
    void close_during_a_frozen_search()
    {
        QVERIFY(server_->freeze());
        const int statements = query_test_hooks::statements_run;
        const auto sent = Clock::now();
        start_msds_search(bulk_keyword);
        wait_statement(statements);
        const auto t0 = Clock::now();
        QVERIFY(msds_->close());
        const qint64 close_ms = elapsed_ms(t0);
        const qint64 statement_ms = elapsed_ms(sent);
        QVERIFY(msds_);
        QCOMPARE(msds_state.ready.load(), 1);
        QCOMPARE(msds_status(), query_text::closing_status);
        QCOMPARE(msds_list()->row_count(), 0);
        QTRY_VERIFY(!msds_);
        QVERIFY(server_->thaw());
        report(u"close while the server was frozen during a search: the close took %1 ms (statement sent "
               "%2 ms before it ended; read time-out %3 s)"_s.arg(close_ms)
                   .arg(statement_ms)
                   .arg(read_timeout_s));
        QVERIFY2(close_ms <= limit_ms, qPrintable(u"%1 ms"_s.arg(close_ms)));
    }

    // Thawed again: the connection stays gone and is never opened again.
    void the_connection_stays_gone() { check_connection_stays_gone(true); }

    void nothing_changed_outside_the_program_folder() { close_all_and_compare(); }
};

// ---- frozen for longer than the read time-out while a result arrives -------------------------
class FreezeTransferFaults : public DbFaultRun
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { set_up(true); }
    void cleanupTestCase() { tear_down(); }

    // The search ends once the read times out, with the empty result, never with the rows that had
    // arrived; the window thread serves its events meanwhile, and the window then closes at once.
    void long_freeze_during_a_search()
    {
        std::atomic<bool> frozen{false};
        EventGapWatch gaps;
        qint64 end_ms = 0, at = 0;
        {
            TransferTrigger trigger(*relay_, 2 << 20, [&] { frozen = server_->freeze(); });
            start_msds_search(bulk_keyword);
            QTRY_VERIFY_WITH_TIMEOUT(frozen.load(), 30000);
            const auto t0 = Clock::now();
            wait_ready(msds_state, 30000);
            end_ms = elapsed_ms(t0);
            at = trigger.bytes_at_fire();
        }
        QVERIFY(server_->thaw());
        QCOMPARE(msds_status(), empty_status());
        QCOMPARE(msds_list()->row_count(), 0);
        const auto t0 = Clock::now();
        QVERIFY(msds_->close());
        const qint64 close_ms = elapsed_ms(t0);
        QTRY_VERIFY(!msds_);
        report(u"frozen after %1 bytes of the result had arrived: the search ended %2 ms later with 0 rows "
               "(read time-out %3 s), longest pause of the window thread %4 ms; the close then took %5 ms"_s
                   .arg(at)
                   .arg(end_ms)
                   .arg(read_timeout_s)
                   .arg(gaps.longest_gap_ms())
                   .arg(close_ms));
        QVERIFY2(end_ms <= limit_ms, qPrintable(u"%1 ms"_s.arg(end_ms)));
        QVERIFY(gaps.longest_gap_ms() < 1000);
        QVERIFY(close_ms < 1000);
    }

    void the_connection_stays_gone() { check_connection_stays_gone(true); }

    void nothing_changed_outside_the_program_folder() { close_all_and_compare(); }
};

// ---- frozen while a preview holds the connection and a search waits for it --------------------
class FreezeQueueFaults : public DbFaultRun
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { set_up(false); }
    void cleanupTestCase() { tear_down(); }

    // A preview's lookup waits for the frozen server while it holds the connection; a search of the
    // other window waits for the connection. The preview's window closes at once; the searching
    // window closes once the lookup's read has timed out and its own statement has failed at once.
    void close_while_a_preview_holds_the_connection()
    {
        freeze_with_a_preview_and_a_search_waiting(true);

        auto t0 = Clock::now();
        QVERIFY(instrument_->close());
        const qint64 preview_window_ms = elapsed_ms(t0);
        QTRY_VERIFY(!instrument_);
        t0 = Clock::now();
        QVERIFY(msds_->close());
        const qint64 search_window_ms = elapsed_ms(t0);
        const qint64 since_lookup_ms = elapsed_ms(lookup_sent_);
        QCOMPARE(msds_status(), query_text::closing_status);
        QTRY_VERIFY(!msds_);
        QVERIFY(server_->thaw());
        wait_previews();
        QCOMPARE(picture_requests(), 0);
        report(u"frozen with a preview's lookup holding the connection and a search waiting: the preview's "
               "window closed in %1 ms, the searching window in %2 ms (%3 ms after the lookup was sent)"_s
                   .arg(preview_window_ms)
                   .arg(search_window_ms)
                   .arg(since_lookup_ms));
        QVERIFY2(preview_window_ms < 1000, qPrintable(u"%1 ms"_s.arg(preview_window_ms)));
        QVERIFY2(since_lookup_ms <= limit_ms, qPrintable(u"%1 ms"_s.arg(since_lookup_ms)));
    }

    void the_connection_stays_gone() { check_connection_stays_gone(true); }

    void nothing_changed_outside_the_program_folder() { close_all_and_compare(); }
};

// ---- a window opened while the server is frozen -----------------------------------------------
class FreezeOpenFaults : public DbFaultRun
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { set_up(false); }
    void cleanupTestCase() { tear_down(); }

    // The created handler loads the news on the window thread; against a frozen server the opening
    // takes the read time-out, never more, and the window then works with the empty results.
    void open_while_frozen()
    {
        msds_->close();
        QTRY_VERIFY(!msds_);
        QVERIFY(server_->freeze());
        EventGapWatch gaps;
        QTest::qWait(50);
        const auto t0 = Clock::now();
        open_msds();
        const qint64 open_ms = elapsed_ms(t0);
        QTest::qWait(50);
        const qint64 gap_ms = gaps.longest_gap_ms();
        QVERIFY(server_->thaw());
        QCOMPARE(msds_state.ready.load(), 1);
        QCOMPARE(control<QLabel>(msds_, "标签6")->text(), u"官方新闻："_s);
        // Its news statement runs on the window thread, which serves no events until it ends.
        report(
            u"a window opened while the server was frozen: open took %1 ms (read time-out %2 s), the window "
            "thread served no events for %3 ms"_s.arg(open_ms)
                .arg(read_timeout_s)
                .arg(gap_ms));
        QVERIFY2(open_ms <= limit_ms, qPrintable(u"%1 ms"_s.arg(open_ms)));
    }

    void the_connection_stays_gone() { check_connection_stays_gone(true); }

    void nothing_changed_outside_the_program_folder() { close_all_and_compare(); }
};

// ---- killed while a search receives its result ------------------------------------------------
class KillSearchFaults : public DbFaultRun
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { set_up(true); }
    void cleanupTestCase() { tear_down(); }

    // Stopped in the middle of the result's transfer and killed: the search shows the empty result,
    // never the rows that had arrived; a preview waiting for the connection meanwhile shows no
    // picture.
    void kill_during_a_search()
    {
        list_the_balances();
        http_->clear_paths();
        std::atomic<bool> frozen{false};
        qint64 at = 0, total = 0;
        {
            TransferTrigger trigger(*relay_, 2 << 20, [&] { frozen = server_->freeze(); });
            start_msds_search(bulk_keyword);
            QTRY_VERIFY_WITH_TIMEOUT(frozen.load(), 30000);
            // A preview queues for the connection behind the search.
            double_click_row(instrument_list(), 1);
            QTest::qWait(200);
            at = trigger.bytes_at_fire();
            total = trigger.bytes_now();
            const auto t0 = Clock::now();
            QVERIFY(server_->kill_now());
            wait_ready(msds_state);
            const qint64 end_ms = elapsed_ms(t0);
            wait_previews();
            report(u"killed after %1 bytes of the result had arrived (%2 by the kill): the search ended %3 "
                   u"ms after "
                   "the kill with %4 rows"_s.arg(at)
                       .arg(total)
                       .arg(end_ms)
                       .arg(msds_list()->row_count()));
        }
        QCOMPARE(msds_status(), empty_status());
        QCOMPARE(msds_list()->row_count(), 0);
        QVERIFY(control<QLabel>(instrument_, "图片框_图片预览")->pixmap().isNull());
        QVERIFY(control<QLabel>(instrument_, "标签8")->isHidden());
        QCOMPARE(picture_requests(), 0);
    }

    void the_connection_stays_gone() { check_connection_stays_gone(false); }

    void nothing_changed_outside_the_program_folder() { close_all_and_compare(); }
};

// ---- killed while a preview looks up its picture ----------------------------------------------
class KillPreviewFaults : public DbFaultRun
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { set_up(false); }
    void cleanupTestCase() { tear_down(); }

    // The lookup waits for the frozen server and a search waits for the connection; the server is
    // killed: both end at once, the preview without a picture, the search with the empty result.
    void kill_during_a_preview()
    {
        freeze_with_a_preview_and_a_search_waiting(false);
        const auto t0 = Clock::now();
        QVERIFY(server_->kill_now());
        wait_previews();
        wait_ready(msds_state);
        const qint64 end_ms = elapsed_ms(t0);
        QVERIFY(control<QLabel>(instrument_, "图片框_图片预览")->pixmap().isNull());
        QVERIFY(control<QLabel>(instrument_, "标签8")->isHidden());
        QCOMPARE(control<QLineEdit>(instrument_, "编辑框_产品名称")->text(),
                 gbk_to_unicode(instrument_list()->cell_text(0, 2)));
        QCOMPARE(picture_requests(), 0);
        QCOMPARE(msds_status(), empty_status());
        QCOMPARE(msds_list()->row_count(), 0);
        report(
            u"killed during a preview's lookup with a search waiting: both ended %1 ms after the kill"_s.arg(
                end_ms));
        QVERIFY2(end_ms < 2000, qPrintable(u"%1 ms"_s.arg(end_ms)));
    }

    void the_connection_stays_gone() { check_connection_stays_gone(false); }

    void nothing_changed_outside_the_program_folder() { close_all_and_compare(); }
};

// ---- restarted during a search ----------------------------------------------------------------
class RestartFaults : public DbFaultRun
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { set_up(true); }
    void cleanupTestCase() { tear_down(); }

    // Shut down (SIGTERM, as a restart begins) while the result arrives: the search shows all its
    // rows or the empty result. While the server is down a search ends at once with the empty
    // result, and after the server is back the connection is not opened again.
    void restart_during_a_search()
    {
        list_the_balances();
        {
            std::atomic<bool> stopping{false};
            TransferTrigger trigger(*relay_, 2 << 20,
                                    [&] { stopping = ::kill(server_->pid(), SIGTERM) == 0; });
            start_msds_search(bulk_keyword);
            wait_ready(msds_state);
            QVERIFY(trigger.fired());
            QVERIFY(stopping.load());
            report(u"shut down after %1 bytes of the result had arrived: the search ended with %2 rows"_s
                       .arg(trigger.bytes_at_fire())
                       .arg(msds_list()->row_count()));
        }
        check_whole_or_empty(msds_list(), msds_status(), bulk_rows);

        QVERIFY(server_->stop());
        start_msds_search(bulk_keyword);
        wait_ready(msds_state);
        QCOMPARE(msds_status(), empty_status());

        const auto t0 = Clock::now();
        QVERIFY(server_->start());
        report(u"restarted in %1 ms"_s.arg(elapsed_ms(t0)));
        // The new server has the rows a reconnected program would find.
        QVERIFY(server_->admin(u"INSERT INTO msds (文档名称, 链接) VALUES ('批量文档 新', '');"_s));
    }

    void the_connection_stays_gone() { check_connection_stays_gone(true); }

    void nothing_changed_outside_the_program_folder() { close_all_and_compare(); }
};

// ---- restarted during a preview ---------------------------------------------------------------
class RestartPreviewFaults : public DbFaultRun
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { set_up(false); }
    void cleanupTestCase() { tear_down(); }

    // A preview's lookup waits for the frozen server and a search waits for the connection; the
    // server is asked to shut down and thawed, then started again. The preview shows its picture or
    // none, the search its rows or none, and the connection is not opened again.
    void restart_during_a_preview()
    {
        freeze_with_a_preview_and_a_search_waiting(false);
        QVERIFY(::kill(server_->pid(), SIGTERM) == 0);
        QVERIFY(server_->thaw());
        wait_previews();
        wait_ready(msds_state);
        QVERIFY(control<QLabel>(instrument_, "标签8")->isHidden());
        QCOMPARE(picture_requests(), picture_centre().isValid() ? 1 : 0);
        check_whole_or_empty(msds_list(), msds_status(), msds_documents);
        report(
            u"shut down during a preview's lookup with a search waiting: the preview showed %1, the search "
            "%2 rows"_s.arg(picture_centre().isValid() ? u"its picture"_s : u"no picture"_s)
                .arg(msds_list()->row_count()));
        QVERIFY(server_->stop());
        QVERIFY(server_->start());
    }

    void the_connection_stays_gone() { check_connection_stays_gone(true); }

    void nothing_changed_outside_the_program_folder() { close_all_and_compare(); }
};

// ---- main -------------------------------------------------------------------------------------
namespace {
const QStringList groups{u"freeze"_s,      u"freeze_transfer"_s, u"freeze_queue"_s, u"freeze_open"_s,
                         u"kill_search"_s, u"kill_preview"_s,    u"restart"_s,      u"restart_preview"_s};

std::unique_ptr<QObject> make_group(const QString& name)
{
    if (name == u"freeze"_s)
        return std::make_unique<FreezeFaults>();
    if (name == u"freeze_transfer"_s)
        return std::make_unique<FreezeTransferFaults>();
    if (name == u"freeze_queue"_s)
        return std::make_unique<FreezeQueueFaults>();
    if (name == u"freeze_open"_s)
        return std::make_unique<FreezeOpenFaults>();
    if (name == u"kill_search"_s)
        return std::make_unique<KillSearchFaults>();
    if (name == u"kill_preview"_s)
        return std::make_unique<KillPreviewFaults>();
    if (name == u"restart"_s)
        return std::make_unique<RestartFaults>();
    if (name == u"restart_preview"_s)
        return std::make_unique<RestartPreviewFaults>();
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        // Every group in a process of its own.
        QCoreApplication app(argc, argv);
        int failed = 0;
        for (const QString& g : groups) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QString::fromLocal8Bit(argv[0]), {g});
            child.waitForFinished(-1);
            failed += child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0;
        }
        return failed;
    }
    const QString group = QString::fromLocal8Bit(argv[1]);
    if (!groups.contains(group)) {
        fprintf(stderr, "groups: %s\n", qPrintable(groups.join(u' ')));
        return 2;
    }
    FaultRoot root;
    g_root = &root;
    // The group's name is not a QTest argument.
    std::vector<char*> args{argv[0]};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    int n = int(args.size());
    QApplication app(n, args.data());
    std::unique_ptr<QObject> test = make_group(group);
    return QTest::qExec(test.get(), n, args.data());
}

#include "tst_db_faults.moc"
