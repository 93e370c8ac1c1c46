// The Enter key of a keyword box: taken on key down for every press (repeats included), or on key up
// once at the end of a held key; other keys start nothing, keypad Enter is Enter too.
#include "keyword_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

class TestKeywordBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enter_key_binding_data()
    {
        QTest::addColumn<bool>("key_up");
        QTest::addColumn<int>("expected");
        QTest::newRow("key down: every press, repeats included") << false << 4;
        QTest::newRow("key up: once, at the end of a held key") << true << 1;
    }

    void enter_key_binding()
    {
        QFETCH(bool, key_up);
        QFETCH(int, expected);
        QLineEdit box;
        int searches = 0;
        bind_key(&box, key_up ? KeyEdge::Up : KeyEdge::Down,
                 [&](int code) { keyword_key(code, [&] { ++searches; }); });
        // A held Enter: X11 sends press/release pairs marked as repeats, then the final release.
        auto send = [&](QEvent::Type t, int key, bool repeat) {
            QKeyEvent e(t, key, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(&box, &e);
        };
        send(QEvent::KeyPress, Qt::Key_Return, false);
        for (int i = 0; i < 3; ++i) {
            send(QEvent::KeyRelease, Qt::Key_Return, true);
            send(QEvent::KeyPress, Qt::Key_Return, true);
        }
        send(QEvent::KeyRelease, Qt::Key_Return, false);
        // Other keys start nothing.
        send(QEvent::KeyPress, Qt::Key_A, false);
        send(QEvent::KeyRelease, Qt::Key_A, false);
        send(QEvent::KeyPress, Qt::Key_Escape, false);
        send(QEvent::KeyRelease, Qt::Key_Escape, false);
        QCOMPARE(searches, expected);
        // Keypad Enter is Enter too.
        send(QEvent::KeyPress, Qt::Key_Enter, false);
        send(QEvent::KeyRelease, Qt::Key_Enter, false);
        QCOMPARE(searches, expected + 1);
    }
};

QTEST_MAIN(TestKeywordBox)
#include "tst_keyword_box.moc"
