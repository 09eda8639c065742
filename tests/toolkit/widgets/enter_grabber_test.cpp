/*
 * A default button gives up its role while a watched widget has the focus and gets it back when
 * the focus moves elsewhere. The tests follow this through real focus changes and Return keys in
 * an active dialog, and check that a button without the role is rejected at construction.
 */
#include "toolkit/widgets/enter_grabber.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

TEST(EnterGrabberTest, TheWatchedWidgetHoldsTheDefaultRoleWhileFocused)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* proxied = new QWidget(&dialog);
    auto* edit = new QLineEdit(proxied);
    // The focus lands on the inner edit and never on the watched widget itself, so the grabber has
    // to take the proxy into account.
    proxied->setFocusProxy(edit);
    auto* other = new QLineEdit(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    layout->addWidget(proxied);
    layout->addWidget(other);
    layout->addWidget(ok);
    // Must come before the grabber is created, which demands a default button.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    new EnterGrabber(*ok, *proxied);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    edit->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(ok->isDefault());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Return stays with the watched widget";

    other->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(ok->isDefault());
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(EnterGrabberDeathTest, AButtonThatIsNotTheDefaultIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QPushButton button;
    QLineEdit edit;

    EXPECT_DEATH(new EnterGrabber(button, edit), "defaultButton_.isDefault\\(\\)");
}

} // namespace
