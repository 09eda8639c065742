/*
 * Turns host, join and caller requests into command texts and passes each to the virtual
 * sendCommand(), whose result goes back unchanged. The version comes from a file in the folder
 * that installFolder() names, without any command being sent.
 */
#include "support/io/meeting_client.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include "support/io/meeting_commands.h"

namespace {

const QString kVersionFileName = QStringLiteral("version.txt");

} // namespace

bool MeetingClient::hostMeeting(const QString& target, const QString& serverAddress, const QString& meetingId,
                                bool typeZero)
{
    return sendCommand(target, hostCommand(serverAddress, meetingId, typeZero));
}

bool MeetingClient::joinMeeting(const QString& target, const QString& serverAddress, const QString& meetingId)
{
    return sendCommand(target, joinCommand(serverAddress, meetingId));
}

bool MeetingClient::announceCaller(const QString& target, const QString& serverAddress)
{
    return sendCommand(target, callerBlock(serverAddress));
}

QString MeetingClient::clientVersion() const
{
    const QString folder = installFolder();
    // An empty folder would name the working folder's file.
    if (folder.isEmpty())
        return {};
    QFile file(QDir(folder).absoluteFilePath(kVersionFileName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Lines are read in order, so the first must be consumed to reach the second; past the end
    // readLine() gives a null string, which counts as empty.
    QTextStream stream(&file);
    stream.readLine(); // the product name
    return stream.readLine();
}
