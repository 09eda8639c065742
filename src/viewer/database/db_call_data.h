// The call list's SQL statement: the recorded calls joined with their user and
// ACD group, restricted to what the signed-in user may see and to the filter,
// in the order of the sort keys.
#pragma once

#include <QList>
#include <QString>

#include "viewer/database/db_call_filter.h"

namespace Pemtor {

class OptimalSqlSelectCursor;
class RecordingAccess;

// One sort key; the first in a list is the primary one.
struct DBCallSort
{
    int column = 0;     // a viewer column id, 0 to 7
    int descending = 0; // nonzero for descending
};

namespace DBConsts {
// The tables of the call list and how they are joined.
QString sc_fromStatement();
} // namespace DBConsts

class DBCallData
{
public:
    // The rights are read from recordingAccess, or from the program's one when
    // it is null; it must outlive this object.
    explicit DBCallData(const RecordingAccess* recordingAccess = nullptr);

    void setFilter(const DBCallFilter& filter);
    // A column outside the viewer columns is fatal.
    void setSort(const QList<DBCallSort>& keys);

    // The complete statement, built from the rights in force now.
    QString getQuery() const;
    // The WHERE text: "TRUE" when nothing restricts, "FALSE" when nothing is
    // allowed.
    QString condition() const;
    // A new cursor over getQuery() on the default connection, run by nobody
    // yet; the caller owns it.
    OptimalSqlSelectCursor* createCursor() const;

private:
    const RecordingAccess* _recordingAccess;
    DBCallFilter _filter;
    // The ORDER BY text without the keywords; empty for no ordering.
    QString _orderBy;
};

} // namespace Pemtor

// The two halves of the call list's WHERE text; each answers "TRUE" for no
// restriction. The rights answer "FALSE" while nobody is signed in, and are
// fatal before the access rights have arrived; without an argument they are
// the program's RecordingAccess.
QString __callFilterCondition(const Pemtor::DBCallFilter& filter);
QString __callRightCondition();
QString __callRightCondition(const Pemtor::RecordingAccess* recordingAccess);
