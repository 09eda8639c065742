/*
 * Exercises the pixmap helpers on small solid-colour pictures and judges each result by reading
 * back single pixels. The inputs are themselves painted on transparentImage, so the merge, scale,
 * join and doubling tests all lean on the blank canvas that the first test pins down. Pixels just
 * inside and just outside an expected edge are probed, which makes an offset that is wrong by one
 * show up.
 */
#include "support/widgets/image_tools.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGreen = qRgb(0, 255, 0);
// All four channels are zero, which is what pixel() gives for a fully clear point even in a
// premultiplied image.
const QRgb kTransparent = 0;

// A transparent pixmap with one opaque rectangle.
QPixmap pixmapWith(const QSize& size, const QRect& filled, QRgb color)
{
    QImage image = transparentImage(size);
    QPainter painter(&image);
    painter.fillRect(filled, QColor::fromRgb(color));
    // Painting has to finish before the image is converted, so the painter is ended here and not
    // left to its destructor.
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap opaquePixmap(const QSize& size, QRgb color)
{
    return pixmapWith(size, QRect(QPoint(0, 0), size), color);
}

QRgb pixelAt(const QPixmap& pixmap, int x, int y)
{
    return pixmap.toImage().pixel(x, y);
}

} // namespace

TEST(ImageToolsTest, TransparentImageIsClearAndHasAlpha)
{
    const QImage image = transparentImage(QSize(3, 2));
    EXPECT_EQ(QSize(3, 2), image.size());
    EXPECT_EQ(QImage::Format_ARGB32_Premultiplied, image.format());
    EXPECT_TRUE(image.hasAlphaChannel());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(kTransparent, image.pixel(x, y)) << x << "," << y;
}

TEST(ImageToolsTest, MergeIconsLaysLaterIconsOverEarlierOnes)
{
    EXPECT_TRUE(mergeIcons(PixmapContainer()).isNull());

    const QSize size(4, 4);
    // Green covers only the corner of the red half, so (0, 0) shows the later icon while (1, 3)
    // still shows the earlier one.
    const QPixmap merged =
        mergeIcons({pixmapWith(size, QRect(0, 0, 2, 4), kRed), pixmapWith(size, QRect(2, 0, 2, 4), kBlue),
                    pixmapWith(size, QRect(0, 0, 1, 1), kGreen)});
    EXPECT_EQ(size, merged.size());
    EXPECT_EQ(kGreen, pixelAt(merged, 0, 0));
    EXPECT_EQ(kRed, pixelAt(merged, 1, 3));
    EXPECT_EQ(kBlue, pixelAt(merged, 3, 0));
    EXPECT_EQ(kBlue, pixelAt(merged, 2, 3));
}

TEST(ImageToolsTest, MergeIconsOfDifferentSizesIsFatal)
{
    // The threadsafe style runs the test again in a fresh process, which works even when other
    // threads exist at this point.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the heights differ, 4 against 5, so a comparison of widths alone would not stop here.
    const PixmapContainer pixmaps{opaquePixmap(QSize(4, 4), kRed), opaquePixmap(QSize(4, 5), kBlue)};
    EXPECT_DEATH(mergeIcons(pixmaps), "size == \\(\\*i\\)\\.size\\(\\) && \"mergeIcons\\(const PixmapContainer&\\)\"");
}

TEST(ImageToolsTest, ScaledPixmapTakesExactlyTheSize)
{
    const QPixmap scaled = scaledPixmap(opaquePixmap(QSize(10, 5), kRed), QSize(4, 8));
    EXPECT_EQ(QSize(4, 8), scaled.size());
    EXPECT_EQ(kRed, pixelAt(scaled, 3, 7));
}

TEST(ImageToolsTest, JoinPixmapsPutsThemSideBySideTopAligned)
{
    // Widths add up, 2 + 4 = 6, and the taller height wins, 3 over 1. Below the one-pixel blue
    // strip nothing is painted, so (2, 1) stays clear.
    const QPixmap joined = joinPixmaps(opaquePixmap(QSize(2, 3), kRed), opaquePixmap(QSize(4, 1), kBlue));
    EXPECT_EQ(QSize(6, 3), joined.size());
    EXPECT_EQ(kRed, pixelAt(joined, 0, 0));
    EXPECT_EQ(kRed, pixelAt(joined, 1, 2));
    EXPECT_EQ(kBlue, pixelAt(joined, 2, 0));
    EXPECT_EQ(kBlue, pixelAt(joined, 5, 0));
    EXPECT_EQ(kTransparent, pixelAt(joined, 2, 1));

    EXPECT_EQ(QSize(0, 0), joinPixmaps(QPixmap(), QPixmap()).size());
}

TEST(ImageToolsTest, DoubledPixmapCopiesRightThenDown)
{
    // A blue top-left corner marks where each copy starts.
    QImage marked = opaquePixmap(QSize(8, 8), kRed).toImage();
    marked.setPixel(0, 0, kBlue);
    // The 8x8 copies start at (2, 0) and (0, 2) in the 10x10 result, which leaves (0, 0) and (9,
    // 9) outside both.
    const QPixmap doubled = doubledPixmap(QPixmap::fromImage(marked), QSize(10, 10));
    EXPECT_EQ(QSize(10, 10), doubled.size());
    EXPECT_EQ(kBlue, pixelAt(doubled, 2, 0));
    EXPECT_EQ(kBlue, pixelAt(doubled, 0, 2));
    EXPECT_EQ(kRed, pixelAt(doubled, 9, 0));
    EXPECT_EQ(kRed, pixelAt(doubled, 0, 9));
    // The second copy lies over the first.
    EXPECT_EQ(kRed, pixelAt(doubled, 2, 2));
    EXPECT_EQ(kTransparent, pixelAt(doubled, 0, 0));
    EXPECT_EQ(kTransparent, pixelAt(doubled, 9, 9));
}

TEST(ImageToolsTest, DoubledPixmapKeepsTheAspectRatio)
{
    // The 16x8 source shrinks to 8x4. One copy covers x 2 to 9 and y 0 to 3, the other x 0 to 7
    // and y 2 to 5, so (0, 6) and (9, 4) are the first clear pixels below them.
    const QPixmap doubled = doubledPixmap(opaquePixmap(QSize(16, 8), kRed), QSize(10, 10));
    EXPECT_EQ(QSize(10, 10), doubled.size());
    EXPECT_EQ(kRed, pixelAt(doubled, 9, 0));
    EXPECT_EQ(kRed, pixelAt(doubled, 0, 5));
    EXPECT_EQ(kTransparent, pixelAt(doubled, 0, 6));
    EXPECT_EQ(kTransparent, pixelAt(doubled, 9, 4));
}
