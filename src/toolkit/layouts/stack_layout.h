// A layout that gives every item the whole rectangle, so the items lie on top
// of each other and the owner shows the one it wants.
#pragma once

#include <QLayout>
#include <vector>

class StackLayout : public QLayout
{
    Q_OBJECT

public:
    explicit StackLayout(QWidget* parent);
    ~StackLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    Qt::Orientations expandingDirections() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QLayoutItem*> items_;
};
