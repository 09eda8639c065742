// The log-in dialog: asks for the QJ system's address, the login name and the
// password, and performs the whole sign-in, shown or (with everything given on
// the command line) without being shown.
#pragma once

#include <QString>
#include <exception>

#include "viewer/windows/forms/connect_form.h"

namespace Pemtor {

class ConnectDialog : public ConnectForm
{
    Q_OBJECT

public:
    explicit ConnectDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                           Qt::WindowFlags fl = Qt::WindowFlags());
    // Wipes the password typed or given.
    ~ConnectDialog() override;

    void setAddress(const QString& address);
    void setLoginName(const QString& loginName);
    // The field gets a copy of its own, so the caller can wipe the password
    // it holds without wiping the field's.
    void setPassword(const QString& password);

    // The address and the login name with blanks trimmed at both ends; the
    // password exactly as typed.
    QString address() const;
    QString loginName() const;
    QString password() const;

    // The sign-in: true when the QJ connection and the recordings database are
    // open. Each failing step has shown its own message box.
    bool tryConnect();

    // Shows the dialog modally. A failure that the sign-in raised while the
    // dialog's event loop ran is raised again from here, once that loop has
    // ended, so it never passes through Qt's event handling.
    int exec() override;

signals:
    // A sign-in attempt begins: what an earlier attempt's session reported no
    // longer counts.
    void signInStarted();

public slots:
    // Runs the sign-in and closes the dialog with Accepted once it succeeds;
    // on failure the dialog stays open with every field as it was, the focus
    // in the password when that was refused.
    void accept() override;
    void updateInterface();

private:
    // The password to correct next: focused, and replaced by what is typed.
    void selectPassword();
    // Empties the password field and overwrites the buffer its text was in.
    void wipePassword();

    std::exception_ptr _signInFailure;
};

} // namespace Pemtor
