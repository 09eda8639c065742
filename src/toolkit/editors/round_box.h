// A spin box whose arrows step to the next multiple of its single step above
// or below the value.
#pragma once

#include <QSpinBox>

class RoundBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit RoundBox(QWidget* parent = nullptr, const char* name = nullptr);

    // Only the sign of steps counts. A single step of 0, or a range of one
    // value, leaves the value as it is.
    void stepBy(int steps) override;
};
