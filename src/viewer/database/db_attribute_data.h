// The lists of users and ACD groups the call filter offers, read from the
// recordings database in name order; the group list holds only the groups
// whose calls the signed-in user may see.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

namespace Pemtor {

class DBAttributeData
{
public:
    DBAttributeData() = default;
    virtual ~DBAttributeData();
    DBAttributeData(const DBAttributeData&) = delete;
    DBAttributeData& operator=(const DBAttributeData&) = delete;

    // Reloads the list; a failed statement shows the no-response text and
    // leaves the list empty.
    void refresh();
    // The id's display name; a null text when the id is not listed.
    QString name(qint64 id) const;
    // The ids in the order of the last statement (by name).
    const QList<qint64>& ids() const { return _ids; }
    // The statement refresh runs.
    QString statement() const;

    virtual QString table() const = 0;
    virtual QString idField() const = 0;
    virtual QString nameField() const = 0;
    virtual QString condition() const = 0;

private:
    QMap<qint64, QString> _names;
    QList<qint64> _ids;
};

class DBUserData : public DBAttributeData
{
public:
    QString table() const override;
    QString idField() const override;
    QString nameField() const override;
    QString condition() const override;
};

class DBACDGroupData : public DBAttributeData
{
public:
    QString table() const override;
    QString idField() const override;
    QString nameField() const override;
    // Current groups the signed-in user has rights in; "FALSE" for none.
    QString condition() const override;
};

} // namespace Pemtor

// "TRUE" when the user's profile grants a group or emergency right, else one
// "GroupID = id" term per group with a level above none ("FALSE" for none).
// Not signed in: "FALSE"; fatal before the access rights have arrived.
QString __groupRightCondition();
