// The toolkit's page container: a stack of pages under a TabBar whose tab i
// always names page i, kept in step when the bar moves a tab to its bottom
// row. ChildWrapper hosts one child that can float as a window and come back.
#pragma once

#include <QWidget>

#include "toolkit/layouts/tabbar.h"

class QStackedWidget;
class QStyleOptionTabWidgetFrame;

class TabWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex)
    Q_PROPERTY(int count READ count)
    Q_PROPERTY(QSize iconSize READ iconSize WRITE setIconSize)
    Q_PROPERTY(QIcon closeIcon READ closeIcon WRITE setCloseIcon)

public:
    explicit TabWidget(QWidget* parent = nullptr);

    void setTabBar(TabBar* bar);
    TabBar* tabBar() const;

    int insertTab(int index, QWidget* page, const QIcon& icon, const QString& label);
    int insertTab(int index, QWidget* page, const QString& label);
    int addTab(QWidget* page, const QIcon& icon, const QString& label);
    int addTab(QWidget* page, const QString& label);
    void removeTab(int index);

    QWidget* widget(int index) const;
    QWidget* currentWidget() const;
    int indexOf(QWidget* page) const;
    bool containsWidget(QWidget* page) const;
    int count() const;
    bool isEmpty() const;
    int currentIndex() const;

    QString tabText(int index) const;
    void setTabText(int index, const QString& text);
    QIcon tabIcon(int index) const;
    void setTabIcon(int index, const QIcon& icon);
    QString tabToolTip(int index) const;
    void setTabToolTip(int index, const QString& tip);
    QString tabWhatsThis(int index) const;
    void setTabWhatsThis(int index, const QString& text);
    bool isTabEnabled(int index) const;
    void setTabEnabled(int index, bool enable);
    QSize iconSize() const;
    void setIconSize(const QSize& size);
    QIcon closeIcon() const;
    void setCloseIcon(const QIcon& icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setCurrentIndex(int index);
    void showTab(int index);
    void showWidget(int index);
    void rebuildStack(int index);

signals:
    void currentChanged(int index);
    void closeTabClicked(int index);
    void tabDoubleClicked(int index);
    void initiateDrag(int index);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

    void initStyleOption(QStyleOptionTabWidgetFrame* option) const;

private:
    void setUpLayout();

    TabBar* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QRect panelRect_;
};

class ChildWrapper : public QWidget
{
public:
    explicit ChildWrapper(QWidget* parent = nullptr);
    ~ChildWrapper() override;

    // Takes the first child given; the child stays for the wrapper's life.
    void setChild(QWidget* child);
    QWidget* child() const;
    // Floats the child as a window over the wrapper's parent.
    void detachChild();
    // Takes the floating child back; the parent takes its size and place.
    void attachChild();

    static void placeOver(QWidget* target, QWidget* reference, bool show);

private:
    QWidget* child_ = nullptr;
};
