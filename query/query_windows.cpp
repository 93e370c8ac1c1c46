#include "query_windows.h"

#include "imported_window.h"
#include "instrument_window.h"
#include "msds_window.h"
#include "reagent_window.h"
#include "window_registry.h"

namespace {
// Opens a query window: one instance, created (its created handler included) before it is shown.
// A second request while the first is still being created finds it busy and gets nothing. A window
// made for an owner is a window of its own (Qt::Window) that the owner keeps on top of itself.
template <typename Window> QWidget* open_query_window(QWidget*& slot, bool& opening, QWidget* owner = nullptr)
{
    if (opening)
        return slot;
    opening = true;
    QWidget* w = show_single_window(slot, [owner] {
        auto* window = new Window(owner);
        if (owner)
            window->setWindowFlag(Qt::Window);
        return window;
    });
    opening = false;
    return w;
}
} // namespace

void register_query_windows()
{
    register_window(WindowId::Instrument, [](QWidget* owner) {
        static QWidget* slot = nullptr;
        static bool opening = false;
        return open_query_window<InstrumentQueryWindow>(slot, opening, owner);
    });
    register_window(WindowId::Reagent, [](QWidget*) {
        static QWidget* slot = nullptr;
        static bool opening = false;
        return open_query_window<ReagentQueryWindow>(slot, opening);
    });
    register_window(WindowId::Imported, [](QWidget*) {
        static QWidget* slot = nullptr;
        static bool opening = false;
        return open_query_window<ImportedReagentQueryWindow>(slot, opening);
    });
    register_window(WindowId::Msds, [](QWidget*) {
        static QWidget* slot = nullptr;
        static bool opening = false;
        return open_query_window<MsdsQueryWindow>(slot, opening);
    });
}
