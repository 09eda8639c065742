// A list box whose items run down each column and then into the next column
// to the right, as many rows as fit in the height.
#pragma once

#include <QListWidget>

class HListView : public QListWidget
{
public:
    explicit HListView(QWidget* parent = nullptr, const char* name = nullptr);

    void relayout();
};
