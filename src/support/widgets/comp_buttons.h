// A push button no wider than its icon or text needs.
#pragma once

#include <QPushButton>
#include <QString>

class CompactButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CompactButton(const QString& text, QWidget* parent = nullptr);
    explicit CompactButton(QWidget* parent = nullptr, const char* name = nullptr);

    QSize sizeHint() const override;
};
