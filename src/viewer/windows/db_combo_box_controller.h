// Keeps a filter combo box in step with one attribute list: "<empty>" first,
// then the list's names, and the ids behind the entries.
#pragma once

#include <QMap>
#include <QtGlobal>

class QComboBox;

namespace Pemtor {
class DBAttributeData;
}

class DBComboBoxController
{
public:
    // Neither is owned; the box is not touched until populate.
    DBComboBoxController(QComboBox* comboBox, Pemtor::DBAttributeData* attributeData);
    DBComboBoxController(const DBComboBoxController&) = delete;
    DBComboBoxController& operator=(const DBComboBoxController&) = delete;

    // The selected entry's id; 0 for "<empty>" or no selection.
    qint64 currentId() const;
    // Selects the id's entry when listed, else leaves the selection alone.
    void setCurrentId(qint64 id);
    // Reloads the list and appends its entries to the box.
    void populate();
    // Fills the box again, keeping the selected id when it is still listed.
    void refresh();
    bool isPopulated() const { return _populated; }

private:
    QComboBox* _comboBox;
    Pemtor::DBAttributeData* _attributeData;
    QMap<qint64, int> _indexById;
    QMap<int, qint64> _idByIndex;
    bool _populated = false;
};
