// A layout that holds one widget and keeps it at a fixed ratio of width to
// height, as large as the rectangle allows, centred horizontally.
#pragma once

#include <QLayout>

class HDependsWLayout : public QLayout
{
    Q_OBJECT

public:
    // The widget, when given, is added at once; a ratio that is not positive
    // is refused as setRatio refuses it, leaving the ratio 1.
    HDependsWLayout(QWidget* widget, QWidget* parent, double ratio);
    ~HDependsWLayout() override;

    // Width divided by height.
    double ratio() const { return ratio_; }
    // Ignores 0 and negative ratios.
    void setRatio(double ratio);
    int widthForHeight(int height) const;

    // Holds one widget item; a second item or one of another kind is refused
    // and deleted (its widget stays with its parent).
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

protected:
    QLayoutItem* item() const { return item_; }
    // The largest rectangle of the ratio inside the contents margins of rect,
    // centred in the whole of rect and at the top margin.
    QRect fittedRect(const QRect& rect) const;

private:
    QLayoutItem* item_ = nullptr;
    double ratio_ = 1.0;
};
