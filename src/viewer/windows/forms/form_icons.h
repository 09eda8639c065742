// The two small pictures the window forms embed: 0 the settings picture,
// 1 the loudspeaker; both 22 x 22.
#pragma once

#include <QPixmap>

// Any other number gives an empty pixmap.
QPixmap qt_get_icon(int index);
