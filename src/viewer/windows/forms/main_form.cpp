/*
 * Builds the main window's widgets from the generated layout, then sets two alignments, the
 * settings icon and the status bar in code.
 */
#include "viewer/windows/forms/main_form.h"

#include <QStatusBar>

#include "viewer/windows/forms/form_icons.h"

MainForm::MainForm(QWidget* parent, const char* name, Qt::WindowFlags fl) : QMainWindow(parent, fl)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    // The older group boxes kept their content at the top.
    filterColumnLayout->setAlignment(gridLayout, Qt::AlignTop);
    toolColumnLayout->setAlignment(hboxLayout1, Qt::AlignTop);
    _settingsButton->setIcon(QIcon(qt_get_icon(0)));
    // Called for its side effect: QMainWindow creates the status bar when first asked for it.
    statusBar();
}

MainForm::~MainForm() = default;

void MainForm::languageChange()
{
    retranslateUi(this);
}
