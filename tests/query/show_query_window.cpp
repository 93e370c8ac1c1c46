// Shows a query window against a catalogue for screenshots under Xvfb (scripts/demo/screenshots):
//
//   show_query_window WINDOW SCENE SECONDS HOST PORT USER PASSWORD DATABASE
//
// WINDOW is instrument, reagent, imported or msds. Each window runs its search: the instrument
// window the manufacturers for "上海" with the custom condition 产品价格 < 10000, the reagent window
// the names for "乙", the imported-reagent window the English names for "an", the MSDS window the
// document names for "MSDS". SCENE "search" shows the list, "preview" then previews the first row,
// "service-menu" turns the customer-service mode on first and then opens the row menu over the
// first row. Prints the window's frame (with the menu) as "WINDOW_SCENE x y w h", then "ready",
// and stays up for SECONDS.
#include "db.h"
#include "imported_window.h"
#include "instrument_window.h"
#include "list_view.h"
#include "msds_window.h"
#include "program.h"
#include "query_frame.h"
#include "query_test_seam.h"
#include "query_windows.h"
#include "reagent_window.h"
#include "screenshot_frames.h"
#include "service_mode.h"
#include "window_registry.h"
#include "window_thread.h"

#include "ui_imported_window.h"
#include "ui_instrument_window.h"
#include "ui_msds_window.h"
#include "ui_reagent_window.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace {
// A query window opened through the registry, with what the scenes do in it.
struct Shown
{
    QWidget* window = nullptr;
    ListView* list = nullptr;
    QMenu* row_menu = nullptr;
    const QueryWindowState* state = nullptr;
    std::function<void()> search;  // types the keyword and presses the search button
    std::function<void()> preview; // previews the current row; empty where the window has none
};

Shown open_instrument()
{
    auto* w = qobject_cast<InstrumentQueryWindow*>(open_window(WindowId::Instrument));
    if (!w)
        return {};
    Ui::InstrumentQueryWindow* ui = w->form();
    return {w,
            ui->超级列表框1,
            w->row_menu(),
            &instrument_state,
            [w, ui] {
                ui->组合框_仪器查找->setCurrentText(QStringLiteral("按产家名称查找"));
                ui->编辑框_仪器关键词输入框->setText(QStringLiteral("上海"));
                ui->组合框_andor->setCurrentText(QStringLiteral("并且"));
                ui->组合框_条件名->setCurrentText(QStringLiteral("产品价格"));
                w->refresh_condition_operators();
                ui->组合框_条件计算符->setCurrentText(QStringLiteral("<"));
                ui->编辑框_条件内容->setText(QStringLiteral("10000"));
                w->on_instrument_btn_add_cond_click(); // adds the condition and searches
            },
            [w] { w->on_instrument_menu_preview_select(); }};
}

Shown open_reagent()
{
    auto* w = qobject_cast<ReagentQueryWindow*>(open_window(WindowId::Reagent));
    if (!w)
        return {};
    return {w,
            w->form()->超级列表框_试剂显示,
            w->row_menu(),
            &reagent_state,
            [w] {
                w->form()->编辑框_产品名称->setText(QStringLiteral("乙"));
                w->on_reagent_btn_name_search_click();
            },
            [w] { w->on_reagent_menu_preview_select(); }};
}

Shown open_imported()
{
    auto* w = qobject_cast<ImportedReagentQueryWindow*>(open_window(WindowId::Imported));
    if (!w)
        return {};
    return {w,
            w->form()->超级列表框_进口试剂显示,
            w->row_menu(),
            &imported_state,
            [w] {
                w->form()->编辑框_英文名称->setText(QStringLiteral("an"));
                w->on_imported_btn_en_name_search_click();
            },
            [w] { w->on_imported_menu_preview_select(); }};
}

Shown open_msds()
{
    auto* w = qobject_cast<MsdsQueryWindow*>(open_window(WindowId::Msds));
    if (!w)
        return {};
    return {w,
            w->form()->超级列表框_MSDS显示,
            w->row_menu(),
            &msds_state,
            [w] {
                w->form()->编辑框_文档名称->setText(QStringLiteral("MSDS"));
                w->on_msds_btn_name_search_click();
            },
            {}};
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 9) {
        QTextStream(stderr) << "usage: show_query_window instrument|reagent|imported|msds "
                               "search|preview|service-menu SECONDS HOST PORT USER PASSWORD DATABASE\n";
        return 2;
    }
    const QString which = QString::fromLocal8Bit(argv[1]);
    const QString scene = QString::fromLocal8Bit(argv[2]);
    const int seconds = QString::fromLocal8Bit(argv[3]).toInt();

    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("system/config"));
    set_program_folder(folder.path());

    if (!db_open(argv[4], argv[6], argv[7], argv[8], QString::fromLocal8Bit(argv[5]).toInt())) {
        QTextStream(stderr) << "no database connection\n";
        return 1;
    }
    if (scene == u"service-menu")
        set_service_mode(1);
    register_query_windows();
    const Shown shown = which == u"instrument" ? open_instrument()
                        : which == u"reagent"  ? open_reagent()
                        : which == u"imported" ? open_imported()
                        : which == u"msds"     ? open_msds()
                                               : Shown{};
    if (!shown.window) {
        QTextStream(stderr) << "no such window: " << which << '\n';
        return 2;
    }
    shown.window->move(40, 40);
    const QByteArray name = (which + u'_' + QString(scene).replace(u'-', u'_')).toLatin1();

    QTimer::singleShot(500, [&] {
        shown.search();
        wait_processing_events([&] { return shown.state->ready.load() == 1; });
        const bool have_row = shown.list->row_count() > 0;
        if (have_row)
            shown.list->set_current_row(0);
        if (scene == u"preview" && have_row && shown.preview) {
            shown.preview();
            wait_processing_events([] {
                return query_test_hooks::previews_finished.load() ==
                       query_test_hooks::previews_started.load();
            });
        }
        const QWidget* popup = nullptr;
        if (scene == u"service-menu" && have_row) {
            const QRect row = shown.list->visualRect(shown.list->model()->index(0, 2));
            shown.row_menu->popup(shown.list->viewport()->mapToGlobal(row.center()));
            popup = shown.row_menu;
        }
        QTimer::singleShot(300, [&, popup] {
            testsupport::print_frame(name.constData(), shown.window, popup);
            testsupport::print_ready();
        });
    });
    testsupport::end_after(seconds);
    return app.exec();
}
