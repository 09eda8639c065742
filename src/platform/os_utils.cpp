/*
 * Gives the interface its defaults and one implementation, which starts programs through QProcess
 * and asks the system for the locale. Callers reach that object through osUtils(), which hands out
 * a singleton; the time zone and list separator are free functions that do not need it.
 */
#include "platform/os_utils.h"

#include <QLocale>
#include <QProcess>
#include <QTimeZone>

#include "esl/esl_debug_group.h"
#include "esl/esl_singleton.h"

ESL_DEBUG_GROUP(os_utils)

namespace {

// A detached start reports no error code of its own.
constexpr int kUnknownStartError = 0;

class OSUtilsMacOSX : public IOSUtils
{
public:
    bool startStandaloneApplication(const QString& program, const QString& workingFolder, const QStringList& arguments,
                                    QString* errorText) override
    {
        ESL_DEBUG_PRINT(2, "startStandaloneApplication()\n");
        // True means only that the program was launched: it runs on independently, and its exit
        // code is not seen here. *errorText is written on failure alone.
        const bool started = QProcess::startDetached(program, arguments, workingFolder);
        if (!started && errorText != nullptr)
        {
            ESL_DEBUG_PRINT(0, "startStandaloneApplication() -- failed, error code %d\n", kUnknownStartError);
            *errorText = QString::number(kUnknownStartError);
        }
        return started;
    }

    QString locale() override { return QLocale::system().name(); }
};

} // namespace

IOSUtils::~IOSUtils() = default;

void IOSUtils::emailFile(const QString&, const QString&, const QString&, const QString&) {}

QString IOSUtils::locale()
{
    return QString();
}

IOSUtils* osUtils()
{
    return ESL_Singleton<OSUtilsMacOSX>::instance();
}

QString systemTimeZoneName()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

QString listSeparator()
{
    return QStringLiteral(", ");
}
