// Shows one of the consulting windows for screenshots under Xvfb (scripts/demo/screenshots):
//
//   show_consult_windows WINDOW SECONDS HOST PORT USER PASSWORD DATABASE WEB-BASE
//
// WEB-BASE is the demo web server ("http://127.0.0.1:18080"): its QQ online-status service and its
// web chat page. WINDOW is
//   inquiry   在线质询 opened as the main window opens it, its agent list built from the catalogue's
//             table kefu and the status service, the second agent chosen;
//   wait      the wait window 更新客服列表;
//   feedback  建议与BUG提交 with a suggestion typed in;
//   chat      在线客服 once the chat page has loaded.
// Prints the window's frame as "inquiry_window", "consult_wait_window", "feedback_window" or
// "chat_window" with "x y w h", then "ready", and stays up for SECONDS.
#include "agent_list_wait_window.h"
#include "chat_window.h"
#include "consult_windows.h"
#include "db.h"
#include "feedback_window.h"
#include "gbk.h"
#include "inquiry_window.h"
#include "list_view.h"
#include "program.h"
#include "screenshot_frames.h"
#include "skin.h"
#include "test_support.h"
#include "window_controls.h"
#include "window_registry.h"
#include "window_thread.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;
using testsupport::control;

int main(int argc, char** argv)
{
    // As the program does: the embedded browser's sandbox off only as root; the browser engine and
    // what it needs come with the chat window.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    if (argc < 9) {
        QTextStream(stderr)
            << "usage: show_consult_windows inquiry|wait|feedback|chat SECONDS HOST PORT USER "
               "PASSWORD DATABASE WEB-BASE\n";
        return 2;
    }
    const QString which = QString::fromLocal8Bit(argv[1]);
    const int seconds = QString::fromLocal8Bit(argv[2]).toInt();
    const QByteArray web = argv[8];

    QTemporaryDir folder;
    QByteArray ini = "[service]\r\nmaker_site_url=" + web + "/\r\nqq_status_base_url=" + web +
                     "/qq\r\nchat_service_base_url=" + web + "\r\nchat_company_id=8001\r\nchat_jid=demo\r\n";
    ini += unicode_to_gbk(QStringLiteral("partner_site_1_caption=砚衡集团官网\r\n"
                                         "partner_site_2_caption=实验仪器网\r\n"
                                         "partner_site_2_url=http://instruments.example/\r\n"));
    testsupport::write_file_with_mode(folder.filePath(QStringLiteral("system/config/service.ini")), ini);
    set_program_folder(folder.path());
    SkinH_Attach();
    register_consult_windows();

    QWidget* shown = nullptr;
    std::unique_ptr<QWidget> own;
    const char* name = "";
    if (which == u"inquiry") {
        name = "inquiry_window";
        if (!db_open(argv[3], argv[5], argv[6], argv[7], QString::fromLocal8Bit(argv[4]).toInt())) {
            QTextStream(stderr) << "no database connection\n";
            return 1;
        }
        open_window(WindowId::ConsultWait);
        auto* inquiry = qobject_cast<InquiryWindow*>(open_window(WindowId::Consult)); // the list is built
        ListView* agents = inquiry ? control<ListView>(inquiry, u"超级列表框1"_s) : nullptr;
        if (agents && agents->row_count() > 1)
            agents->set_current_row(1);
        shown = inquiry;
    } else if (which == u"wait") {
        name = "consult_wait_window";
        own = std::make_unique<AgentListWaitWindow>();
        shown = own.get();
    } else if (which == u"feedback") {
        name = "feedback_window";
        auto feedback = std::make_unique<FeedbackWindow>();
        control<QLineEdit>(feedback.get(), u"编辑框_客户姓名"_s)->setText(QStringLiteral("张三"));
        control<QLineEdit>(feedback.get(), u"编辑框_标题"_s)->setText(QStringLiteral("查询结果的排序"));
        control<QPlainTextEdit>(feedback.get(), u"编辑框_内容"_s)
            ->setPlainText(QStringLiteral("希望试剂列表能按价格排序。\n谢谢！"));
        shown = feedback.get();
        own = std::move(feedback);
    } else if (which == u"chat") {
        name = "chat_window";
        shown = open_window(WindowId::WebChat);
    }
    if (!shown) {
        QTextStream(stderr) << "no window: " << which << '\n';
        return 1;
    }
    shown->move(40, 40);
    shown->show();

    // The chat window's caption tells when its page has loaded.
    auto* chat = qobject_cast<ChatWindow*>(shown);
    QTimer::singleShot(500, [&] {
        wait_processing_events([&] { return !chat || chat->windowTitle() == u"在线沟通，无限可能！"_s; });
        QTimer::singleShot(500, [&] {
            testsupport::print_frame(name, shown);
            testsupport::print_ready();
        });
    });
    testsupport::end_after(seconds);
    return app.exec();
}
