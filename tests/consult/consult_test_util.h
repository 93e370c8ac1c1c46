#pragma once
// Helpers of the consulting-window tests: the message boxes asked for, the test HTTP server's QQ
// status service of this process's own session, and the controls of the consulting and feedback
// windows. (The recording browser program and link handler are in tests/support.)
#include "dialogs.h"
#include "list_view.h"
#include "test_support.h"
#include "web_request.h"
#include "window_controls.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

namespace consulttest {

// The message boxes asked for since the last call, as "text|title|icon|buttons".
inline QStringList boxes()
{
    QStringList out;
    for (const DialogCall& c : dialogs_calls())
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(c.text, c.title,
                        c.icon == DialogIcon::None ? QStringLiteral("no icon") : QStringLiteral("icon"),
                        c.buttons == DialogButtons::Ok ? QStringLiteral("ok") : QStringLiteral("ok-cancel"));
    dialogs_clear_calls();
    return out;
}

// The QQ online-status service of the test HTTP server, in a session of this process.
class QqStatusService
{
public:
    explicit QqStatusService(const QByteArray& name)
        : base_("http://127.0.0.1:" + QByteArray::number(testsupport::http_port()) + "/qq/" + name + "-" +
                QByteArray::number(QCoreApplication::applicationPid()))
    {
    }
    // The value of the setting qq_status_base_url.
    QByteArray base() const { return base_; }
    // Forgets earlier answers and the record, then sets the answer for each number.
    bool answer(const QList<std::pair<QByteArray, QByteArray>>& number_action) const
    {
        QByteArray url = base_ + "/set?clear=1";
        for (const auto& [number, action] : number_action)
            url += "&n=" + number.toPercentEncoding() + "&a=" + action.toPercentEncoding();
        return web_request(url) == "ok";
    }
    // The queries of the probes since the last answer(), in arrival order.
    QList<QByteArray> probes() const { return lines_of(web_request(base_ + "/log")); }
    // The same record, read without web_request: it can be read while a probe of this thread waits
    // (web_request refuses a call from inside its own wait).
    QList<QByteArray> probes_meanwhile() const
    {
        return lines_of(testsupport::http_test_server_get(base_.mid(base_.indexOf("/qq/")) + "/log"));
    }

private:
    static QList<QByteArray> lines_of(const QByteArray& log)
    {
        QList<QByteArray> lines = log.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QByteArray base_;
};

// The controls of a consulting window 在线质询 and its row menu, found by their object names.
class InquiryControls : testsupport::WindowControls
{
public:
    explicit InquiryControls(const QObject* window) : WindowControls(window) {}
    QGroupBox* const 分组框1 = named<QGroupBox>(u"分组框1");
    QGroupBox* const 分组框2 = named<QGroupBox>(u"分组框2");
    QGroupBox* const 分组框3 = named<QGroupBox>(u"分组框3");
    ListView* const 超级列表框1 = named<ListView>(u"超级列表框1");
    QLabel* const 图片框1 = named<QLabel>(u"图片框1");
    QLabel* const 图片框2 = named<QLabel>(u"图片框2");
    QLabel* const 透明标签1 = named<QLabel>(u"透明标签1");
    QLabel* const 透明标签2 = named<QLabel>(u"透明标签2");
    QLabel* const 透明标签3 = named<QLabel>(u"透明标签3");
    QLabel* const 透明标签4 = named<QLabel>(u"透明标签4");
    QComboBox* const 组合框1 = named<QComboBox>(u"组合框1");
    QPushButton* const 按钮1 = named<QPushButton>(u"按钮1");
    QPushButton* const 按钮2 = named<QPushButton>(u"按钮2");
    QMenu* const 在线咨询 = named<QMenu>(u"在线咨询");
    QAction* const 我要咨询 = named<QAction>(u"我要咨询");
    QAction* const 客服信息 = named<QAction>(u"客服信息");
    QAction* const 举报投诉 = named<QAction>(u"举报投诉");
};

// The controls of a feedback window 建议与BUG提交, found by their object names.
class FeedbackControls : testsupport::WindowControls
{
public:
    explicit FeedbackControls(const QObject* window) : WindowControls(window) {}
    QFrame* const 外形框1 = named<QFrame>(u"外形框1");
    QLabel* const 透明标签1 = named<QLabel>(u"透明标签1");
    QGroupBox* const 分组框1 = named<QGroupBox>(u"分组框1");
    QLabel* const 标签1 = named<QLabel>(u"标签1");
    QLabel* const 标签2 = named<QLabel>(u"标签2");
    QLabel* const 标签3 = named<QLabel>(u"标签3");
    QLabel* const 标签4 = named<QLabel>(u"标签4");
    QLineEdit* const 编辑框_客户姓名 = named<QLineEdit>(u"编辑框_客户姓名");
    QComboBox* const 组合框_提交类型 = named<QComboBox>(u"组合框_提交类型");
    QLineEdit* const 编辑框_标题 = named<QLineEdit>(u"编辑框_标题");
    QPlainTextEdit* const 编辑框_内容 = named<QPlainTextEdit>(u"编辑框_内容");
    QPushButton* const 按钮1 = named<QPushButton>(u"按钮1");
    QPushButton* const 按钮2 = named<QPushButton>(u"按钮2");
};

} // namespace consulttest
