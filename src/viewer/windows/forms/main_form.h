// The main window's widgets (filters, call table, message page, chat view,
// play tools), built from main_form.ui, with the constructor of the older
// main-window forms.
#pragma once

#include <QMainWindow>

#include "ui_main_form.h"

class MainForm : public QMainWindow, public Ui::MainForm
{
    Q_OBJECT

public:
    // The object name is set only when given; otherwise the form names itself
    // "MainForm". Every main window starts with an empty status bar.
    explicit MainForm(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags fl = Qt::WindowFlags());
    ~MainForm() override;

protected slots:
    virtual void languageChange();
};
