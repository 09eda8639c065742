/*
 * Checks the conversion between a program path and the Exec value of a desktop file, in both
 * directions. Writing quotes and escapes the path; reading takes the first argument and gives an
 * empty string when the value is malformed or blank.
 */
#include "platform/desktop_exec.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopExecTest, ProgramPathsAreQuotedAsTheRulesSay)
{
    const struct
    {
        QString program;
        QString value;
    } cases[] = {
        {QStringLiteral("/usr/bin/pemtor"), QStringLiteral("/usr/bin/pemtor")},
        {QStringLiteral("/opt/my apps/100% pemtor"), QStringLiteral("\"/opt/my apps/100%% pemtor\"")},
        {QStringLiteral("/opt/50%/pemtor"), QStringLiteral("/opt/50%%/pemtor")},
        // The quoting's backslashes are doubled again by the file's string escapes.
        {QStringLiteral("/opt/a\"b`c$d;e/p"), QStringLiteral("\"/opt/a\\\\\"b\\\\`c\\\\$d;e/p\"")},
        {QStringLiteral("/opt/a\\b/p"), QStringLiteral("\"/opt/a\\\\\\\\b/p\"")},
        {QStringLiteral("/opt/a\nb/p"), QStringLiteral("\"/opt/a\\nb/p\"")},
    };
    // Each pair must survive the round trip. One backslash in a path becomes two by quoting and
    // four by the string escapes, and reading undoes both.
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.value, desktopExecValue(c.program)) << qPrintable(c.program);
        EXPECT_EQ(c.program, desktopExecProgram(c.value)) << qPrintable(c.value);
    }
}

TEST(DesktopExecTest, ProgramIsTheFirstArgumentOfAWrittenLine)
{
    EXPECT_EQ(QStringLiteral("/usr/bin/pemtor"), desktopExecProgram(QStringLiteral("  /usr/bin/pemtor --hidden %U")));
    EXPECT_EQ(QStringLiteral("/my apps/p"), desktopExecProgram(QStringLiteral("\"/my apps/p\" -x")));
    // The escape \s turns into a blank before the arguments are split, so the program ends at /my.
    EXPECT_EQ(QStringLiteral("/my"), desktopExecProgram(QStringLiteral("/my\\sapps/p")));
    EXPECT_EQ(QString(), desktopExecProgram(QStringLiteral("/opt/100% pemtor")));
    EXPECT_EQ(QString(), desktopExecProgram(QStringLiteral("\"/my apps/p")));
    EXPECT_EQ(QString(), desktopExecProgram(QStringLiteral("   ")));
}

} // namespace
