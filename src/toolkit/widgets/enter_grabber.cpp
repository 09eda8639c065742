/*
 * Swaps the default role by event filter: FocusIn on the widget at the end of the proxy chain
 * clears the button's default flag, FocusOut sets it again.
 */
#include "toolkit/widgets/enter_grabber.h"

#include <QEvent>
#include <QPushButton>

#include "esl/esl_assert.h"

EnterGrabber::EnterGrabber(QPushButton& defaultButton, QWidget& watched)
    : QObject(&defaultButton), defaultButton_(defaultButton)
{
    // FocusOut makes the button default unconditionally, so it has to start out as the default.
    ESL_ASSERT(defaultButton_.isDefault());
    // The focus lands on the end of the proxy chain, not on the widget.
    QWidget* target = &watched;
    while (target->focusProxy())
        target = target->focusProxy();
    target->installEventFilter(this);
}

bool EnterGrabber::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        defaultButton_.setDefault(false);
    else if (event->type() == QEvent::FocusOut)
        defaultButton_.setDefault(true);
    return QObject::eventFilter(watched, event);
}
