// Shows the instrument window against a catalogue for screenshots under Xvfb: searches the
// manufacturers for "上海" with the custom condition 产品价格 < 10000 and, with "preview", previews
// the first row. Prints the window's frame as "instrument x y w h" once it is done and stays up for
// the given number of seconds.
//
//   show_instrument_window search|preview SECONDS HOST PORT USER PASSWORD DATABASE
#include "db.h"
#include "dialogs.h"
#include "gbk.h"
#include "instrument_window.h"
#include "program.h"
#include "query_windows.h"
#include "window_registry.h"
#include "window_thread.h"

#include "ui_instrument_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 8) {
        QTextStream(stderr) << "usage: show_instrument_window search|preview SECONDS HOST PORT USER PASSWORD "
                               "DATABASE\n";
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const int seconds = QString::fromLocal8Bit(argv[2]).toInt();

    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("system/config"));
    set_program_folder(folder.path());

    if (!db_open(argv[3], argv[5], argv[6], argv[7], QString::fromLocal8Bit(argv[4]).toInt())) {
        QTextStream(stderr) << "no database connection\n";
        return 1;
    }
    register_query_windows();
    auto* w = qobject_cast<InstrumentQueryWindow*>(open_window(WindowId::Instrument));
    if (!w)
        return 1;
    w->move(40, 40);

    QTimer::singleShot(500, [&] {
        Ui::InstrumentQueryWindow* ui = w->form();
        ui->组合框_仪器查找->setCurrentText(QStringLiteral("按产家名称查找"));
        ui->编辑框_仪器关键词输入框->setText(QStringLiteral("上海"));
        ui->组合框_andor->setCurrentText(QStringLiteral("并且"));
        ui->组合框_条件名->setCurrentText(QStringLiteral("产品价格"));
        w->refresh_condition_operators();
        ui->组合框_条件计算符->setCurrentText(QStringLiteral("<"));
        ui->编辑框_条件内容->setText(QStringLiteral("10000"));
        w->on_instrument_btn_add_cond_click(); // adds the condition and searches
        wait_processing_events([] { return instrument_ready.load() == 1; });
        if (mode == QStringLiteral("preview") && ui->超级列表框1->row_count() > 0) {
            ui->超级列表框1->set_current_row(0);
            w->on_instrument_menu_preview_select();
            wait_processing_events([] {
                return instrument_test_hooks::previews_finished.load() ==
                       instrument_test_hooks::previews_started.load();
            });
        }
        const QRect r = w->frameGeometry();
        QTextStream(stdout) << "instrument " << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height()
                            << Qt::endl;
    });
    QTimer::singleShot(seconds * 1000, &app, [] { ::_exit(0); });
    return app.exec();
}
