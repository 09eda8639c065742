// A client of the separate meeting program: sends it command texts and reads
// its version. A concrete client supplies the transport and the program's folder.
#pragma once

#include <QString>

class MeetingClient
{
public:
    virtual ~MeetingClient() = default;

    // Delivers one command text; target is passed through from the callers.
    virtual bool sendCommand(const QString& target, const QString& command) = 0;
    // The meeting program's folder; empty when it is not installed.
    virtual QString installFolder() const = 0;

    bool hostMeeting(const QString& target, const QString& serverAddress, const QString& meetingId, bool typeZero);
    bool joinMeeting(const QString& target, const QString& serverAddress, const QString& meetingId);
    bool announceCaller(const QString& target, const QString& serverAddress);

    // The second line of "version.txt" in the program's folder; empty when
    // there is no folder, no readable file or no second line.
    QString clientVersion() const;
};
