/*
 * Loads a form picture from the program's resources by number: 1 gives :/images/forms/icon1.png.
 */
#include "viewer/windows/forms/form_icons.h"

#include <QString>

namespace {

const int icon_count = 2;

} // namespace

QPixmap qt_get_icon(int index)
{
    if (index < 0 || index >= icon_count)
        return QPixmap();
    return QPixmap(QStringLiteral(":/images/forms/icon%1.png").arg(index));
}
