#include "support/io/meeting_commands.h"

namespace {

const QString kCallerElement = QStringLiteral("<Caller>Yorvel</Caller>");
const QString kCallerBlock = QStringLiteral("%1\n<ServerAddress>%2</ServerAddress>\n");
const QString kHostBlock = QStringLiteral("<Action>Host</Action>\n"
                                          "      <MeetingId>%1</MeetingId>\n"
                                          "      <MeetingType>%2</MeetingType>\n"
                                          "      <StartMeetingNow>Y</StartMeetingNow>\n"
                                          "      <StartAtMinimized>N</StartAtMinimized>\n");
const QString kJoinBlock = QStringLiteral("<Action>Join</Action>\n"
                                          "      <MeetingId>%1</MeetingId>\n");

constexpr int kDefaultMeetingType = 3;
constexpr int kTypeZeroMeetingType = 0;

// A value goes into element content: escaped, so it cannot close the element
// or add others to the command.
QString elementText(const QString& value)
{
    return value.toHtmlEscaped();
}

} // namespace

QString callerBlock(const QString& serverAddress)
{
    return kCallerBlock.arg(kCallerElement, elementText(serverAddress));
}

QString hostCommand(const QString& serverAddress, const QString& meetingId, bool typeZero)
{
    const int meetingType = typeZero ? kTypeZeroMeetingType : kDefaultMeetingType;
    // One pass, so markers inside the meeting id stay as they are.
    return kHostBlock.arg(elementText(meetingId), QString::number(meetingType)) + callerBlock(serverAddress);
}

QString joinCommand(const QString& serverAddress, const QString& meetingId)
{
    return kJoinBlock.arg(elementText(meetingId)) + callerBlock(serverAddress);
}
