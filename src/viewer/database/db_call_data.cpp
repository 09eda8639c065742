/*
 * Assembles the call list's SELECT from a fixed column list and join, the access rights, the
 * filter and the sort keys. The filter and the ORDER BY text are stored by their setters, while
 * the rights are read each time condition() runs. Rights and filter each arrive as a condition
 * text, and condition() merges them, with "TRUE" and "FALSE" as shortcuts. getQuery() puts the
 * parts together and createCursor() wraps the finished text in a model.
 */
#include "viewer/database/db_call_data.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "ipc/text/ipc_id_text.h"
#include "viewer/database/optimal_sql_select_cursor.h"
#include "viewer/database/viewer_columns.h"
#include "viewer/session/recording_access.h"
#include "viewer/session/recording_access_session.h"
#include "viewer/time_texts.h"

ESL_DEBUG_GROUP(db_data)

namespace {

using Pemtor::viewerColumnIndex;
using Pemtor::viewerColumns;

// The condition builders' answers for no restriction and for nothing allowed;
// the combining steps compare with them as texts.
constexpr QLatin1String kTrue("TRUE");
constexpr QLatin1String kFalse("FALSE");

constexpr int kMediaTypeCall = 0;
constexpr int kMediaTypeChat = 1;
// The 14-digit form in which MySQL reads a bare number as a date and time.
const char* const kDateBoundFormat = "yyyyMMddhhmmss";

// The columns the call table needs beyond the viewer columns: the
// recording's file and the ids the rights are checked against.
const char* const kHiddenFields[] = {"CRID", "FileName", "NodeID", "User.UserID", "ACDGroupID"};

// In a WHERE text this suits only columns without an expression: MySQL accepts a select alias such
// as UserName in ORDER BY but not in WHERE.
QString fieldOf(int columnId)
{
    return QLatin1String(viewerColumns[viewerColumnIndex(columnId)].field);
}

QString idText(const DB_ID& id)
{
    return QString::fromLatin1(DB_ID_to_string(id).c_str());
}

// The bound as UTC, where the database keeps the call times.
QString dateBound(const QDateTime& localTime)
{
    QDateTime bound = localTime;
    return Pemtor::localToUtc(bound).toString(QLatin1String(kDateBoundFormat));
}

// The separator carries the inner parentheses: a and b with ") AND (" become "(a) AND (b)". An
// empty list would give "()", so callers must return before that.
QString enclosedAndJoined(const QStringList& terms, const char* separator)
{
    return "(" + terms.join(QLatin1String(separator)) + ")";
}

QString selectList()
{
    // The viewer columns go first so that a column id is also its result position; the hidden
    // fields follow from position 8, with CRID, to 12, with ACDGroupID.
    QStringList items;
    for (const Pemtor::ViewerColumn& column : viewerColumns)
        items << QLatin1String(column.expression ? column.expression : column.field);
    for (const char* field : kHiddenFields)
        items << QLatin1String(field);
    return items.join(QLatin1String(", "));
}

} // namespace

namespace Pemtor {

QString DBConsts::sc_fromStatement()
{
    // The outer joins keep calls that have no user or group. IsLast belongs in the ON parts: in
    // WHERE it would drop those calls, whose joined fields are NULL. Call is a reserved word in
    // MySQL and needs its backquotes.
    return QStringLiteral("`Call` LEFT OUTER JOIN User ON (`Call`.UserID = User.UserID AND User.IsLast = 1) "
                          "LEFT OUTER JOIN ACDGroup ON (`Call`.ACDGroupID = ACDGroup.GroupID AND ACDGroup.IsLast = 1)");
}

DBCallData::DBCallData(const RecordingAccess* recordingAccess) : _recordingAccess(recordingAccess) {}

void DBCallData::setFilter(const DBCallFilter& filter)
{
    _filter = filter;
}

void DBCallData::setSort(const QList<DBCallSort>& keys)
{
    // Column 3 descending, then column 5 ascending, gives "CallTime DESC, UserName ASC". An empty
    // list removes the ordering.
    QStringList terms;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
    {
        ESL_ASSERT((*it).column >= 0 && (*it).column < VIEWER_COLUMNS_NUMBER);
        terms << fieldOf((*it).column) + ((*it).descending ? " DESC" : " ASC");
    }
    _orderBy = terms.join(QLatin1String(", "));
}

QString DBCallData::getQuery() const
{
    QString query = "SELECT " + selectList() + " FROM " + DBConsts::sc_fromStatement();
    const QString where = condition();
    // Only "TRUE" is left out. "FALSE" stays as WHERE FALSE, which yields a valid result with all
    // columns and no rows.
    if (where != kTrue)
        query += " WHERE " + where;
    if (!_orderBy.isEmpty())
        query += " ORDER BY " + _orderBy;
    ESL_DEBUG_PRINT(2, "DBCallData::getQuery(): SQL query constructed: %s\n", query.toUtf8().constData());
    return query;
}

QString DBCallData::condition() const
{
    // The program's rights are looked up only now: making them needs the QJ
    // connection, which may not exist yet when the call data is made.
    const QString rights = __callRightCondition(_recordingAccess ? _recordingAccess : RecordingAccess::instance());
    if (rights == kFalse)
        return kFalse;
    const QString filter = __callFilterCondition(_filter);
    if (rights == kTrue)
        return filter;
    if (filter == kTrue)
        return rights;
    // AND binds tighter than OR: without the parentheses the filter would restrict only the last
    // of several rights terms.
    return "(" + rights + ") AND (" + filter + ")";
}

OptimalSqlSelectCursor* DBCallData::createCursor() const
{
    // The statement is fixed here, so later changes of filter, sort or rights do not reach this
    // cursor. The invalid handle makes it look up the default connection at each run.
    return new OptimalSqlSelectCursor(getQuery(), QSqlDatabase());
}

} // namespace Pemtor

