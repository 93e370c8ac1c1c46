#pragma once
// Finding the program's top-level windows of one class, as a user sees them.
#include <QApplication>
#include <QWidget>

namespace testsupport {

// The first visible top-level window of class W, or null.
template <typename W> W* visible_window()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<W*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

// How many top-level windows of class W exist, shown or not.
template <typename W> int count_windows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<W*>(w) != nullptr;
    return n;
}

} // namespace testsupport
