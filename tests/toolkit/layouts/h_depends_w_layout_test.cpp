/*
 * Checks a layout that holds one widget and keeps its width at a fixed multiple of its height. A
 * parameterised test lays out a widget and compares the fitted rectangle. The others cover which
 * ratios are accepted, how sizes follow from the widget's minimum width, and what happens to items
 * the layout refuses. The widgets are children of an owner on the stack, which deletes them at the
 * end.
 */
#include "toolkit/layouts/h_depends_w_layout.h"

#include <gtest/gtest.h>

#include <string>

#include <QPointer>
#include <QSpacerItem>
#include <QWidget>

#include "fakes/captured_qt_warnings.h"

namespace {

struct FitCase
{
    const char* name;
    QRect rect;
    QRect fitted;
};

class HDependsWLayoutFitTest : public ::testing::TestWithParam<FitCase>
{};

// Ratio 2 inside margins of 5: fitted from the width when the height allows,
// else from the height; centred in the whole rectangle, 5 from its top.
TEST_P(HDependsWLayoutFitTest, KeepsTheRatioInsideTheRectangle)
{
    QWidget owner;
    auto* widget = new QWidget(&owner);
    // A new child counts as hidden, and a widget item ignores geometry for a hidden widget. show()
    // clears that state even though the owner itself is not shown.
    widget->show();
    auto* layout = new HDependsWLayout(widget, &owner, 2);

    layout->setGeometry(GetParam().rect);

    EXPECT_EQ(widget->geometry(), GetParam().fitted);
}

// 210 x 60 leaves 200 x 50 inside the margins. Width 200 would need a height of 100, so the height
// decides: 100 x 50, with x at (210 - 100) / 2 = 55. In the second case 200 / 2 = 100 fits into
// 190.
INSTANTIATE_TEST_SUITE_P(Rectangles, HDependsWLayoutFitTest,
                         ::testing::Values(FitCase{"FromTheHeight", QRect(0, 0, 210, 60), QRect(55, 5, 100, 50)},
                                           FitCase{"FromTheWidth", QRect(10, 20, 210, 200), QRect(15, 25, 200, 100)}),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(HDependsWLayoutTest, RatioOnlyTakesPositiveValues)
{
    QWidget owner;
    // Declared after its owner, so it is destroyed first; otherwise the owner would try to delete
    // an object on the stack.
    HDependsWLayout layout(nullptr, &owner, 1.5);
    layout.setRatio(0);
    layout.setRatio(-3);
    EXPECT_EQ(layout.ratio(), 1.5);
    // Fractions are cut off: 5 x 1.5 = 7.5 gives 7, and 10 / 1.5 = 6.67 gives 6.
    EXPECT_EQ(layout.widthForHeight(5), 7);
    EXPECT_EQ(layout.heightForWidth(10), 6);

    for (double refused : {0.0, -2.0})
    {
        // The constructor has no earlier ratio to keep, so a refused one becomes 1.
        HDependsWLayout fallback(nullptr, nullptr, refused);
        EXPECT_EQ(fallback.ratio(), 1.0) << refused;
    }
}

TEST(HDependsWLayoutTest, SizesFollowTheItemsMinimumWidth)
{
    QWidget owner;
    auto* layout = new HDependsWLayout(nullptr, &owner, 2);
    EXPECT_EQ(layout->minimumSize(), QSize(-1, -1));
    EXPECT_EQ(layout->count(), 0);

    auto* widget = new QWidget(&owner);
    widget->show();
    widget->setMinimumSize(40, 7);
    layout->addWidget(widget);

    // The height is 40 / 2 = 20; the widget's own minimum height of 7 plays no part.
    EXPECT_EQ(layout->minimumSize(), QSize(40, 20));
    EXPECT_EQ(layout->sizeHint(), QSize(40, 20));
    EXPECT_EQ(layout->expandingDirections(), Qt::Orientations());
    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->itemAt(0)->widget(), widget);
    EXPECT_EQ(layout->itemAt(1), nullptr);
    EXPECT_EQ(layout->takeAt(1), nullptr);

    // Deletes the layout item alone; the widget still belongs to its parent.
    delete layout->takeAt(0);
    EXPECT_EQ(layout->count(), 0);
    EXPECT_EQ(widget->parentWidget(), &owner);
}

// Refused items are deleted (the leak checker watches); their widgets stay.
TEST(HDependsWLayoutTest, RefusesASecondItemAndNonWidgetItems)
{
    QWidget owner;
    auto* layout = new HDependsWLayout(nullptr, &owner, 2);
    layout->addItem(new QSpacerItem(10, 10));
    EXPECT_EQ(layout->count(), 0);

    auto* first = new QWidget(&owner);
    // Turns null if the widget is deleted, so the check below can tell without touching freed
    // memory.
    QPointer<QWidget> second = new QWidget(&owner);
    layout->addWidget(first);
    {
        CapturedQtWarnings warnings;
        layout->addWidget(second);
        EXPECT_EQ(warnings.texts(), QStringList{"HDependsWLayout::addItem: item is already set"});
    }

    EXPECT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->itemAt(0)->widget(), first);
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->parentWidget(), &owner);
}

} // namespace
