// A horizontal bar of coloured segments showing a smoothed level, from green
// through yellow to orange.
#pragma once

#include <QFrame>

class LevelMeter : public QFrame
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_MAX_VALUE = 100;

    LevelMeter(int maxValue, QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags f = {});
    explicit LevelMeter(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags f = {});

    int maxValue() const { return maxValue_; }
    int level() const { return level_; }
    // How many segments the current level lights at the current width; none
    // while maxValue is not positive.
    int litSegments() const;

public slots:
    // Takes effect at the next repaint.
    void setMaxValue(int maxValue) { maxValue_ = maxValue; }
    // Averages v with the current level, clamps it to [0, maxValue] and
    // repaints at once.
    void setLevel(int level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int maxValue_;
    int level_ = 0;
};
