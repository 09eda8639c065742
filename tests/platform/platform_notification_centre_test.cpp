/*
 * Calls each fax event method of the notification centre once and checks that its signal comes
 * once with the same arguments. One spy per signal also shows when an event sets off a wrong
 * signal.
 */
#include "platform/platform_notification_centre.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using Centre = Quib::PlatformNotificationCentre;

TEST(PlatformNotificationCentreTest, EachEventIsEmittedWithItsArguments)
{
    Centre centre;
    QSignalSpy started(&centre, &Centre::onOutgoingFaxStarted);
    QSignalSpy pageStarted(&centre, &Centre::onOutgoingFaxPageStarted);
    QSignalSpy pageDone(&centre, &Centre::onOutgoingFaxPageDone);
    QSignalSpy done(&centre, &Centre::onOutgoingFaxDone);
    QSignalSpy aborted(&centre, &Centre::onOutgoingFaxAborted);

    centre.outgoingFaxStarted(QStringLiteral("fax.pdf"), QStringLiteral("Offer"));
    // Above 2147483647, the largest signed 32-bit value, so the page number must stay unsigned all
    // the way.
    centre.outgoingFaxPageStarted(QStringLiteral("fax.pdf"), 4000000000u);
    centre.outgoingFaxPageDone(QStringLiteral("fax.pdf"), 2);
    centre.outgoingFaxDone(QStringLiteral("fax.pdf"));
    centre.outgoingFaxAborted(QStringLiteral("other.pdf"));

    // Stops the test before at(0) could read from an empty list.
    ASSERT_EQ(1, started.size());
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ((QVariantList{QStringLiteral("fax.pdf"), QStringLiteral("Offer")}), started.at(0));
    ASSERT_EQ(1, pageStarted.size());
    EXPECT_EQ((QVariantList{QStringLiteral("fax.pdf"), 4000000000u}), pageStarted.at(0));
    ASSERT_EQ(1, pageDone.size());
    EXPECT_EQ((QVariantList{QStringLiteral("fax.pdf"), 2u}), pageDone.at(0));
    ASSERT_EQ(1, done.size());
    EXPECT_EQ(QVariantList{QStringLiteral("fax.pdf")}, done.at(0));
    ASSERT_EQ(1, aborted.size());
    EXPECT_EQ(QVariantList{QStringLiteral("other.pdf")}, aborted.at(0));
}

} // namespace
