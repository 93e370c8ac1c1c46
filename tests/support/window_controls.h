#pragma once
// A window's controls by the names its form gives them (their object names), for the tests and the
// screenshot helpers: the windows keep their forms to themselves.
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace testsupport {

// The control of class T named `name` inside `window`. One that the window does not have ends the
// program with its name, so that a test never goes on with a control it did not find.
template <typename T> T* control(const QObject* window, const QString& name)
{
    T* found = window ? window->findChild<T*>(name) : nullptr;
    if (!found)
        qFatal("no %s named \"%s\"", T::staticMetaObject.className(), qUtf8Printable(name));
    return found;
}

} // namespace testsupport