QString __callFilterCondition(const Pemtor::DBCallFilter& filter)
{
    using namespace Pemtor;
    QStringList terms;
    // Media types are excluded, not selected, so with both switched off a row of some third type
    // would still pass.
    if (!filter.showCalls)
        terms << fieldOf(VC_MEDIA_TYPE) + " != " + QString::number(kMediaTypeCall);
    if (!filter.showChats)
        terms << fieldOf(VC_MEDIA_TYPE) + " != " + QString::number(kMediaTypeChat);
    if (filter.useFrom)
        terms << fieldOf(VC_CALL_TIME) + " >= " + dateBound(filter.from);
    if (filter.useTo)
        terms << fieldOf(VC_CALL_TIME) + " <= " + dateBound(filter.to);
    // The joined table's id is tested, so 0 also finds calls whose user has no row with IsLast =
    // 1. The group test below works the same way.
    if (filter.useUser)
    {
        terms << (filter.userId ? "User.UserID = " + QString::number(filter.userId)
                                : QStringLiteral("User.UserID IS NULL"));
    }
    if (filter.useGroup)
    {
        terms << (filter.groupId ? "ACDGroup.GroupID = " + QString::number(filter.groupId)
                                 : QStringLiteral("ACDGroup.GroupID IS NULL"));
    }
    if (terms.isEmpty())
        return kTrue;
    return enclosedAndJoined(terms, ") AND (");
}

QString __callRightCondition()
{
    return __callRightCondition(Pemtor::RecordingAccess::instance());
}

QString __callRightCondition(const Pemtor::RecordingAccess* recordingAccess)
{
    using namespace Pemtor;
    // Nobody signed in may see nothing; the user id is not even asked.
    if (!recordingAccess->session().isLoggedIn())
        return kFalse;
    ESL_ASSERT(recordingAccess->isInitialized());

    const RecordingProfile& profile = recordingAccess->profile();
    const bool personal = profile.Manage_Personal || profile.Play_Personal;
    const bool group = profile.Manage_Group || profile.Play_Group;
    const bool emergency = profile.Manage_Emergency || profile.Play_Emergency;
    // Personal and group together cover calls with and without a group, but emergency calls need
    // their own right, so only all three lift the restriction.
    if (personal && group && emergency)
        return kTrue;

    // A call outside any ACD group holds the invalid group id.
    const QString noGroup = idText(DB_ID_invalid());
    const QString isEmergency = fieldOf(VC_IS_EMERGENCY);
    QStringList terms;
    if (personal)
        terms << "ACDGroupID = " + noGroup;
    if (group)
        terms << "ACDGroupID != " + noGroup;
    if (emergency)
        terms << isEmergency + " = 1";
    // Group levels widen what the profile grants, since every term is joined by OR. View-own adds
    // the user's id within its term, so it limits that group alone.
    const QMap<DB_ID, GroupAccess>& levels = recordingAccess->groupAccess();
    for (auto it = levels.cbegin(); it != levels.cend(); ++it)
    {
        switch (it.value())
        {
        case gaNoAccess: break;
        case gaViewOwn:
            terms << "ACDGroupID = " + idText(it.key()) +
                         " AND `Call`.UserID = " + idText(recordingAccess->session().userId());
            break;
        case gaViewAll:
        case gaSupervisor: terms << "ACDGroupID = " + idText(it.key()); break;
        default: ESL_ASSERT(false);
        }
    }
    if (terms.isEmpty())
        return kFalse;
    const QString allowed = enclosedAndJoined(terms, ") OR (");
    // Without the emergency right, emergency calls are cut even from permitted groups: view-all on
    // groups 5 and 7 gives "((ACDGroupID = 5) OR (ACDGroupID = 7)) AND IsEmergency != 1".
    return emergency ? allowed : "(" + allowed + ") AND " + isEmergency + " != 1";
}
