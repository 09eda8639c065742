/*
 * Mirrors an attribute list into a combo box and remembers which id stands behind which index, in
 * two maps that are each other's inverse. A refresh empties the box and both maps before populate
 * fills them again, and carries the selection across by id, because an entry's index may shift
 * when the list changes.
 */
#include "viewer/windows/db_combo_box_controller.h"

#include <QComboBox>

#include "esl/esl_debug_group.h"
#include "viewer/database/db_attribute_data.h"

ESL_DEBUG_GROUP(db_combo_box_controller)

namespace {

constexpr const char* kEmptyEntry = "<empty>";

} // namespace

DBComboBoxController::DBComboBoxController(QComboBox* comboBox, Pemtor::DBAttributeData* attributeData)
    : _comboBox(comboBox), _attributeData(attributeData)
{}

qint64 DBComboBoxController::currentId() const
{
    ESL_DEBUG_PRINT(3, "DBComboBoxController::currentId()\n");
    // Index 0 and Qt's -1 for no selection have no entry in the map, so both give 0.
    return _idByIndex.value(_comboBox->currentIndex(), 0);
}

void DBComboBoxController::setCurrentId(qint64 id)
{
    ESL_DEBUG_PRINT(3, "DBComboBoxController::setCurrentId(%lli)\n", static_cast<long long>(id));
    const auto entry = _indexById.constFind(id);
    if (entry != _indexById.cend())
        _comboBox->setCurrentIndex(entry.value());
}

void DBComboBoxController::populate()
{
    ESL_DEBUG_PRINT(3, "DBComboBoxController::populate()\n");
    _populated = true;
    _attributeData->refresh();
    _comboBox->insertItem(0, kEmptyEntry);
    int index = 1;
    for (const qint64 id : _attributeData->ids())
    {
        _indexById.insert(id, index);
        _idByIndex.insert(index, id);
        _comboBox->insertItem(index, _attributeData->name(id));
        ++index;
    }
}

void DBComboBoxController::refresh()
{
    ESL_DEBUG_PRINT(2, "DBComboBoxController::refresh()\n");
    // Read before the clearing below, which empties the map this lookup needs.
    const qint64 selected = currentId();
    _comboBox->clear();
    _indexById.clear();
    _idByIndex.clear();
    populate();
    setCurrentId(selected);
}
