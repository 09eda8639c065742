// An editable combo box that remembers the texts entered with Return, most
// recent first.
#pragma once

#include <QComboBox>

#include "support/text/history_cache.h"

class HistoryComboBox : public QComboBox
{
    Q_OBJECT

public:
    HistoryComboBox(int maxCount, Qt::CaseSensitivity caseSensitivity, QWidget* parent = nullptr,
                    const char* name = nullptr);

    // Installs the editor as QComboBox does and listens to its Return.
    void setLineEdit(QLineEdit* edit);

    QStringList history() const { return history_.keys(); }

signals:
    void editReturnPressed(const QString& text);

public slots:
    void onEditReturnPressed();

private:
    void connectEditor();

    HistoryCache history_;
};
