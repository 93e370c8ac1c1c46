#pragma once
// A drop-down list that tells when its list is about to drop down (before it is shown), so that a
// handler can refill the items first.
#include <QComboBox>

class DropDownComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        Q_EMIT about_to_drop_down();
        QComboBox::showPopup();
    }

Q_SIGNALS:
    void about_to_drop_down();
};
