#include "support/widgets/image_tools.h"

#include <QPainter>
#include <QPoint>
#include <QtGlobal>

#include "esl/esl_assert.h"

namespace {

constexpr int kDoubledOffset = 2;

// An empty size gives a null image, on which a painter cannot start.
void drawPixmap(QImage* target, const QPoint& position, const QPixmap& pixmap, QPainter::CompositionMode mode)
{
    if (target->isNull() || pixmap.isNull())
        return;
    QPainter painter(target);
    painter.setCompositionMode(mode);
    painter.drawPixmap(position, pixmap);
}

// Replaces the target's pixels, alpha included, as a block copy does.
void copyPixmap(QImage* target, const QPoint& position, const QPixmap& pixmap)
{
    drawPixmap(target, position, pixmap, QPainter::CompositionMode_Source);
}

// Blends the pixmap over what the target already holds, so transparent
// parts of an upper icon let the lower ones show.
void layPixmapOver(QImage* target, const QPixmap& pixmap)
{
    drawPixmap(target, QPoint(0, 0), pixmap, QPainter::CompositionMode_SourceOver);
}

} // namespace

QImage transparentImage(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    return image;
}

QPixmap mergeIcons(const PixmapContainer& pixmaps)
{
    if (pixmaps.isEmpty())
        return QPixmap();
    const QSize size = pixmaps.first().size();
    QImage merged = transparentImage(size);
    for (auto i = pixmaps.cbegin(); i != pixmaps.cend(); ++i)
    {
        ESL_ASSERT(size == (*i).size() && "mergeIcons(const PixmapContainer&)");
        layPixmapOver(&merged, *i);
    }
    return QPixmap::fromImage(merged);
}

QPixmap scaledPixmap(const QPixmap& pixmap, const QSize& size)
{
    return pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap joinPixmaps(const QPixmap& left, const QPixmap& right)
{
    QImage joined = transparentImage(QSize(left.width() + right.width(), qMax(left.height(), right.height())));
    copyPixmap(&joined, QPoint(0, 0), left);
    copyPixmap(&joined, QPoint(left.width(), 0), right);
    return QPixmap::fromImage(joined);
}

QPixmap doubledPixmap(const QPixmap& pixmap, const QSize& size)
{
    const QSize innerSize = size - QSize(kDoubledOffset, kDoubledOffset);
    const QPixmap scaled = pixmap.scaled(innerSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage doubled = transparentImage(size);
    copyPixmap(&doubled, QPoint(kDoubledOffset, 0), scaled);
    copyPixmap(&doubled, QPoint(0, kDoubledOffset), scaled);
    return QPixmap::fromImage(doubled);
}
