/*
 * Keeps a sorted table from widget to group and looks up the receiver of each FocusIn event in it.
 * The constructor fills the table by walking the widget trees, sorts it, and then takes the
 * starting group from the present focus widget. Destroyed widgets are taken out of the table.
 */
#include "toolkit/widgets/focus_watcher.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>

#include "esl/esl_assert.h"

FocusWatcher::FocusWatcher(QObject* parent, const QList<QWidget*>& groups) : QObject(parent)
{
    WidgetMapper mapper(*this);
    for (QWidget* group : groups)
        mapper(group);
    // The lookup is a binary search, so sorting comes first. The sort is stable: a widget added
    // under two groups keeps the earlier pair in front, and find returns that one.
    map_.sort();
    current_ = map_.find(QApplication::focusWidget(), nullptr);
}

void FocusWatcher::WidgetMapper::operator()(QWidget* widget)
{
    ESL_ASSERT(widget && "WidgetMapper::operator()");
    addTree(widget, widget);
}

void FocusWatcher::WidgetMapper::addTree(QWidget* widget, QWidget* group)
{
    watcher_.watch(widget, group);
    for (QObject* child : widget->children())
    {
        if (child->isWidgetType())
            addTree(static_cast<QWidget*>(child), group);
    }
}

void FocusWatcher::watch(QWidget* widget, QWidget* group)
{
    map_.add(widget, group);
    widget->installEventFilter(this);
    // The pointer is only compared once the widget is gone, never used.
    connect(widget, &QObject::destroyed, this, [this, widget] { forget(widget); });
}

void FocusWatcher::forget(QWidget* widget)
{
    // Pairs naming the widget as their group go too, so a lookup cannot return a destroyed group.
    auto& pairs = map_.pairs();
    // Erasing keeps the order, so the map stays sorted.
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [widget](const auto& pair) { return pair.first == widget || pair.second == widget; }),
                pairs.end());
    if (current_ == widget)
        current_ = nullptr;
}

bool FocusWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType())
    {
        QWidget* group = map_.find(static_cast<QWidget*>(watched), nullptr);
        // A focus move between two widgets of one group finds the same group and emits nothing.
        if (group != current_)
        {
            current_ = group;
            emit changed();
        }
    }
    return QObject::eventFilter(watched, event);
}
