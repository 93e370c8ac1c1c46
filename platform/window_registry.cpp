#include "window_registry.h"

#include <QPointer>
#include <QWidget>

#include <map>

namespace {
std::map<WindowId, WindowOpener>& openers()
{
    static std::map<WindowId, WindowOpener> m;
    return m;
}
} // namespace

void register_window(WindowId id, WindowOpener opener)
{
    openers()[id] = std::move(opener);
}

QWidget* open_window(WindowId id, QWidget* owner)
{
    auto it = openers().find(id);
    if (it == openers().end() || !it->second)
        return nullptr;
    return it->second(owner);
}

QWidget* show_single_window(QWidget*& slot, const std::function<QWidget*()>& make)
{
    if (!slot) {
        slot = make();
        if (!slot)
            return nullptr;
        slot->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(slot, &QObject::destroyed, slot, [&slot] { slot = nullptr; });
        slot->show();
    } else {
        if (slot->isMinimized())
            slot->showNormal();
        slot->show();
    }
    slot->raise();
    slot->activateWindow();
    return slot;
}
