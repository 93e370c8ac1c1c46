#include "query_windows.h"

#include "msds_window.h"
#include "window_registry.h"

namespace {
// Opens a query window: one instance, created (its created handler included) before it is shown.
// A second request while the first is still being created finds it busy and gets nothing.
template <typename Window> QWidget* open_query_window(QWidget*& slot, bool& opening)
{
    if (opening)
        return slot;
    opening = true;
    QWidget* w = show_single_window(slot, [] { return new Window(nullptr); });
    opening = false;
    return w;
}
} // namespace

void register_query_windows()
{
    register_window(WindowId::Msds, [](QWidget*) {
        static QWidget* slot = nullptr;
        static bool opening = false;
        return open_query_window<MsdsQueryWindow>(slot, opening);
    });
}
