// The toolkit's own tab strip: tabs wrap into further rows instead of
// scrolling, every row is filled, the current tab always sits in the bottom
// row, each tab carries a close button, and drags are only reported.
#pragma once

#include <QColor>
#include <QEvent>
#include <QIcon>
#include <QList>
#include <QRect>
#include <QVariant>
#include <QWidget>

class QStyleOptionTab;

// TabWidget pairs this bar with a stack of pages by index: it answers currentChanged with a page
// switch and tabMovedBottom with a page move. Selecting a tab can therefore renumber tabs, and an
// index kept from before may name another tab afterwards.
class TabBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex)
    Q_PROPERTY(int count READ count)
    Q_PROPERTY(QSize iconSize READ iconSize WRITE setIconSize)
    Q_PROPERTY(QIcon closeIcon READ closeIcon WRITE setCloseIcon)

public:
    // A default Tab is enabled, sits in row 0 and has a null rect and an invalid textColor, so a
    // colour nobody set can be told from black.
    struct Tab
    {
        bool enabled = true;
        int shortcutId = 0;
        QString text;
        QString toolTip;
        QString whatsThis;
        QIcon icon;
        QRect rect;
        QColor textColor;
        QVariant data;
        int row = 0;
    };

    explicit TabBar(QWidget* parent = nullptr);
    ~TabBar() override;

    int insertTab(int index, const QIcon& icon, const QString& text);
    int insertTab(int index, const QString& text);
    int addTab(const QString& text);
    int addTab(const QIcon& icon, const QString& text);
    void removeTab(int index);
    int count() const;
    int currentIndex() const;

    QString tabText(int index) const;
    void setTabText(int index, const QString& text);
    QString tabToolTip(int index) const;
    void setTabToolTip(int index, const QString& tip);
    QString tabWhatsThis(int index) const;
    void setTabWhatsThis(int index, const QString& text);
    QIcon tabIcon(int index) const;
    void setTabIcon(int index, const QIcon& icon);
    QColor tabTextColor(int index) const;
    void setTabTextColor(int index, const QColor& color);
    QVariant tabData(int index) const;
    void setTabData(int index, const QVariant& data);
    bool isTabEnabled(int index) const;
    void setTabEnabled(int index, bool enabled);

    QRect tabRect(int index) const;
    int tabAt(const QPoint& pos) const;
    // Virtual, so a subclass can give its tabs other sizes.
    virtual QSize tabSizeHint(int index) const;
    QRect iconRect(int index) const;
    QRect closeRect(int index) const;
    QSize closeIconSize() const;

    QSize iconSize() const;
    void setIconSize(const QSize& size);
    QIcon closeIcon() const;
    void setCloseIcon(const QIcon& icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Lays the tabs out again now when visible, else on the next use.
    void refresh();

public slots:
    // TabWidget::setCurrentIndex goes through here and does not touch its pages itself; they
    // follow when currentChanged arrives.
    void setCurrentIndex(int index);
    void next();
    void previous();

signals:
    void currentChanged(int index);
    // TabWidget reads index as the tab's place before the move: it takes the page found there and
    // appends it. With four tabs, index 1 makes page 1 the new page 3.
    void tabMovedBottom(int index);
    void initiateDrag(int index);
    // TabWidget passes this on as its own signal and removes nothing, so closing is up to whoever
    // listens.
    void closeTabClicked(int id);
    void tabDoubleClicked(int id);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

    void initStyleOption(QStyleOptionTab* option, int index) const;

private:
    // -1 fails this test, and with no tabs so does 0.
    bool isValidIndex(int index) const { return index >= 0 && index < tabs_.size(); }
    void layoutTabs();
    // The geometry is a cache that const readers may bring up to date.
    void ensureLayout() const;
    void distributeRow(int from, int to, int avail);
    void moveTabToBottom(int index);
    void selectNextEnabled(int step);
    void updateCursor(const QPoint& pos);
    // A reference into tabs_ goes stale once the list has tabs inserted or removed.
    void grabTabShortcut(Tab& tab);
    void endDrag();
    int tabHSpace() const;
    bool selectsOn(QEvent::Type type) const;
    bool handleHover(QEvent* event);

    // This and the two indexes below start at -1, which isValidIndex rejects, so a new bar has no
    // current, pressed or dragged tab.
    int currentIndex_ = -1;
    int pressedIndex_ = -1;
    int dragIndex_ = -1;
    QPoint pressPos_;
    // Neither this flag nor tabs_ is mutable, so the const ensureLayout cannot write them without
    // casting const away.
    bool layoutDirty_ = false;
    QList<Tab> tabs_;
    int rowCount_ = 1;
    // QSize counts -1 by -1 as invalid but 0 by 0 as valid, so an unset size stays distinct from
    // an empty one.
    QSize iconSize_{-1, -1};
    QRect hoverRect_;
    QIcon closeIcon_;
    // Set while the drag cursor is ours to restore.
    bool dragCursorSet_ = false;
};
