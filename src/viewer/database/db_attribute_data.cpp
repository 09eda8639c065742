/*
 * Builds and runs the SELECT statements behind the filter's user and group lists. A subclass
 * supplies table, id, name and condition, statement() joins them, and refresh() runs the result
 * and fills both the name lookup and the ordered id list. The group list takes its condition from
 * the access rights, which are read anew each time a statement is built.
 */
#include "viewer/database/db_attribute_data.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "ipc/text/ipc_id_text.h"
#include "viewer/database/db_connection.h"
#include "viewer/session/recording_access.h"
#include "viewer/session/recording_access_session.h"
#include "viewer/translatable_string.h"
#include "viewer/user_messages.h"

ESL_DEBUG_GROUP(db_data)

namespace {

constexpr int kIdColumn = 0;
constexpr int kNameColumn = 1;

// CONCAT yields NULL when either half is NULL, and a group may have an empty
// name: such an entry shows its id rather than a blank line.
QString displayName(const QVariant& name, qint64 id)
{
    const QString text = name.toString();
    return text.isEmpty() ? QString::number(id) : text;
}

QString groupTerm(const DB_ID& groupId, Pemtor::GroupAccess level)
{
    switch (level)
    {
    case Pemtor::gaNoAccess: return QString();
    case Pemtor::gaViewOwn:
    case Pemtor::gaViewAll:
    case Pemtor::gaSupervisor: return "GroupID = " + QString::fromLatin1(DB_ID_to_string(groupId).c_str());
    default: ESL_ASSERT(false);
    }
}

} // namespace

namespace Pemtor {

DBAttributeData::~DBAttributeData() = default;

QString DBAttributeData::statement() const
{
    // MySQL sorts by the raw name, so entries that displayName shows as an id come first, where
    // NULL and empty texts sort, and not among the digits.
    return "SELECT " + idField() + ", " + nameField() + " AS __name__ FROM " + table() + " WHERE " + condition() +
           " ORDER BY __name__";
}

void DBAttributeData::refresh()
{
    _names.clear();
    _ids.clear();
    const QString text = statement();
    ESL_DEBUG_PRINT(2, "DBAttributeData::refresh(): SQL query constructed: %s\n", text.toUtf8().constData());
    QSqlQuery query(QSqlDatabase::database());
    if (!query.exec(text))
    {
        DBConnection::traceError();
        criticalMessage(translate(tsNoResponse));
        return;
    }
    // The map is ordered by id, so _ids alone keeps the name order. A repeated id would replace
    // its name but be appended twice: the two agree in size only while the statement returns each
    // id once.
    while (query.next())
    {
        const qint64 id = query.value(kIdColumn).toLongLong();
        _names.insert(id, displayName(query.value(kNameColumn), id));
        _ids.append(id);
    }
}

QString DBAttributeData::name(qint64 id) const
{
    return _names.value(id);
}

QString DBUserData::table() const
{
    return "User";
}
QString DBUserData::idField() const
{
    return "UserID";
}
QString DBUserData::nameField() const
{
    return "CONCAT(FirstName, CONVERT(' ' USING latin1), LastName)";
}
QString DBUserData::condition() const
{
    return "IsLast = 1";
}

QString DBACDGroupData::table() const
{
    return "ACDGroup";
}
QString DBACDGroupData::idField() const
{
    return "GroupID";
}
QString DBACDGroupData::nameField() const
{
    return "GroupName";
}

QString DBACDGroupData::condition() const
{
    const QString rights = __groupRightCondition();
    // The two plain answers are recognised by their exact text, so both functions must spell them
    // alike. Otherwise, with groups 5 and 7 the result is "(IsLast = 1) AND ((GroupID = 5) OR
    // (GroupID = 7))"; the outer parentheses keep IsLast applied to every group.
    if (rights == "FALSE")
        return "FALSE";
    if (rights == "TRUE")
        return "IsLast = 1";
    return "(IsLast = 1) AND (" + rights + ")";
}

} // namespace Pemtor

QString __groupRightCondition()
{
    const Pemtor::RecordingAccess* recordingAccess = Pemtor::RecordingAccess::instance();
    // Nobody signed in may see nothing; the user id is not even asked for.
    if (!recordingAccess->session().isLoggedIn())
        return "FALSE";
    // Checked after the sign-in test, so that a signed-out user gets "FALSE" and not a fatal
    // assertion.
    ESL_ASSERT(recordingAccess->isInitialized());
    const Pemtor::RecordingProfile& profile = recordingAccess->profile();
    // An emergency right opens every group because __callRightCondition admits emergency calls
    // whatever their group. Personal rights do not count here, as they concern calls outside any
    // group.
    if (profile.Manage_Group || profile.Play_Group || profile.Manage_Emergency || profile.Play_Emergency)
        return "TRUE";
    QStringList terms;
    const QMap<DB_ID, Pemtor::GroupAccess>& groupAccess = recordingAccess->groupAccess();
    for (auto entry = groupAccess.cbegin(); entry != groupAccess.cend(); ++entry)
    {
        const QString term = groupTerm(entry.key(), entry.value());
        if (!term.isEmpty())
            terms << term;
    }
    if (terms.isEmpty())
        return "FALSE";
    return "(" + terms.join(") OR (") + ")";
}
