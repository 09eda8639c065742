#include "viewer/database/optimal_sql_select_cursor.h"

#include <QSqlError>
#include <QSqlQuery>
#include <utility>

namespace Pemtor {

OptimalSqlSelectCursor::OptimalSqlSelectCursor(const QString& query, const QSqlDatabase& db, QObject* parent)
    : QSqlQueryModel(parent), _db(db), _query(query)
{}

bool OptimalSqlSelectCursor::select(const QString& /*filter*/, const QString& /*sort*/)
{
    const bool ok = run();
    if (ok && !_populated)
        populate();
    return ok;
}

bool OptimalSqlSelectCursor::exec(const QString& query)
{
    _query = query;
    const bool ok = run();
    if (ok)
    {
        _fields.clear();
        populate();
    }
    return ok;
}

bool OptimalSqlSelectCursor::run()
{
    // The default connection is looked up per run, so the cursor holds no
    // reference that would keep it registered.
    QSqlQuery query(_db.isValid() ? _db : QSqlDatabase::database());
    // A forward-only query cannot seek back for rows the view asks for again.
    query.setForwardOnly(false);
    const bool ok = query.exec(_query);
    setQuery(std::move(query));
    return ok && !lastError().isValid();
}

void OptimalSqlSelectCursor::populate()
{
    _fields = record();
    _populated = true;
}

} // namespace Pemtor
