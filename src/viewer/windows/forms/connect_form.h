// The log-in dialog's widgets (address, login name, password, OK and Cancel),
// built from connect_form.ui, with the dialog constructor of the older forms.
#pragma once

#include <QDialog>

#include "ui_connect_form.h"

class ConnectForm : public QDialog, public Ui::ConnectForm
{
    Q_OBJECT

public:
    // The object name is set only when given; otherwise the form names itself
    // "ConnectForm".
    explicit ConnectForm(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                         Qt::WindowFlags fl = Qt::WindowFlags());
    ~ConnectForm() override;

public slots:
    virtual void init();
    virtual void destroy();

protected slots:
    virtual void languageChange();
};
