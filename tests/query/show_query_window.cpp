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
#include "list_view.h"
#include "program.h"
#include "query_frame.h"
#include "query_test_seam.h"
#include "query_windows.h"
#include "screenshot_frames.h"
#include "service_mode.h"
#include "test_support.h"
#include "window_controls.h"
#include "window_registry.h"
#include "window_thread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace {
using testsupport::control;

// A query window opened through the registry, with what the scenes do in it.
struct Shown
{
    QWidget* window = nullptr;
    QueryFrame* frame = nullptr;
    const QueryWindowState* state = nullptr;
    std::function<void()> search; // types the keyword and presses the search button
};

// Opens the window and finds its frame; `search` runs its search.
Shown open_shown(WindowId id, const QueryWindowState& state,
                 std::function<void(QWidget*, QueryFrame*)> search)
{
    QWidget* w = open_window(id);
    auto* frame = w ? w->findChild<QueryFrame*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!frame)
        return {};
    return {w, frame, &state, [w, frame, search] { search(w, frame); }};
}

// Types `keyword` into the keyword box `box` and presses that box's search button.
std::function<void(QWidget*, QueryFrame*)> keyword_search(int box, const QString& keyword)
{
    return [box, keyword](QWidget*, QueryFrame* frame) {
        const KeywordBox& k = frame->keyword_boxes().at(size_t(box));
        k.box->setText(keyword);
        k.button->click();
    };
}

// The manufacturers for "上海" with the custom condition 产品价格 < 10000: adding the condition
// searches.
void instrument_search(QWidget* w, QueryFrame*)
{
    control<QComboBox>(w, "组合框_仪器查找")->setCurrentText(QStringLiteral("按产家名称查找"));
    control<QLineEdit>(w, "编辑框_仪器关键词输入框")->setText(QStringLiteral("上海"));
    control<QComboBox>(w, "组合框_andor")->setCurrentText(QStringLiteral("并且"));
    auto* field = control<QComboBox>(w, "组合框_条件名");
    field->setCurrentText(QStringLiteral("产品价格"));
    Q_EMIT field->activated(field->currentIndex()); // fills in its operators
    control<QComboBox>(w, "组合框_条件计算符")->setCurrentText(QStringLiteral("<"));
    control<QLineEdit>(w, "编辑框_条件内容")->setText(QStringLiteral("10000"));
    control<QAbstractButton>(w, "按钮_添加条件")->click();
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
    testsupport::make_folders(folder.filePath(QStringLiteral("system/config")));
    set_program_folder(folder.path());

    if (!db_open(argv[4], argv[6], argv[7], argv[8], QString::fromLocal8Bit(argv[5]).toInt())) {
        QTextStream(stderr) << "no database connection\n";
        return 1;
    }
    if (scene == u"service-menu")
        set_service_mode(1);
    register_query_windows();
    const Shown shown =
        which == u"instrument" ? open_shown(WindowId::Instrument, instrument_state, instrument_search)
        : which == u"reagent"
            ? open_shown(WindowId::Reagent, reagent_state, keyword_search(0, QStringLiteral("乙")))
        : which == u"imported"
            ? open_shown(WindowId::Imported, imported_state, keyword_search(1, QStringLiteral("an")))
        : which == u"msds" ? open_shown(WindowId::Msds, msds_state, keyword_search(0, QStringLiteral("MSDS")))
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
        ListView* list = shown.frame->controls().result_list;
        const bool have_row = list->row_count() > 0;
        if (have_row)
            list->set_current_row(0);
        const RowMenu& menu = shown.frame->row_menu();
        if (scene == u"preview" && have_row && menu.preview) {
            menu.preview->trigger();
            wait_processing_events([] {
                return query_test_hooks::previews_finished.load() ==
                       query_test_hooks::previews_started.load();
            });
        }
        const QWidget* popup = nullptr;
        if (scene == u"service-menu" && have_row) {
            const QRect row = list->visualRect(list->model()->index(0, 2));
            menu.menu->popup(list->viewport()->mapToGlobal(row.center()));
            popup = menu.menu;
        }
        QTimer::singleShot(300, [&, popup] {
            testsupport::print_frame(name.constData(), shown.window, popup);
            testsupport::print_ready();
        });
    });
    testsupport::end_after(seconds);
    return app.exec();
}
