// What the user asked the call list to show: a time range, one user, one ACD
// group, calls and/or chats. A plain value the main window builds afresh for
// every refresh.
#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace Pemtor {

class DBCallFilter
{
public:
    // Each setter stores its value and switches that restriction on; nothing
    // switches one off again.
    void setFrom(const QDateTime& dateTime);
    void setTo(const QDateTime& dateTime);
    // 0 stands for the calls without a user.
    void setUser(qint64 id);
    // 0 stands for the calls without an ACD group.
    void setGroup(qint64 id);

    bool useFrom = false;
    bool useTo = false;
    bool useUser = false;
    bool useGroup = false;
    // Local time; converted to UTC when the statement is built.
    QDateTime from;
    QDateTime to;
    qint64 userId = 0;
    qint64 groupId = 0;
    bool showCalls = true;
    bool showChats = true;
};

} // namespace Pemtor
