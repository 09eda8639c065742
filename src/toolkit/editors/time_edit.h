// A time edit ("h:mm") whose minute section steps to fixed multiples of a
// minute step within the hour.
#pragma once

#include <QTimeEdit>

#include <cstddef>

class TimeEdit : public QTimeEdit
{
    Q_OBJECT

public:
    // A step of 0 counts as 1.
    explicit TimeEdit(size_t minuteStep, QWidget* parent = nullptr);

    size_t minuteStep() const { return minuteStep_; }
    void stepBy(int steps) override;

private:
    int steppedMinute(int steps, int minute) const;

    size_t minuteStep_;
};
