// A list view whose Delete key removes the current row from the model.
#pragma once

#include <QListView>

class YListView : public QListView
{
    Q_OBJECT

public:
    explicit YListView(QWidget* parent = nullptr);

signals:
    // The display text of a row the Delete key removed.
    void itemDeleted(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
