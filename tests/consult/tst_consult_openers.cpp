// The main window's items and buttons with the real consulting windows behind them: which windows
// each one shows, in which order, and that the feedback window is modal.
#include "agent_list_wait_window.h"
#include "chat_window.h"
#include "consult_windows.h"
#include "dialogs.h"
#include "feedback_window.h"
#include "inquiry_window.h"
#include "main_window.h"
#include "online.h"
#include "program.h"
#include "test_support.h"
#include "window_controls.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Records the consulting windows in the order in which they are shown.
class ShowRecorder : public QObject
{
public:
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (qobject_cast<AgentListWaitWindow*>(watched))
                shown << u"更新客服列表"_s;
            else if (qobject_cast<InquiryWindow*>(watched))
                shown << u"在线质询"_s;
            else if (qobject_cast<ChatWindow*>(watched))
                shown << u"在线客服"_s;
            else if (auto* feedback = qobject_cast<FeedbackWindow*>(watched))
                shown << (feedback->windowModality() == Qt::ApplicationModal ? u"建议与BUG提交 (modal)"_s
                                                                             : u"建议与BUG提交"_s);
        }
        return QObject::eventFilter(watched, event);
    }
};

void close_consult_windows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<InquiryWindow*>(w) || qobject_cast<AgentListWaitWindow*>(w) ||
            qobject_cast<ChatWindow*>(w))
            windows << w;
    }
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
}
} // namespace

class TestConsultOpeners : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::ProgramFolder> folder_;
    std::unique_ptr<MainWindow> main_;
    ShowRecorder recorder_;

private Q_SLOTS:
    void initTestCase()
    {
        // No database and no status service: the agent list stays empty and asks nobody.
        folder_ = std::make_unique<testsupport::ProgramFolder>();
        folder_->install();
        register_consult_windows();
        set_online_test([] { return true; });
        set_end_program_hook([] {});
        dialogs_script([](const DialogCall&) { return DialogAnswer{}; });
        qApp->installEventFilter(&recorder_);
        main_ = std::make_unique<MainWindow>();
        main_->show();
    }

    void cleanupTestCase()
    {
        qApp->removeEventFilter(&recorder_);
        reset_program_ending();
        main_.reset();
        dialogs_unscript();
    }

    void init() { recorder_.shown.clear(); }
    void cleanup() { close_consult_windows(); }

    void items_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("shown");
        const QStringList consult{u"更新客服列表"_s, u"在线质询"_s};
        QTest::newRow("toolbar 在线咨询") << u"toolbar"_s << consult;
        QTest::newRow("tray &在线咨询") << u"tray"_s << consult;
        QTest::newRow("title-bar &在线咨询") << u"title consult"_s << QStringList{u"在线客服"_s};
        QTest::newRow("title-bar 即时沟通") << u"title chat"_s << QStringList{u"在线客服"_s};
        QTest::newRow("title-bar 提交意见") << u"title feedback"_s << QStringList{u"建议与BUG提交 (modal)"_s};
    }

    void items()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, shown);
        if (item == u"title feedback") {
            // The item's handler returns only when the modal window has closed.
            QTimer::singleShot(0, this, [] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* fb = qobject_cast<FeedbackWindow*>(w); fb && fb->isVisible())
                        QTest::mouseClick(testsupport::control<QPushButton>(fb, u"按钮2"_s), Qt::LeftButton);
                }
            });
        }
        const QString action = item == u"toolbar"         ? u"工具条按钮_在线咨询"_s
                               : item == u"tray"          ? u"托盘_在线咨询"_s
                               : item == u"title consult" ? u"在线咨询"_s
                               : item == u"title chat"    ? u"即时沟通"_s
                                                          : u"提交意见"_s;
        testsupport::control<QAction>(main_.get(), action)->trigger();
        QCOMPARE(recorder_.shown, shown);
        if (shown.contains(u"在线质询"_s)) {
            // The wait window is gone once the (empty) list is built; the consulting window stays.
            bool wait_left = false, inquiry_left = false;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                wait_left |= qobject_cast<AgentListWaitWindow*>(w) != nullptr;
                inquiry_left |= qobject_cast<InquiryWindow*>(w) != nullptr && w->isVisible();
            }
            QVERIFY(!wait_left);
            QVERIFY(inquiry_left);
        }
        QCOMPARE(dialogs_calls().size(), size_t(0));
    }
};

QTEST_MAIN(TestConsultOpeners)
#include "tst_consult_openers.moc"
