#pragma once
// Handlers for the widget events that Qt gives no signal for: the left mouse button pressed, the
// focus got and lost, a key going down or coming up. Each binding lives as long as its widget.
#include <functional>

class QWidget;

// Whether a key binding takes a key as it goes down or as it comes up.
enum class KeyEdge { Down, Up };

// Calls `handler` when the left mouse button is pressed on `widget`.
void bind_mouse_down(QWidget* widget, std::function<void()> handler);

// Got and lost focus; the moment a pop-up menu holds the keyboard does not count.
void bind_focus(QWidget* widget, std::function<void()> got, std::function<void()> lost);

// Calls `handler` with the key code (13 for Return and keypad Enter) on key down or key up. A key-up
// counts only for a key that went down in the widget, and once at the end of a held key (its
// auto-repeated key-ups are ignored). The key still reaches the widget.
void bind_key(QWidget* widget, KeyEdge when, std::function<void(int key_code)> handler);
