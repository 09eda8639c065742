/*
 * Checks the process-wide system helper and the functions beside it: locale, time zone, list
 * separator and the start of detached programs. Expected values come from Qt or from the test
 * run's fixed time zone.
 */
#include "platform/os_utils.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

namespace {

TEST(OSUtilsTest, OneProcessWideInstance)
{
    ASSERT_NE(nullptr, osUtils());
    EXPECT_EQ(osUtils(), osUtils());
}

TEST(OSUtilsTest, LocaleAndTimeZoneAreTheSystems)
{
    EXPECT_EQ(QLocale::system().name(), osUtils()->locale());
    EXPECT_FALSE(osUtils()->locale().isEmpty());
    EXPECT_EQ(QStringLiteral("UTC"), systemTimeZoneName()); // CTest runs with TZ=UTC
    EXPECT_EQ(QStringLiteral(", "), listSeparator());
}

TEST(OSUtilsTest, StandaloneApplicationsStartDetached)
{
    QString error;
    EXPECT_TRUE(osUtils()->startStandaloneApplication(QStringLiteral("/bin/true"), QStringLiteral("/"), {}, &error));
    // Success leaves the error text empty, so the text set further down comes from the failed
    // start.
    EXPECT_TRUE(error.isEmpty());

    EXPECT_FALSE(osUtils()->startStandaloneApplication(QStringLiteral("/nonexistent/program"), QStringLiteral("/"),
                                                       {QStringLiteral("x")}, &error));
    EXPECT_EQ(QStringLiteral("0"), error);
    // The error argument may be left out, even when the start fails.
    EXPECT_FALSE(osUtils()->startStandaloneApplication(QStringLiteral("/nonexistent/program"), QString(), {}));
}

} // namespace
