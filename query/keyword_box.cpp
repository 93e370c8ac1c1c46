#include "keyword_box.h"

#include <QLineEdit>

void keyword_focus(QLineEdit* box, const QString& placeholder)
{
    if (box && box->text() == placeholder)
        box->setText(QString());
}

void keyword_blur(QLineEdit* box, const QString& placeholder)
{
    if (box && box->text().isEmpty())
        box->setText(placeholder);
}

void keyword_key(int key_code, const std::function<void()>& search_click)
{
    if (key_code == 13 && search_click)
        search_click();
}

void bind_keyword_box(const KeywordBox& k, KeyEdge enter)
{
    bind_focus(
        k.box, [box = k.box, placeholder = k.placeholder] { keyword_focus(box, placeholder); },
        [box = k.box, placeholder = k.placeholder] { keyword_blur(box, placeholder); });
    bind_key(k.box, enter, [search_click = k.search_click](int key) { keyword_key(key, search_click); });
}
