#include "support/window_placement.h"

#include <QApplication>
#include <QWidget>

void closeActivePopups()
{
    while (QWidget* popup = QApplication::activePopupWidget())
    {
        popup->close();
        if (QApplication::activePopupWidget() != popup)
            continue;
        popup->hide();
        // A popup that comes back at once would hold us here for ever.
        if (QApplication::activePopupWidget() == popup)
            return;
    }
}
