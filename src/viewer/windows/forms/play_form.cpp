/*
 * Builds the player's widgets and passes icon requests on to the function the forms share.
 */
#include "viewer/windows/forms/play_form.h"

#include "viewer/windows/forms/form_icons.h"

PlayForm::PlayForm(QWidget* parent, const char* name, Qt::WindowFlags fl) : QWidget(parent, fl)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
}

PlayForm::~PlayForm() = default;

QPixmap PlayForm::qt_get_icon(int index)
{
    // The leading :: reaches the global function; without it the method would call itself.
    return ::qt_get_icon(index);
}

void PlayForm::languageChange()
{
    retranslateUi(this);
}
