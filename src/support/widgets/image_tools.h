// Composing pixmaps for icons: overlays, side-by-side joins, scaled and
// doubled forms, on transparent backgrounds.
#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>

using PixmapContainer = QList<QPixmap>;

// A fully transparent ARGB32 premultiplied image.
QImage transparentImage(const QSize& size);

// The pixmaps laid over each other in order, the first at the bottom; a
// null pixmap for none. All must have the first one's size (fatal otherwise).
QPixmap mergeIcons(const PixmapContainer& pixmaps);

// Exactly the given size, aspect ratio ignored, smoothly scaled.
QPixmap scaledPixmap(const QPixmap& pixmap, const QSize& size);

// left and right side by side, top-aligned, as high as the higher one.
QPixmap joinPixmaps(const QPixmap& left, const QPixmap& right);

// Two copies of the pixmap, scaled to fit the size less 2 pixels, one
// shifted 2 pixels right and one, on top of it, 2 pixels down.
QPixmap doubledPixmap(const QPixmap& pixmap, const QSize& size);
