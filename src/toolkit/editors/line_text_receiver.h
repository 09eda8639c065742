// A line edit that collects the text an extractor passes on: a type-ahead
// search field.
#pragma once

#include "toolkit/editors/action_button_line_edit.h"
#include "toolkit/editors/text_extractor.h"

class LineTextReceiver : public ActionButtonsLineEdit, public TextReceiver
{
    Q_OBJECT

public:
    explicit LineTextReceiver(QWidget* parent = nullptr);

    // Takes the keyboard focus without the focus move emptying the text.
    void takeFocus();

    void clearText() override;
    void appendText(const QString& text) override;
    void removeLastChar() override;

private:
    bool takingFocus_ = false;
};
