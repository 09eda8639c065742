// Operating-system utilities behind one interface: starting detached
// programs, mailing files and the user's locale; plus the time zone's name.
#pragma once

#include <QString>
#include <QStringList>

class IOSUtils
{
public:
    virtual ~IOSUtils();

    // Starts the program detached; true when it started. On failure
    // *errorText, when given, receives the error code's text.
    virtual bool startStandaloneApplication(const QString& program, const QString& workingFolder,
                                            const QStringList& arguments, QString* errorText = nullptr) = 0;
    // No platform here mails files; the default does nothing.
    virtual void emailFile(const QString& address, const QString& subject, const QString& body,
                           const QString& filePath);
    // The user's locale name, such as "en_US"; empty by default.
    virtual QString locale();
};

// The process-wide utilities, made on first use and deleted by the object
// manager's exit queue.
IOSUtils* osUtils();

// The system time zone's id, such as "Europe/Berlin".
QString systemTimeZoneName();
// Separates the items of a list shown as one text.
QString listSeparator();
