// Takes the default-button role from a dialog's default button while one
// widget has the focus, so that Return goes to that widget.
#pragma once

#include <QObject>

class QPushButton;
class QWidget;

// A Qt child of the button: it goes with the button.
class EnterGrabber : private QObject
{
public:
    // The button must be the default button.
    EnterGrabber(QPushButton& defaultButton, QWidget& watched);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPushButton& defaultButton_;
};
