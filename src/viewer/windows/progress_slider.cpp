/*
 * Keeps a second value beside the slider's own, held within its range, and asks for a repaint
 * whenever it is set.
 */
#include "viewer/windows/progress_slider.h"

#include <QtGlobal>

ProgressSlider::ProgressSlider(QWidget* parent, const char* name) : ProgressSlider(Qt::Horizontal, parent, name) {}

ProgressSlider::ProgressSlider(Qt::Orientation orientation, QWidget* parent, const char* name)
    : QSlider(orientation, parent), _progressValue(minimum())
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

void ProgressSlider::setProgressValue(int progressValue)
{
    // Uses the range of this moment; a later range change does not clamp the value again, so set
    // the range first.
    _progressValue = qBound(minimum(), progressValue, maximum());
    update();
}
