/*
 * Switches a program's start at login on and off through a desktop entry in an autostart folder.
 * The file is the only state: namesProgram() reads it afresh on every call, and enable() and
 * disable() ask it first, so they touch the disk only when something must change. An entry that is
 * hidden or starts another program counts as not enabled; enable() replaces it and disable()
 * leaves it alone.
 */
#include "platform/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include "platform/desktop_exec.h"

namespace {

const QString kEntryGroup = QStringLiteral("[Desktop Entry]");

// The keys of the entry's main group; only the first of each name counts.
struct EntryKeys
{
    // Both hold the text after the equals sign, trimmed but still quoted and escaped.
    QString exec;
    QString hidden;
};

bool readEntryKeys(const QString& path, EntryKeys* keys)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool inEntryGroup = false;
    bool execSeen = false;
    bool hiddenSeen = false;
    for (const QString& rawLine : lines)
    {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('[')))
        {
            // Other groups, such as desktop actions, may have an Exec of their own, so a new
            // header ends the main group.
            inEntryGroup = line == kEntryGroup;
            continue;
        }
        // Splits at the first equals sign: "Exec=/opt/a --x=1" gives the value "/opt/a --x=1".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntryGroup || line.startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Exec") && !execSeen)
        {
            keys->exec = value;
            execSeen = true;
        }
        else if (key == QLatin1String("Hidden") && !hiddenSeen)
        {
            keys->hidden = value;
            hiddenSeen = true;
        }
    }
    return true;
}

// desktopExecProgram() must get programPath back from this Exec line, or namesProgram() would not
// recognise an entry that enable() wrote.
QByteArray entryText(const QString& programPath)
{
    const QString text = kEntryGroup + QStringLiteral("\nType=Application\nName=") +
                         desktopStringValue(QFileInfo(programPath).fileName()) + QStringLiteral("\nExec=") +
                         desktopExecValue(programPath) + QLatin1Char('\n');
    return text.toUtf8();
}

} // namespace

// For /usr/bin/foo the entry is foo.desktop, so programs with the same file name share one entry.
AutostartEntry::AutostartEntry(const QString& programPath, const QString& autostartFolder)
    : programPath_(programPath), folder_(autostartFolder),
      entryPath_(autostartFolder + QLatin1Char('/') + QFileInfo(programPath).fileName() + QStringLiteral(".desktop"))
{}

bool AutostartEntry::namesProgram() const
{
    EntryKeys keys;
    if (!readEntryKeys(entryPath_, &keys))
        return false;
    // A hidden entry is one the user switched off.
    if (keys.hidden == QLatin1String("true"))
        return false;
    return !programPath_.isEmpty() && desktopExecProgram(keys.exec) == programPath_;
}

bool AutostartEntry::enable()
{
    if (namesProgram())
        return true;
    if (programPath_.isEmpty() || !QDir().mkpath(folder_))
        return false;
    // The old entry stays intact until commit() replaces it. A failed write makes commit() return
    // false, so write() needs no check of its own.
    QSaveFile file(entryPath_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entryText(programPath_));
    return file.commit();
}

bool AutostartEntry::disable()
{
    if (!namesProgram())
        return true;
    return QFile::remove(entryPath_);
}

QString userAutostartFolder()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME falls back to .config in the home folder.
    if (!QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart");
}
