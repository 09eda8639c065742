/*
 * Checks the exact text of the commands for the meeting client, line ends and indents included.
 * Host and join commands both end with the caller block, so the block for one address is kept as a
 * constant and serves as their expected ending. The last test passes markers and markup as values
 * to see that they stay plain text.
 */
#include "support/io/meeting_commands.h"

#include <gtest/gtest.h>

namespace {

const QString kCaller10001 = QStringLiteral("<Caller>Yorvel</Caller>\n"
                                            "<ServerAddress>10.0.0.1</ServerAddress>\n");

TEST(MeetingCommandsTest, CallerBlockIsTwoLines)
{
    EXPECT_EQ(callerBlock(QStringLiteral("10.0.0.1")), kCaller10001);
}

TEST(MeetingCommandsTest, HostCommandCarriesIdTypeAndCaller)
{
    struct Case
    {
        // True gives meeting type 0, false gives type 3.
        bool typeZero;
        const char* type;
    };
    for (const Case& c : {Case{false, "3"}, Case{true, "0"}})
    {
        SCOPED_TRACE(c.type);
        // The type is filled in before the caller block is added, so arg works on the command
        // lines alone.
        EXPECT_EQ(hostCommand(QStringLiteral("10.0.0.1"), QStringLiteral("1234"), c.typeZero),
                  QStringLiteral("<Action>Host</Action>\n"
                                 "      <MeetingId>1234</MeetingId>\n"
                                 "      <MeetingType>%1</MeetingType>\n"
                                 "      <StartMeetingNow>Y</StartMeetingNow>\n"
                                 "      <StartAtMinimized>N</StartAtMinimized>\n")
                          .arg(QLatin1String(c.type)) +
                      kCaller10001);
    }
}

TEST(MeetingCommandsTest, JoinCommandsCarryEachTheirOwnAddress)
{
    const QString joinLines = QStringLiteral("<Action>Join</Action>\n"
                                             "      <MeetingId>77</MeetingId>\n");
    EXPECT_EQ(joinCommand(QStringLiteral("10.0.0.1"), QStringLiteral("77")), joinLines + kCaller10001);
    EXPECT_EQ(joinCommand(QStringLiteral("qj.example"), QStringLiteral("77")),
              joinLines + callerBlock(QStringLiteral("qj.example")));
    // Spelled out, because the check above takes its expected ending from callerBlock itself.
    EXPECT_TRUE(joinCommand(QStringLiteral("qj.example"), QStringLiteral("77"))
                    .endsWith(QStringLiteral("<ServerAddress>qj.example</ServerAddress>\n")));
}

// Markers in a value are not filled a second time, and markup in a value
// stays text inside its element.
TEST(MeetingCommandsTest, ValuesAreTakenLiterally)
{
    // If the values were filled in by one arg call after another, the %2 brought in as the id
    // could be replaced by a later value. It has to come out as it went in.
    const QString host = hostCommand(QStringLiteral("%1"), QStringLiteral("%2"), false);
    EXPECT_TRUE(host.contains(QStringLiteral("<MeetingId>%2</MeetingId>\n")));
    EXPECT_TRUE(host.contains(QStringLiteral("<MeetingType>3</MeetingType>\n")));
    EXPECT_TRUE(host.endsWith(QStringLiteral("<ServerAddress>%1</ServerAddress>\n")));

    const QString join = joinCommand(QStringLiteral("a&b"), QStringLiteral("1</MeetingId><Action>Host</Action>"));
    // The id closes its own element and opens a second Action; once escaped it leaves one real
    // <Action>, the Join at the top.
    EXPECT_EQ(join.count(QStringLiteral("<Action>")), 1);
    EXPECT_TRUE(
        join.contains(QStringLiteral("<MeetingId>1&lt;/MeetingId&gt;&lt;Action&gt;Host&lt;/Action&gt;</MeetingId>")));
    EXPECT_TRUE(join.endsWith(QStringLiteral("<ServerAddress>a&amp;b</ServerAddress>\n")));
}

} // namespace
