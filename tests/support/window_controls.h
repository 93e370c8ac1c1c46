#pragma once
// A window's controls by the names its form gives them (their object names), for the tests and the
// screenshot helpers: the windows keep their forms to themselves, so tests reach a control as a user
// does, by the window that shows it.
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace testsupport {

// The control of class T named `name` inside `window`. One that the window does not have (or of
// another class) ends the program with its name, so that a test never goes on with a control it did
// not find.
template <typename T> T* control(const QObject* window, const QString& name)
{
    T* found = window ? window->findChild<T*>(name) : nullptr;
    if (!found)
        qFatal("no %s named \"%s\"", T::staticMetaObject.className(), qUtf8Printable(name));
    return found;
}

// The same by a UTF-8 name.
template <typename T> T* control(const QObject* window, const char* name)
{
    return control<T>(window, QString::fromUtf8(name));
}

// The base of a test's set of one window's controls: each member found by its name, as
//     QLabel* const 标签1 = named<QLabel>(u"标签1");
class WindowControls
{
protected:
    explicit WindowControls(const QObject* window) : window_(window) {}
    template <typename T> T* named(const char16_t* name) const
    {
        return control<T>(window_, QString::fromUtf16(name));
    }

private:
    const QObject* window_;
};

} // namespace testsupport
