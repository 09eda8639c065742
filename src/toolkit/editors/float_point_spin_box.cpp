#include "toolkit/editors/float_point_spin_box.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QDoubleValidator>
#include <QEvent>

#include "esl/esl_assert.h"
#include "toolkit/compat/qt3_compat.h"

namespace {

constexpr int MAX_SCALED_DECIMALS = 5;

int powerOfTen(int n)
{
    int result = 1;
    for (int i = 0; i < n; ++i)
        result *= 10;
    return result;
}

} // namespace

FloatPointSpinBox::FloatPointSpinBox(QWidget* parent, const char* name)
    : QSpinBox(parent), validator_(new QDoubleValidator(this))
{
    compat::setObjectName(this, name);
    connect(this, &QSpinBox::valueChanged, this, &FloatPointSpinBox::dropCacheOnIntegerChange);
    setDecimals(1);
}

FloatPointSpinBox::~FloatPointSpinBox()
{
    delete validator_;
}

void FloatPointSpinBox::setDecimals(int n)
{
    decimals_ = n;
    scale_ = powerOfTen(n >= 0 && n <= MAX_SCALED_DECIMALS ? n : MAX_SCALED_DECIMALS);
    // The same integer now reads as another text: setting the special text
    // again makes the box rewrite its text without reporting an edit.
    setSpecialValueText(specialValueText());
}

double FloatPointSpinBox::minValue() const
{
    return minimum() / double(scale_);
}

double FloatPointSpinBox::maxValue() const
{
    return maximum() / double(scale_);
}

void FloatPointSpinBox::setMinValue(double x)
{
    setMinimum(toInt(x));
}

void FloatPointSpinBox::setMaxValue(double x)
{
    setMaximum(toInt(x));
}

double FloatPointSpinBox::value() const
{
    if (cacheState_ == CACHED && toInt(cachedValue_) != QSpinBox::value())
        cacheState_ = NOT_CACHED;
    return cacheState_ != NOT_CACHED ? cachedValue_ : QSpinBox::value() / double(scale_);
}

void FloatPointSpinBox::setValue(double x)
{
    cacheState_ = SETTING;
    cachedValue_ = std::clamp(x, minValue(), maxValue());
    QSpinBox::setValue(toInt(cachedValue_));
    cacheState_ = CACHED;
}

int FloatPointSpinBox::toInt(double x) const
{
    const double scaled = scale_ * x;
    if (std::isnan(scaled))
        return 0;
    if (scaled < double(INT_MIN))
        return INT_MIN;
    if (scaled > double(INT_MAX))
        return INT_MAX;
    // floor(a + 0.5) is the half-upward rounding for both signs, without
    // the a - 1 that would leave the int range at its lower end.
    return static_cast<int>(std::clamp(std::floor(scaled + 0.5), double(INT_MIN), double(INT_MAX)));
}

void FloatPointSpinBox::changeEvent(QEvent* event)
{
    QSpinBox::changeEvent(event);
    if (cacheState_ == CACHED)
        cacheState_ = NOT_CACHED;
}

QValidator::State FloatPointSpinBox::validate(QString& text, int& position) const
{
    ESL_ASSERT(validator_);
    return validator_->validate(text, position);
}

QString FloatPointSpinBox::textFromValue(int value) const
{
    return QString::asprintf("%.*f", decimals_, value / double(scale_));
}

int FloatPointSpinBox::valueFromText(const QString& text) const
{
    // Read as a double and rounded: single precision with truncation would
    // turn a typed "2.35" into 2.34.
    return toInt(text.toDouble());
}

void FloatPointSpinBox::dropCacheOnIntegerChange()
{
    if (cacheState_ == CACHED)
        cacheState_ = NOT_CACHED;
}
