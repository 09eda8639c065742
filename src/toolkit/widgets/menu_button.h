// A push button that acts as a plain button for the left mouse button and
// the keyboard and opens its menu below itself on a right-button release.
#pragma once

#include <QPushButton>

class MenuButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MenuButton(QWidget* parent = nullptr, const char* name = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Runs the push button's handling with the menu taken off, so that it
    // does not pop up the menu itself.
    template <class Handling>
    void withoutMenu(Handling handling);
};
