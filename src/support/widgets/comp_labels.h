// Labels that report mouse clicks, labels drawn as links or changing pictures, and label animations.
#pragma once

#include <QColor>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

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

void setLabelAnimation(QLabel* label, const QString& fileName);
