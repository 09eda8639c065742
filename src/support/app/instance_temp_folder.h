// This process's own folder inside the user's private temporary folder. A
// start removes what earlier instances left, and only that: each instance
// holds a lock on a file in its folder while it runs, and the system lets go
// of the lock when the process ends, however it ends.
#pragma once

#include <QString>
#include <chrono>

class InstanceTempFolder
{
public:
    // Makes a new folder "instance-XXXXXX" (mode 0700) in parent and locks it;
    // on failure path() is empty and error() says why.
    explicit InstanceTempFolder(const QString& parent);
    // Removes the folder with everything in it, its lock file last.
    ~InstanceTempFolder();
    InstanceTempFolder(const InstanceTempFolder&) = delete;
    InstanceTempFolder& operator=(const InstanceTempFolder&) = delete;

    QString path() const { return _path; }
    QString error() const { return _error; }

    // An instance folder without a lock file is one still being made (its
    // lock follows a few calls later) until it has stood unchanged this long;
    // then it is the leftover of a start that ended before locking it.
    static constexpr std::chrono::minutes unlockedFolderAge{5};

    // Removes each instance folder in parent whose lock no running instance
    // holds, with what it holds, its lock file last: a folder that cannot be
    // emptied keeps it, so a later start tries again. Returns how many
    // folders went.
    static int removeLeftovers(const QString& parent);

private:
    bool lockNewFolder();

    QString _path;
    QString _error;
    int _lockDescriptor = -1;
};

// The process's instance folder, made on first use inside tempFolder();
// empty when there is none, with the reason in *error when error is not null.
QString instanceTempFolder(QString* error = nullptr);
// Removes the process's instance folder; the next use makes a new one.
void removeInstanceTempFolder();
// Removes what earlier instances left in tempFolder(); how many folders went.
int removeLeftoverInstanceTempFolders();
