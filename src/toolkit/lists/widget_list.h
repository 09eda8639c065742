// A vertical, scrollable list whose rows are whole widgets: one current row
// holds the focus, Up and Down move it, a click or focus anywhere in a row
// selects it, and the rows can be re-sorted by a key each one supplies.
#pragma once

#include <QFrame>
#include <QScrollArea>
#include <memory>
#include <vector>

class QVBoxLayout;
class TimerExecuter;
class WidgetListItem;

class WidgetList : public QScrollArea
{
    Q_OBJECT

public:
    WidgetList(QWidget* parent, int spacing);
    ~WidgetList() override;

    WidgetListItem* current() const { return current_; }
    // The parent for new rows.
    QFrame* container() const { return container_; }
    const std::vector<WidgetListItem*>& items() const { return items_; }

    void setCurrent(WidgetListItem* row);
    void selectFirst();
    bool moveCurrent(bool forward);
    void sort();

    // Called by the rows' constructors and destructors.
    void addItem(WidgetListItem* row);
    void removeItem(WidgetListItem* row);

    void ensureCurrentVisible();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFrame* container_;
    QVBoxLayout* layout_;
    WidgetListItem* current_ = nullptr;
    std::vector<WidgetListItem*> items_;
    std::unique_ptr<TimerExecuter> scrollExecuter_;
};

class WidgetListItem : public QFrame
{
    Q_OBJECT

public:
    WidgetListItem(WidgetList* list, bool selectable);
    ~WidgetListItem() override;

    WidgetList* list() const { return list_; }
    bool isSelectable() const { return selectable_; }

    // Runs when the row stops or starts being current.
    virtual void currentChanged();
    virtual QString sortKey() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectOn(const QEvent* event);

    WidgetList* list_;
    const bool selectable_;
};
