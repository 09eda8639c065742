// Tells which of several widget groups holds the keyboard focus, and signals
// when the focus moves into another group.
#pragma once

#include <QList>
#include <QObject>
#include <QWidget>

#include "toolkit/widgets/widget_mapper.h"

class FocusWatcher : public QObject
{
    Q_OBJECT

public:
    // Each group is a widget with all its descendants at the time of the
    // call; a widget under two groups belongs to the one listed first.
    FocusWatcher(QObject* parent, const QList<QWidget*>& groups);

    // The group holding the focus; null when the focus is in no group.
    QWidget* currentWidget() const { return current_; }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Pairs the group widget and every widget below it with the group.
    class WidgetMapper
    {
    public:
        explicit WidgetMapper(FocusWatcher& watcher) : watcher_(watcher) {}
        void operator()(QWidget* group);

    private:
        void addTree(QWidget* widget, QWidget* group);

        FocusWatcher& watcher_;
    };

    void watch(QWidget* widget, QWidget* group);
    void forget(QWidget* widget);

    Mapper<QWidget*, QWidget*> map_;
    QWidget* current_ = nullptr;
};
