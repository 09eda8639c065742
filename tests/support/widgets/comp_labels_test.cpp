/*
 * Checks two layers of a label that acts like a button. The first part sends mouse and key events
 * straight to a label and records which signals come out, with which position, and whether the
 * event was accepted. The second part checks the look: which of the normal, hover and disabled
 * pictures is current, how text colour and underline follow the mouse and the enabled state, and
 * how size and placement are worked out. Events are built by hand, so no real mouse or visible
 * window is needed.
 */
#include "support/widgets/comp_labels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <string>
#include <vector>

namespace {

struct Emitted
{
    std::string signal;
    QPoint xy;
    bool operator==(const Emitted& other) const { return signal == other.signal && xy == other.xy; }
};

// GoogleTest finds this function by its name and argument type and uses it to print the signals
// when a comparison fails.
void PrintTo(const Emitted& emitted, std::ostream* out)
{
    *out << emitted.signal << "(" << emitted.xy.x() << ", " << emitted.xy.y() << ")";
}

// Connects each signal of the label to record, so that a test can compare everything emitted, in
// order, with what it expects.
class MouseLabelTest : public ::testing::Test
{
protected:
    MouseLabelTest()
    {
        // A top-level label 20 pixels high with its top-left corner at (90, 40).
        label.setGeometry(90, 40, 60, 20);
        QObject::connect(&label, &MouseQLabel::leftButtonClicked, [this](const QPoint& xy) { record("left", xy); });
        QObject::connect(&label, &MouseQLabel::rightButtonClicked, [this](const QPoint& xy) { record("right", xy); });
        QObject::connect(&label, &MouseQLabel::doubleClicked, [this](const QPoint& xy) { record("double", xy); });
        // The name moveEvent is also that of QWidget's protected handler, so the overload with a
        // point has to be picked explicitly.
        QObject::connect(&label, qOverload<const QPoint&>(&MouseQLabel::moveEvent),
                         [this](const QPoint& xy) { record("move", xy); });
    }

    void record(const char* signal, const QPoint& xy) { emitted.push_back({signal, xy}); }

    ClickableQLabel label;
    std::vector<Emitted> emitted;
};

struct LabelEventCase
{
    const char* name;
    QEvent::Type type;
    Qt::MouseButton button;
    // Zero marks a mouse case; any other value makes the test send a key event.
    int key;
    const char* signal; // null: none
    bool accepted;
};

TEST_F(MouseLabelTest, EventsEmitTheirSignalWithTheBottomLeftCorner)
{
    // The bottom edge is the last row inside the label: 40 + 20 - 1 = 59.
    const QPoint corner(90, 59);
    // Left and right presses are accepted but emit nothing, since a click is reported on release.
    // Releasing the space bar counts as a left click, while Return does not.
    const LabelEventCase cases[] = {
        {"left press", QEvent::MouseButtonPress, Qt::LeftButton, 0, nullptr, true},
        {"right press", QEvent::MouseButtonPress, Qt::RightButton, 0, nullptr, true},
        {"middle press", QEvent::MouseButtonPress, Qt::MiddleButton, 0, nullptr, false},
        {"left release", QEvent::MouseButtonRelease, Qt::LeftButton, 0, "left", true},
        {"right release", QEvent::MouseButtonRelease, Qt::RightButton, 0, "right", true},
        {"middle release", QEvent::MouseButtonRelease, Qt::MiddleButton, 0, nullptr, false},
        {"left double click", QEvent::MouseButtonDblClick, Qt::LeftButton, 0, "double", true},
        {"middle double click", QEvent::MouseButtonDblClick, Qt::MiddleButton, 0, "double", true},
        {"move", QEvent::MouseMove, Qt::NoButton, 0, "move", false},
        {"space release", QEvent::KeyRelease, Qt::NoButton, Qt::Key_Space, "left", true},
        {"return release", QEvent::KeyRelease, Qt::NoButton, Qt::Key_Return, nullptr, false},
    };
    for (const LabelEventCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The label and its record are shared by the cases, so signals from the previous case must
        // go first.
        emitted.clear();
        bool accepted = false;
        if (c.key)
        {
            QKeyEvent event(c.type, c.key, Qt::NoModifier, c.key == Qt::Key_Space ? " " : "\r");
            // Qt creates events as accepted. Clearing the flag first means that a true value
            // afterwards was set while the event was being handled.
            event.setAccepted(false);
            QApplication::sendEvent(&label, &event);
            accepted = event.isAccepted();
        }
        else
        {
            // The mouse is at (100, 50), not at the corner; it moves with the
            // left button held (without tracking, plain moves never arrive).
            const Qt::MouseButtons held = c.type == QEvent::MouseMove ? Qt::LeftButton : Qt::MouseButtons(c.button);
            QMouseEvent event(c.type, QPointF(10, 10), QPointF(100, 50), c.button, held, Qt::NoModifier);
            event.setAccepted(false);
            QApplication::sendEvent(&label, &event);
            accepted = event.isAccepted();
        }
        // A case without a signal expects an empty list, so an unwanted signal fails the test too.
        std::vector<Emitted> expected;
        if (c.signal)
            expected.push_back({c.signal, corner});
        EXPECT_EQ(expected, emitted);
        EXPECT_EQ(c.accepted, accepted);
    }
}

QPixmap filled(int width, int height, const QColor& color)
{
    QPixmap picture(width, height);
    picture.fill(color);
    return picture;
}

// Sends the event the label would get when the mouse comes in, without moving the real pointer.
void enter(QWidget& widget)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&widget, &event);
}

