// A line edit with a small image button inside its frame at each end; each
// button can follow the text and the focus (a clear button, a search mark).
#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QLineEdit>
#include <QMargins>
#include <QPixmap>
#include <QSize>

class ActionButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QPixmap pixmap READ pixmap WRITE setPixmap)

public:
    // How the line edit drives the button.
    enum Mode
    {
        FIXED = 0,             // never changed by the edit
        VISIBLE_WITH_TEXT = 1, // visible exactly while there is text
        ENABLED_WITH_TEXT = 2, // enabled exactly while there is text
        SHOWN_WHEN_IDLE = 3,   // visible only while unfocused and empty
    };

    explicit ActionButton(QWidget* parent = nullptr);

    QPixmap pixmap() const;
    void setPixmap(const QPixmap& pixmap);

    int mode() const { return mode_; }
    void setMode(int mode) { mode_ = mode; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
    QSize pixmapSize_{-1, -1};
    int mode_ = FIXED;
};

class ActionButtonsLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit ActionButtonsLineEdit(QWidget* parent = nullptr);

    void setLeftPixmap(const QPixmap& pixmap);
    void setRightPixmap(const QPixmap& pixmap);
    QPixmap leftPixmap() const { return left_->pixmap(); }
    QPixmap rightPixmap() const { return right_->pixmap(); }

    void setLeftMode(int mode);
    void setRightMode(int mode);
    int leftMode() const { return left_->mode(); }
    int rightMode() const { return right_->mode(); }

    QString leftToolTip() const { return left_->toolTip(); }
    QString rightToolTip() const { return right_->toolTip(); }
    void setLeftToolTip(const QString& tip) { left_->setToolTip(tip); }
    void setRightToolTip(const QString& tip) { right_->setToolTip(tip); }

    ActionButton* leftButton() const { return left_; }
    ActionButton* rightButton() const { return right_; }

signals:
    void leftButtonClicked();
    void rightButtonClicked();
    void escapePressed();
    void downKeyPressed();

public slots:
    void checkButtonsAction(const QString& text);

protected:
    virtual void updateButton(ActionButton* button, const QString& text);

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum Side
    {
        LEFT = 0,
        RIGHT = 1,
    };

    Side sideOf(const ActionButton* button) const { return button == left_ ? LEFT : RIGHT; }
    void applyFocusRule(ActionButton* button, bool focusOut);
    // Gives the side's button room in the text margins (or the saved margin
    // when it is hidden) and places it there.
    void refreshSide(Side side, bool hidden);
    void placeButton(Side side);

    ActionButton* right_;
    ActionButton* left_;
    QMargins savedMargins_;
};
