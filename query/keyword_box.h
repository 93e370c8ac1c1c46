#pragma once
// The keyword boxes of the query windows: the placeholder that a box shows while it is empty and
// unfocused, and the Enter key, which runs the box's search button.
#include "event_binding.h"

#include <QString>

#include <functional>

class QAbstractButton;
class QLineEdit;

// A keyword box with its placeholder, its search button and the button's click handler, which
// Enter in the box runs as well.
struct KeywordBox
{
    QLineEdit* box = nullptr;
    QAbstractButton* button = nullptr;
    QString placeholder;
    std::function<void()> search_click;
};

// Got focus: a box that shows its placeholder exactly (byte for byte) is emptied.
void keyword_focus(QLineEdit* box, const QString& placeholder);
// Lost focus: an empty box shows its placeholder again. Nothing is trimmed.
void keyword_blur(QLineEdit* box, const QString& placeholder);
// A key in the box: Enter (code 13) runs `search_click`, every other key nothing.
void keyword_key(int key_code, const std::function<void()>& search_click);

// Binds the placeholder rules to the box's focus and the Enter rule to its keys (taken on key down
// or on key up). The search button's click is the caller's to bind.
void bind_keyword_box(const KeywordBox& box, KeyEdge enter);
