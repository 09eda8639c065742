// Tool tips per element of a scroll view: a hint provider names the text and
// the rectangle it belongs to; ListViewHintProvider shows the full text of
// list-view cells that are cut off.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class QAbstractScrollArea;
class QHelpEvent;
class QTreeWidget;

class HintProvider
{
public:
    virtual ~HintProvider() = default;
    // The tip text for a point in the viewport; may fill the rectangle the
    // tip belongs to and name another widget as the tip's widget. An empty
    // text means no tip.
    virtual QString hint(const QPoint& viewportPos, QRect& rect, QWidget*& widget) = 0;
};

class ListViewHintProvider : public HintProvider
{
public:
    explicit ListViewHintProvider(QTreeWidget* listView);

    QString hint(const QPoint& viewportPos, QRect& rect, QWidget*& widget) override;

private:
    QPointer<QTreeWidget> listView_;
};

// A child of the scroll view; owns the provider.
class ElementTip : public QObject
{
    Q_OBJECT

public:
    ElementTip(QAbstractScrollArea* view, HintProvider* provider);
    ~ElementTip() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool comesFromTipWidget(const QObject* watched) const;
    void showTip(QHelpEvent& event);

    QPointer<QWidget> tipWidget_;
    std::unique_ptr<HintProvider> provider_;
};