void leave(QWidget& widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

TEST(ClickableLabelTest, ANormalPictureDerivesTheHoverAndDisabledOnes)
{
    ClickableQLabel label;
    label.resize(30, 30);
    label.setPixmap(filled(10, 10, Qt::red));
    ASSERT_FALSE(label.hoverPixmap().isNull());
    ASSERT_FALSE(label.disabledPixmap().isNull());
    EXPECT_NE(label.normalPixmap().toImage(), label.disabledPixmap().toImage()) << "the disabled form is greyed";

    // Copies of a pixmap share their cache key, so equal keys show that this very picture is in
    // use and not just one that looks the same.
    EXPECT_EQ(label.normalPixmap().cacheKey(), label.currentPixmap().cacheKey());
    enter(label);
    EXPECT_TRUE(label.isHighlighted());
    EXPECT_EQ(label.hoverPixmap().cacheKey(), label.currentPixmap().cacheKey());
    leave(label);
    EXPECT_EQ(label.normalPixmap().cacheKey(), label.currentPixmap().cacheKey());
    label.setEnabledAndRefresh(false);
    EXPECT_EQ(label.disabledPixmap().cacheKey(), label.currentPixmap().cacheKey());
}

TEST(ClickableLabelTest, ADisabledLabelUnderTheMouseIsNotHighlighted)
{
    ClickableQLabel label("text");
    QPalette palette = label.palette();
    // Link is the colour expected while the label is highlighted and WindowText the one at rest.
    // Two clearly different colours make the switch visible.
    palette.setColor(QPalette::Active, QPalette::Link, Qt::green);
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    label.setTextPalette(palette);
    label.setPixmap(filled(8, 8, Qt::blue));

    enter(label);
    EXPECT_EQ(QColor(Qt::green), label.palette().color(QPalette::Active, QPalette::WindowText));
    EXPECT_TRUE(label.font().underline());

    // No leave event has been sent, so the highlight has to end through disabling alone.
    label.setEnabledAndRefresh(false);
    EXPECT_FALSE(label.isHighlighted());
    EXPECT_EQ(QColor(Qt::black), label.palette().color(QPalette::Active, QPalette::WindowText));
    EXPECT_EQ(QColor(Qt::black), label.palette().color(QPalette::Inactive, QPalette::WindowText));
    EXPECT_FALSE(label.font().underline());
    EXPECT_EQ(label.disabledPixmap().cacheKey(), label.currentPixmap().cacheKey());

    label.setUnderlineWhenEnabled(true);
    label.setEnabledAndRefresh(true);
    // The mouse leaves before the check, so the underline found can't come from hovering.
    leave(label);
    EXPECT_TRUE(label.font().underline()) << "underlined whenever enabled";
}

TEST(ClickableLabelTest, WithoutANormalPictureItStaysAPlainLabel)
{
    ClickableQLabel label("Some text");
    QLabel plain("Some text");
    // The size hints can only be compared when both labels measure their text in the same font.
    plain.setFont(label.font());
    // Both pictures are given real sizes, so they would show in the size hint if they counted
    // without a normal picture.
    label.setHoverPixmap(filled(50, 50, Qt::red));
    label.setDisabledPixmap(filled(60, 60, Qt::red));
    EXPECT_EQ(plain.sizeHint(), label.sizeHint());
    EXPECT_EQ(plain.minimumSizeHint(), label.minimumSizeHint());
    enter(label);
    // Even under the mouse the hover picture is not used when there is no normal one.
    EXPECT_TRUE(label.currentPixmap().isNull());
    EXPECT_FALSE(label.grab().isNull()) << "paints without a picture";
}

TEST(ClickableLabelTest, SizeIsTheLargestPicturePlusTheMargins)
{
    ClickableQLabel label;
    label.setPixmap(filled(10, 10, Qt::red));
    label.setHoverPixmap(filled(14, 8, Qt::red));
    label.setMargin(3);
    // Width and height are the largest over the pictures taken separately: 14 from the hover
    // picture and 10 from the normal one. The margin counts on both sides, so 14 + 6 = 20 and 10 +
    // 6 = 16.
    EXPECT_EQ(QSize(20, 16), label.sizeHint());
    EXPECT_EQ(QSize(20, 16), label.minimumSizeHint());

    label.setFocusPolicy(Qt::TabFocus);
    // Going from one focus policy to another that also takes focus must not add a second pixel,
    // and NoFocus below takes the one pixel back.
    label.setFocusPolicy(Qt::StrongFocus);
    EXPECT_EQ(4, label.margin()) << "one pixel for the focus frame, once";
    label.setFocusPolicy(Qt::NoFocus);
    EXPECT_EQ(3, label.margin());
}

TEST(ClickableLabelTest, PicturePlacementFollowsTheAlignment)
{
    struct Case
    {
        Qt::Alignment alignment;
        QPoint topLeft;
    };
    // A 40 x 30 label with margin 2 around a 10 x 10 picture.
    const Case cases[] = {
        {Qt::AlignLeft | Qt::AlignTop, {2, 2}},          {Qt::AlignRight | Qt::AlignBottom, {28, 18}},
        {Qt::AlignHCenter | Qt::AlignVCenter, {15, 10}}, {Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop, {2, 2}},
        {Qt::AlignJustify | Qt::AlignBottom, {2, 18}},
    };
    for (const Case& c : cases)
    {
        ClickableQLabel label;
        label.setPixmap(filled(10, 10, Qt::red));
        label.setMargin(2);
        label.resize(40, 30);
        label.setAlignment(c.alignment);
        EXPECT_EQ(QRect(c.topLeft, QSize(10, 10)), label.pixmapRect()) << int(c.alignment);
    }
}

TEST(ClickableLabelTest, AnApplicationPaletteChangeKeepsTheTextColour)
{
    ClickableQLabel label("text");
    QPalette palette = label.palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::darkRed);
    label.setTextPalette(palette);
    // Only the notice is sent and the application's palette stays the same; the label has to come
    // out of handling it with its own colour still set.
    QEvent change(QEvent::ApplicationPaletteChange);
    QApplication::sendEvent(&label, &change);
    EXPECT_EQ(QColor(Qt::darkRed), label.palette().color(QPalette::Active, QPalette::WindowText));
    // Only the active colour was set above, so the label itself carries it over to the inactive
    // group, and the text looks the same when its window loses focus.
    EXPECT_EQ(QColor(Qt::darkRed), label.palette().color(QPalette::Inactive, QPalette::WindowText));
}

} // namespace
