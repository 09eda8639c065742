// The XML command texts handed to the meeting program: host a meeting, join
// one, or just announce the caller and server. One element a line, no root.
#pragma once

#include <QString>

// The caller element and the server address element, two lines.
QString callerBlock(const QString& serverAddress);
// Asks the meeting program to start a meeting now; meeting type 0 when
// typeZero is set, else 3. Ends with the caller block.
QString hostCommand(const QString& serverAddress, const QString& meetingId, bool typeZero);
// Asks the meeting program to join a meeting. Ends with the caller block.
QString joinCommand(const QString& serverAddress, const QString& meetingId);
