#pragma once
// Finding a window's controls by the object names that its form gives them: the forms are the
// windows' own, so tests reach a control as a user does, by the window that shows it.
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace testsupport {

// The child of `window` of class T named `name`. A test that names a control its window does not
// have (or of another class) stops here with the name.
template <typename T> T* control(const QObject* window, const char* name)
{
    T* found = window ? window->findChild<T*>(QString::fromUtf8(name)) : nullptr;
    if (!found)
        qFatal("no control %s of the class asked for", name);
    return found;
}

} // namespace testsupport
