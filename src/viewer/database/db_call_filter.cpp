/*
 * Stores each restriction's value together with its flag, so that an id of 0 can be asked for and
 * differs from no restriction.
 */
#include "viewer/database/db_call_filter.h"

namespace Pemtor {

void DBCallFilter::setFrom(const QDateTime& dateTime)
{
    from = dateTime;
    useFrom = true;
}

void DBCallFilter::setTo(const QDateTime& dateTime)
{
    to = dateTime;
    useTo = true;
}

void DBCallFilter::setUser(qint64 id)
{
    userId = id;
    useUser = true;
}

void DBCallFilter::setGroup(qint64 id)
{
    groupId = id;
    useGroup = true;
}

} // namespace Pemtor
