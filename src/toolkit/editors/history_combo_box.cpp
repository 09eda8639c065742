/*
 * Stores the text entered with Return in a history and rebuilds the box's list from it, then
 * reports the text to listeners.
 */
#include "toolkit/editors/history_combo_box.h"

#include <QLineEdit>

#include "esl/esl_assert.h"
#include "toolkit/compat/qt3_compat.h"

HistoryComboBox::HistoryComboBox(int maxCount, Qt::CaseSensitivity caseSensitivity, QWidget* parent, const char* name)
    : QComboBox(parent), history_(maxCount, caseSensitivity == Qt::CaseSensitive)
{
    compat::setObjectName(this, name);
    // The box lists the history only; it adds nothing of its own.
    setInsertPolicy(QComboBox::NoInsert);
    // Creates the editor, so it must come before connectEditor(), which needs lineEdit().
    setEditable(true);
    connectEditor();
}

void HistoryComboBox::setLineEdit(QLineEdit* edit)
{
    QComboBox::setLineEdit(edit);
    connectEditor();
}

void HistoryComboBox::connectEditor()
{
    const bool connected =
        bool(connect(lineEdit(), &QLineEdit::returnPressed, this, &HistoryComboBox::onEditReturnPressed));
    ESL_ASSERT(connected &&
               "HistoryComboBox: connect signal \"returnPressed()\" to slot \"onEditReturnPressed()\" failed");
}

void HistoryComboBox::onEditReturnPressed()
{
    const QString text = lineEdit()->text();
    {
        // Rebuilding the list would otherwise signal index changes nobody chose; the block ends
        // before editReturnPressed, which must get out.
        const QSignalBlocker quiet(this);
        history_.insert(text);
        clear();
        addItems(history_.keys());
    }
    emit editReturnPressed(text);
}
