// The play widget's position slider: a plain slider that also remembers how
// far the recording is decoded (the progress value).
#pragma once

#include <QSlider>

class ProgressSlider : public QSlider
{
    Q_OBJECT

public:
    explicit ProgressSlider(QWidget* parent = nullptr, const char* name = nullptr);
    explicit ProgressSlider(Qt::Orientation orientation, QWidget* parent = nullptr, const char* name = nullptr);

    int progressValue() const { return _progressValue; }

public slots:
    // Clamped to the slider's range.
    void setProgressValue(int progressValue);

private:
    int _progressValue;
};
