// Renders the consulting window with a few agents, its wait window and the feedback window into
// PNG files of the given folder, for the screenshots in docs/screenshots (offscreen or under Xvfb).
//   show_consult_windows OUT-DIR
#include "agent_list_wait_window.h"
#include "feedback_window.h"
#include "gbk.h"
#include "inquiry_window.h"
#include "list_view.h"
#include "program.h"
#include "skin.h"

#include "ui_feedback_window.h"
#include "ui_inquiry_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("system/config"));
    QFile service(folder.filePath(QStringLiteral("system/config/service.ini")));
    if (service.open(QIODevice::WriteOnly)) {
        QByteArray ini = "[service]\r\nmaker_site_url=http://www.yanheng.example/\r\n";
        ini += unicode_to_gbk(QStringLiteral("partner_site_1_caption=砚衡集团官网\r\n"
                                             "partner_site_2_caption=实验仪器网\r\n"
                                             "partner_site_2_url=http://instruments.example/\r\n"));
        service.write(ini);
    }
    service.close();
    set_program_folder(folder.path());
    SkinH_Attach();

    AgentListWaitWindow wait;
    InquiryWindow inquiry;
    ListView* list = inquiry.form()->超级列表框1;
    const struct
    {
        const char16_t* name;
        bool online;
    } agents[] = {{u"客服小李", false}, {u"客服小王", true}, {u"客服小赵", false}, {u"技术支持", true}};
    for (const auto& a : agents) {
        const QString caption =
            QString::fromUtf16(a.name) + (a.online ? QStringLiteral("(在线)") : QStringLiteral("(离线)"));
        list->insert_row(list->row_count(), unicode_to_gbk(caption), a.online ? 0 : 1);
    }
    list->show_pending_rows();
    list->set_current_row(1);

    FeedbackWindow feedback;
    feedback.form()->编辑框_客户姓名->setText(QStringLiteral("张三"));
    feedback.form()->编辑框_标题->setText(QStringLiteral("查询结果的排序"));
    feedback.form()->编辑框_内容->setPlainText(QStringLiteral("希望试剂列表能按价格排序。\n谢谢！"));

    for (const auto& [name, w] : {std::pair{"consult_wait_window", static_cast<QWidget*>(&wait)},
                                  std::pair{"inquiry_window", static_cast<QWidget*>(&inquiry)},
                                  std::pair{"feedback_window", static_cast<QWidget*>(&feedback)}}) {
        w->show();
        QApplication::processEvents();
        w->grab().save(out + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
    }
    return 0;
}
