// A spin box that reports every edit of its text at once as a change of its
// text and value, once each per keystroke.
#pragma once

#include <QSpinBox>

class SpinBox : public QSpinBox
{
    Q_OBJECT

public:
    SpinBox(int minValue, int maxValue, int step, QWidget* parent = nullptr, const char* name = nullptr);
    explicit SpinBox(QWidget* parent = nullptr, const char* name = nullptr);

private slots:
    // Named apart from QSpinBox's textChanged signal, which it would hide.
    void reportEditedText(const QString& txt);

private:
    void connectEditor();
};
