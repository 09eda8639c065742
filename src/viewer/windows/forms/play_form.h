// The player's widgets (play, pause and stop labels, position and volume
// sliders, description line), built from play_form.ui.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "ui_play_form.h"

class PlayForm : public QWidget, public Ui::PlayForm
{
    Q_OBJECT

public:
    // The object name is set only when given; otherwise the form names itself
    // "PlayForm".
    explicit PlayForm(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags fl = Qt::WindowFlags());
    ~PlayForm() override;

    // The form's two embedded 22 x 22 icons by number; others give an empty
    // pixmap.
    static QPixmap qt_get_icon(int index);

protected slots:
    virtual void languageChange();
};
