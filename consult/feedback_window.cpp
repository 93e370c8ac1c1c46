/*
 * Checks the feedback form, stores it as one table row in GBK and runs the form as a modal window.
 * A submit passes the empty checks and then a strict conversion of the texts, and reaches the
 * database only when both succeed; it does not close the window. Closing emits closed(), which
 * ends the local event loop in run_feedback_window, and that function then deletes the window.
 */
#include "feedback_window.h"

#include "ui_feedback_window.h"

#include "catalogue_names.h"
#include "db.h"
#include "dialogs.h"
#include "gbk.h"
#include "skin.h"

#include <QCloseEvent>
#include <QDate>
#include <QEventLoop>

#include <optional>

namespace {
const QString kNotice = QStringLiteral("温馨提示");
} // namespace

QString with_crlf_line_breaks(const QString& text)
{
    QString t = text;
    // Pairs are reduced to LF first, so that a CR LF does not become two breaks: "a\r\nb\rc" turns
    // into "a\nb\nc" and then "a\r\nb\r\nc".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

FeedbackWindow::FeedbackWindow(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::FeedbackWindow>())
{
    ui->setupUi(this);
    setFixedSize(size());
    set_song_font(ui->透明标签1, 29);
    QFont banner = ui->透明标签1->font();
    banner.setBold(true);
    ui->透明标签1->setFont(banner);
    ui->组合框_提交类型->setCurrentIndex(0);

    connect(ui->按钮1, &QPushButton::clicked, this, [this] { on_feedback_btn_submit_click(); });
    connect(ui->按钮2, &QPushButton::clicked, this, [this] { on_feedback_btn_cancel_click(); });
}

// Defined here because the unique_ptr needs the complete Ui::FeedbackWindow, which the header only
// declares.
FeedbackWindow::~FeedbackWindow() = default;

void FeedbackWindow::on_feedback_btn_submit_click()
{
    const QString name = ui->编辑框_客户姓名->text();
    const QString title = ui->编辑框_标题->text();
    const QString content = ui->编辑框_内容->toPlainText();
    // Empty means the empty text: blanks pass.
    if (name.isEmpty()) {
        message_box(QStringLiteral("请输入您的名称"), kNotice);
        return;
    }
    if (title.isEmpty()) {
        message_box(QStringLiteral("请输入标题"), kNotice);
        return;
    }
    if (content.isEmpty()) {
        message_box(QStringLiteral("请输入要提交的内容"), kNotice);
        return;
    }
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy年M月d日"));

    // Stored texts are GBK. A character that GBK cannot hold (an emoji, say) would be stored as "?":
    // nothing is stored then, and the window names the fields that hold such characters.
    struct Field
    {
        QString label;
        std::optional<QByteArray> gbk;
    };
    // The order matters: the insert below picks the texts by index, 0 to 3.
    Field fields[] = {
        {QStringLiteral("客户姓名"), unicode_to_gbk_strict(name)},
        {QStringLiteral("类型"), unicode_to_gbk_strict(ui->组合框_提交类型->currentText())},
        {QStringLiteral("标题"), unicode_to_gbk_strict(title)},
        {QStringLiteral("内容"), unicode_to_gbk_strict(with_crlf_line_breaks(content))},
    };
    QStringList refused;
    // All fields are tested before the message, so that one box names every refused field, such as
    // “标题”、“内容”.
    for (const Field& f : fields) {
        if (!f.gbk)
            refused << QStringLiteral("“%1”").arg(f.label);
    }
    if (!refused.isEmpty()) {
        message_box(refused.join(u'、') +
                        QStringLiteral("中含有无法保存的字符（如表情符号），请修改后再提交！"),
                    kNotice);
        return;
    }

    const FeedbackTable& bug = catalogue_names().bug;
    if (db_add_record(bug.table, {{bug.customer, *fields[0].gbk},
                                  {bug.kind, *fields[1].gbk},
                                  {bug.title, *fields[2].gbk},
                                  {bug.content, *fields[3].gbk},
                                  {bug.date, unicode_to_gbk(date)}}))
        message_box(QStringLiteral("感谢您的宝贵意见！我们会努力越做越好！"), kNotice);
    // A row that could not be added shows nothing; the fields stay for another try.
}

void FeedbackWindow::on_feedback_btn_cancel_click()
{
    close();
}

void FeedbackWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    Q_EMIT closed();
}

void run_feedback_window(QPointer<FeedbackWindow>* open)
{
    auto* window = new FeedbackWindow;
    if (open)
        *open = window;
    window->setWindowModality(Qt::ApplicationModal);
    QPointer<FeedbackWindow> guard(window);
    QEventLoop loop;
    // Queued, so that quit runs from the loop after closeEvent has returned; the window is then
    // not deleted inside its own close handler.
    QObject::connect(window, &FeedbackWindow::closed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    window->show();
    window->raise();
    window->activateWindow();
    loop.exec();
    // Deleting the window also clears the caller's pointer, so the next opening makes a new one.
    // If it is already gone, guard is null and nothing happens.
    delete guard.data();
}
