// The call list's model: it runs its statement only when asked, once per
// select, so a refresh costs one query; rows are fetched as the view needs them.
#pragma once

#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>

namespace Pemtor {

class OptimalSqlSelectCursor : public QSqlQueryModel
{
    Q_OBJECT

public:
    // Runs nothing; a default-constructed handle means the default connection.
    OptimalSqlSelectCursor(const QString& query, const QSqlDatabase& db, QObject* parent = nullptr);

    // Runs the stored statement; the arguments are ignored (the statement
    // already holds its filter and order). The field list is built after the
    // first success only.
    bool select(const QString& filter = QString(), const QString& sort = QString());
    // Replaces the statement, runs it and rebuilds the field list on success.
    bool exec(const QString& query);

    const QString& statement() const { return _query; }
    bool isPopulated() const { return _populated; }
    // The result's field descriptions from the last build.
    const QSqlRecord& fields() const { return _fields; }

private:
    bool run();
    void populate();

    // Invalid for the default connection.
    QSqlDatabase _db;
    QString _query;
    bool _populated = false;
    QSqlRecord _fields;
};

} // namespace Pemtor
