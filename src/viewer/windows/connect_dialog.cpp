#include "viewer/windows/connect_dialog.h"

#include <QIcon>
#include <utility>

#include "esl/esl_assert.h"
#include "support/text/secret_text.h"
#include "viewer/database/db_connection.h"
#include "viewer/session/qj_connection.h"

namespace Pemtor {

namespace {

const char* const programIconPath = ":/images/icons/pemtor.png";
const char* const databaseName = "messagerecording";

} // namespace

ConnectDialog::ConnectDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl)
    : ConnectForm(parent, name, modal, fl)
{
    setWindowIcon(QIcon(QString::fromLatin1(programIconPath)));
    const bool addressConnected =
        static_cast<bool>(connect(_addressEdit, &QLineEdit::textChanged, this, &ConnectDialog::updateInterface));
    ESL_ASSERT(addressConnected &&
               "ConnectDialog: connect _addressEdit textChanged(const QString&) to updateInterface()");
    const bool loginConnected =
        static_cast<bool>(connect(_loginNameEdit, &QLineEdit::textChanged, this, &ConnectDialog::updateInterface));
    ESL_ASSERT(loginConnected &&
               "ConnectDialog: connect _loginNameEdit textChanged(const QString&) to updateInterface()");
    updateInterface();
}

ConnectDialog::~ConnectDialog()
{
    wipePassword();
}

void ConnectDialog::setAddress(const QString& address)
{
    _addressEdit->setText(address);
}

void ConnectDialog::setLoginName(const QString& loginName)
{
    _loginNameEdit->setText(loginName);
}

void ConnectDialog::setPassword(const QString& password)
{
    _passwordEdit->setText(QString(password.constData(), password.size()));
}

QString ConnectDialog::address() const
{
    return _addressEdit->text().trimmed();
}

QString ConnectDialog::loginName() const
{
    return _loginNameEdit->text().trimmed();
}

QString ConnectDialog::password() const
{
    return _passwordEdit->text();
}

bool ConnectDialog::tryConnect()
{
    emit signInStarted();
    QJConnection* connection = QJConnection::instance();
    // What an earlier attempt opened goes before its session does, so that
    // the database hears a goodbye instead of losing the connection.
    DBConnection::close();
    if (!connection->open(address(), loginName(), password()))
        return false;
    QString mysqlAddress;
    QString mysqlLoginName;
    QString mysqlPassword;
    const ScopedSecretWipe wipeMysqlPassword(mysqlPassword);
    if (!connection->getMysqlLogin(&mysqlAddress, &mysqlLoginName, &mysqlPassword))
        return false;
    // The database is reached through a local socket named after the login.
    return DBConnection::open(loginName(), databaseName, mysqlLoginName, mysqlPassword);
}

int ConnectDialog::exec()
{
    const int result = ConnectForm::exec();
    if (_signInFailure)
        std::rethrow_exception(std::exchange(_signInFailure, nullptr));
    return result;
}

void ConnectDialog::accept()
{
    // The sign-in processes events while the address resolves: nothing may be
    // clicked or typed meanwhile, a second OK above all.
    setEnabled(false);
    bool connected = false;
    try
    {
        connected = tryConnect();
    }
    catch (...)
    {
        _signInFailure = std::current_exception();
    }
    setEnabled(true);
    if (_signInFailure)
        reject();
    else if (connected)
        QDialog::accept();
    else if (QJConnection::instance()->passwordRefused())
        selectPassword();
}

void ConnectDialog::selectPassword()
{
    _passwordEdit->setFocus(Qt::OtherFocusReason);
    _passwordEdit->selectAll();
}

void ConnectDialog::wipePassword()
{
    QString typed = _passwordEdit->text();
    // Setting a text (not clear(), which records the removed characters for
    // undo) also drops the field's undo history; the field then no longer
    // shares the buffer, and typed is its last holder.
    _passwordEdit->setText(QString());
    wipeSecret(typed);
}

void ConnectDialog::updateInterface()
{
    _okButton->setEnabled(!address().isEmpty() && !loginName().isEmpty());
}

} // namespace Pemtor
