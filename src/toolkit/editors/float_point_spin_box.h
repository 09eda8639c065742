// A spin box that edits a decimal number with a fixed number of decimals,
// kept as an integer (the number times a power of ten) by QSpinBox.
#pragma once

#include <QSpinBox>

class QDoubleValidator;

class FloatPointSpinBox : public QSpinBox
{
public:
    explicit FloatPointSpinBox(QWidget* parent = nullptr, const char* name = nullptr);
    ~FloatPointSpinBox() override;

    int decimals() const { return decimals_; }
    // The scale follows n up to 5 decimals and stays at 10^5 beyond (or
    // below 0); the text still shows n decimals.
    void setDecimals(int n);
    int scale() const { return scale_; }

    double minValue() const;
    double maxValue() const;
    void setMinValue(double x);
    void setMaxValue(double x);

    // The number as set, until the box's integer changes otherwise, a
    // change event arrives, or the number no longer rounds to the integer.
    double value() const;
    // Clamps x into the range and keeps it exactly as value().
    void setValue(double x);

    // The nearest integer of x times the scale, halves rounded upward,
    // clamped to the int range (NaN gives 0).
    int toInt(double x) const;

protected:
    void changeEvent(QEvent* event) override;
    QValidator::State validate(QString& text, int& position) const override;
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;

private:
    enum CacheState
    {
        NOT_CACHED,
        CACHED,
        SETTING
    };

    void dropCacheOnIntegerChange();

    int decimals_ = 0;
    int scale_ = 1;
    mutable CacheState cacheState_ = NOT_CACHED;
    double cachedValue_ = 0.0;
    QDoubleValidator* validator_;
};
