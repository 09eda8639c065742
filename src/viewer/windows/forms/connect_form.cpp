/*
 * Sets up the log-in dialog; a given name goes in before setupUi, whose generated code names the
 * form only while it has none.
 */
#include "viewer/windows/forms/connect_form.h"

ConnectForm::ConnectForm(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl) : QDialog(parent, fl)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setupUi(this);
}

ConnectForm::~ConnectForm() = default;

void ConnectForm::init() {}

void ConnectForm::destroy() {}

void ConnectForm::languageChange()
{
    retranslateUi(this);
}
