// One program's XDG autostart entry: "<program file name>.desktop" in the
// user's autostart folder, whose Exec line names the program.
#pragma once

#include <QString>

class AutostartEntry
{
public:
    AutostartEntry(const QString& programPath, const QString& autostartFolder);

    QString entryPath() const { return entryPath_; }
    // True when the entry exists, is not hidden and its Exec line names
    // exactly this program.
    bool namesProgram() const;
    // Writes the entry (making the folder) unless it names the program
    // already; true when it does afterwards.
    bool enable();
    // Removes the entry when it names the program; an entry of another
    // program stays. True when the program is not started at login after.
    bool disable();

private:
    QString programPath_;
    QString folder_;
    QString entryPath_;
};

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that variable does
// not hold an absolute path.
QString userAutostartFolder();
