// Small widgets and widget helpers shared by the forms and the UI toolkit:
// clickable labels, a compact push button, scoped helpers, a menu filler and
// free functions for palettes, tab orders and item views.
#pragma once

#include <vector>

#include <QByteArray>
#include <QColor>
#include <QEvent>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QString>

class QAction;
class QLayout;
class QLayoutItem;
class QLineEdit;
class QMenu;
class QPainter;
class QTextEdit;
class QTreeWidgetItem;
class QTreeWidgetItemIterator;

// A label that reports clicks, double clicks and moves; every signal carries
// the label's bottom-left corner on the screen, where a popup would go.
class MouseQLabel : public QLabel
{
    Q_OBJECT

public:
    explicit MouseQLabel(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    explicit MouseQLabel(const QString& text, QWidget* parent = nullptr, const char* name = nullptr,
                         Qt::WindowFlags flags = {});

    // The global position of the local point (0, height - 1).
    QPoint bottomLeftPoint() const;

signals:
    void rightButtonClicked(const QPoint& xy);
    void leftButtonClicked(const QPoint& xy);
    void doubleClicked(const QPoint& xy);
    void moveEvent(const QPoint& xy);

protected:
    // The signal above would hide the move handler.
    using QLabel::moveEvent;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// A label drawn as a link or as pictures that change while it is
// highlighted (enabled and hovered or focused) and while it is disabled.
class ClickableQLabel : public MouseQLabel
{
    Q_OBJECT

public:
    explicit ClickableQLabel(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
    explicit ClickableQLabel(const QString& text, QWidget* parent = nullptr, const char* name = nullptr,
                             Qt::WindowFlags flags = {});

    bool isHighlighted() const;
    void refreshLook();

    void setIcon(const QIcon& icon);
    void setHoverPixmap(const QPixmap& picture);
    void setDisabledPixmap(const QPixmap& picture);
    void setEnabledAndRefresh(bool enabled);
    void setFont(const QFont& font);
    void setUnderlineWhenEnabled(bool underline);
    void setTextPalette(const QPalette& palette);
    void setMargin(int pixels);
    void setFocusPolicy(Qt::FocusPolicy policy);

    QPixmap normalPixmap() const { return _normalPixmap; }
    QPixmap hoverPixmap() const { return _hoverPixmap; }
    QPixmap disabledPixmap() const { return _disabledPixmap; }
    // The picture painting uses now: null while the label paints as text.
    QPixmap currentPixmap() const;
    // Where the current picture goes inside the label.
    QRect pixmapRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    virtual void setPixmap(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void init();
    void applyFont(const QFont& font);
    void pixmapsChanged();
    QSize pixmapSizeHint() const;

    QPixmap _hoverPixmap;
    QPixmap _normalPixmap;
    QPixmap _disabledPixmap;
    bool _normalUnderline = false;
    bool _underlineWhenEnabled = false;
    QColor _textColor;
    // Kept apart from the focus frame's extra pixel, so that repeated
    // setFocusPolicy calls do not widen the margin.
    int _baseMargin = 0;
    bool _hovered = false;
};

// A push button no wider than its icon or text needs.
class CompactButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CompactButton(const QString& text, QWidget* parent = nullptr);
    explicit CompactButton(QWidget* parent = nullptr, const char* name = nullptr);

    QSize sizeHint() const override;
};

// Holds back the widget's repaints while it lives and repaints what they
// covered, once, when it goes.
class QWidgetUpdateLocker : public QObject
{
    Q_OBJECT

public:
    explicit QWidgetUpdateLocker(QWidget* widget);
    ~QWidgetUpdateLocker() override;

    QRect collectedRect() const { return _rect; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _widget;
    QRect _rect;
};

class PainterSaver
{
public:
    explicit PainterSaver(QPainter* painter);
    ~PainterSaver();
    PainterSaver(const PainterSaver&) = delete;
    PainterSaver& operator=(const PainterSaver&) = delete;

private:
    QPainter* _painter;
};

// Unblocks the signals when it goes, whatever they were before.
class SignalBlocker
{
public:
    explicit SignalBlocker(QObject* object);
    ~SignalBlocker();
    SignalBlocker(const SignalBlocker&) = delete;
    SignalBlocker& operator=(const SignalBlocker&) = delete;

private:
    QObject* _object;
};

// A byte array over outside memory, not copied. Copies taken of array()
// while it lives must be detached before the memory goes.
class RawByteArray
{
public:
    RawByteArray(const char* data, int length);
    ~RawByteArray();
    RawByteArray(const RawByteArray&) = delete;
    RawByteArray& operator=(const RawByteArray&) = delete;

    QByteArray& array() { return _array; }

private:
    QByteArray _array;
};

// Fills a menu so that it never shows a separator at its end or two in a row.
class MenuFiller
{
public:
    explicit MenuFiller(QMenu* menu);

    void addSeparator();
    QAction* addSubmenu(const QString& text, QMenu* submenu);
    QAction* addItem(const QString& text, const QObject* receiver, const char* slot,
                     const QKeySequence& shortcut = QKeySequence(), const QIcon& picture = QIcon());

private:
    void insertPendingSeparator();

    QMenu* _menu;
    bool _separatorPending = false;
};

// Matches an item whose text in the column begins with the prefix, letter
// case ignored; the prefix must not be empty.
class ItemTextPrefixMatcher
{
public:
    ItemTextPrefixMatcher(const QString& pattern, int column);

    bool operator()(const QTreeWidgetItem* item) const;

private:
    QString pattern_;
    int _column;
};

// The posted event type by which the toolkit announces inserted children
// (registered once).
QEvent::Type childInsertedEventType();

void setShown(QWidget* widget, bool shown);
int toIntOr(const QString& text, int defaultValue);
unsigned toUIntOr(const QString& text, unsigned defaultValue);
QString signText(bool positive);
// Shared storage that the next call overwrites.
QColor& globalColor(Qt::GlobalColor color);
void setTabOrderChain(const std::vector<QWidget*>& widgets);
// Returns the last widget of the chain (first when the list holds none).
QWidget* setTabOrderRecursive(QWidget* first, const QObjectList& objects);
void flushChildInsertedEvents(QObject* object);
void addLayoutItem(QLayout* layout, QLayoutItem* item);
void selectListViewItem(QTreeWidgetItem* item, QTreeWidgetItem* other);
bool operator==(const QTreeWidgetItemIterator& left, const QTreeWidgetItemIterator& right);
void setReadOnlyLook(QLineEdit* edit, bool readOnly);
void setDisabledBackground(QWidget* widget, const QColor& color);
void setEnabledKeepBackground(QWidget* widget, bool enabled);
bool hasVisibleChildWidgets(const QObject* object);
QPoint fitMenuPosition(const QMenu* menu, const QPoint& point);
QString escapeDoubleColons(const QString& text);
void setLabelAnimation(QLabel* label, const QString& fileName);
// A point just below the link to the target in the edit's viewport, or
// (0, 0) when the link is not found.
QPoint findAnchorPoint(QTextEdit* edit, const QString& target);
