#include "viewer/windows/pemtor_application.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QString>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_debug_manager.h"
#include "esl/esl_exception.h"
#include "esl/esl_ini_file.h"
#include "esl/esl_object_manager.h"
#include "esl/esl_os.h"
#include "qjnet/tls/ossl_params_provider.h"
#include "qjnet/server/qjn_net_settings.h"
#include "support/app/app_folders.h"
#include "support/app/instance_temp_folder.h"
#include "support/app/termination_signals.h"
#include "support/app/command_line_parameters.h"
#include "support/logs/log_files.h"
#include "support/text/secret_text.h"
#include "viewer/database/db_connection.h"
#include "viewer/windows/connect_dialog.h"
#include "viewer/session/logout_cause.h"
#include "viewer/windows/main_window.h"
#include "viewer/session/qj_connection.h"
#include "viewer/session/recording_access.h"
#include "viewer/translatable_string.h"
#include "viewer/user_messages.h"
#include "viewer/windows/message_boxes.h"
#include "viewer/windows/transcript_limit.h"

ESL_DEBUG_GROUP(pemtor_application)

namespace Pemtor {

namespace {

constexpr int exitFailure = 1;
const char* const logConfigFileName = "PEMTOR.ini";
// In the working folder (the application path is empty on this platform).
const char* const configFileName = "config.ini";
// TLS 1.2 only, with the strict cipher list.
constexpr unsigned tlsParametersLevel = 1;
const char* const parameterSeparator = "=";
const char* const passwordParameter = "password";

// A failure is logged where the debug manager runs and always written to
// standard error, since the log may not exist yet.
void reportFailure(const char* where, const char* what)
{
    if (ESL_Object_Manager::active())
        ESL_DEBUG_PRINT(0, "runPemtor(): %s: %s\n", where, what);
    std::fprintf(stderr, "pemtor: %s: %s\n", where, what);
}

// Runs step, reporting what it throws (also in *failure when not null); true
// when it returned normally.
template <typename Step>
bool runReported(const char* where, Step step, QString* failure = nullptr)
{
    const char* what = "unknown exception";
    std::string message;
    try
    {
        step();
        return true;
    }
    catch (const ESL_Exception& e)
    {
        message = e.message();
        what = message.c_str();
    }
    catch (const std::exception& e)
    {
        message = e.what();
        what = message.c_str();
    }
    catch (...)
    {}
    reportFailure(where, what);
    if (failure)
        *failure = QString::fromLocal8Bit(what);
    return false;
}

// Temporary files go to a folder of this run's own, which it holds from the
// start; what ended runs left goes first. Without a folder, the first file
// needed says why.
void useOwnTempFolder()
{
    const int leftovers = removeLeftoverInstanceTempFolders();
    if (leftovers > 0)
        ESL_DEBUG_PRINT(1, "runPemtor(): removed the temporary files of %d earlier run(s)\n", leftovers);
    QString problem;
    if (instanceTempFolder(&problem).isEmpty())
        ESL_DEBUG_PRINT(1, "runPemtor(): no temporary folder: %s\n", problem.toLocal8Bit().constData());
}

// Logs, TLS pins and recordings are kept only where no other user can read
// or change them; without such a folder, or when the usual one is refused,
// the program does not run, and says why.
bool usePrivateFolders()
{
    QString problem;
    const QString logs = logsFolder(&problem);
    const QString settings = logs.isEmpty() ? QString() : settingsFolder(&problem);
    const QString temporary = settings.isEmpty() ? QString() : tempFolder(&problem);
    if (temporary.isEmpty())
    {
        reportFailure("preparing the private folders", problem.toLocal8Bit().constData());
        criticalMessage(translate(tsNoPrivateFolder).arg(problem));
        return false;
    }
    setLogDirectory(logs);
    QJConnection::setTlsPinFolder(settings);
    useOwnTempFolder();
    return true;
}

// "config.ini" is read once: the network layer and the transcript view take
// their settings from that one reading. Only a file that is not there at all
// means the defaults; one that stands but cannot be read stops the start.
void startNetworkLayer()
{
    ESL_INI_File config;
    config.load_settings(ESL_String::formatted("%s%s", ESL_OS::get_app_path(), configFileName).c_str(),
                         "the settings file", ESL_INI_File::LEADING_KEYS_WITHOUT_HEADERS);
    loadMaxTranscriptBytes(config);
    OsslParamsProvider::instance()->init(tlsParametersLevel);
    qjnet_init(false, config);
}

// The base library, the log settings and the network layer, up to the
// point where the QJ connection can be made. On failure what was started is
// stopped again.
bool startProcessServices()
{
    ESL_Debug_Manager::set_device_factory(createSplitterFileDebugDevice);
    if (!runReported("starting the base services", [] { ESL_Object_Manager::init(); }))
        return false;
    setLogConfigFileName(QString::fromLatin1(logConfigFileName));
    if (!usePrivateFolders())
    {
        ESL_Object_Manager::term();
        return false;
    }
    // The network layer reads the TLS settings and what they name: someone
    // who started the program from a menu sees no standard error.
    QString failure;
    const bool networkUp = runReported("starting the network layer", startNetworkLayer, &failure);
    if (!networkUp)
    {
        criticalMessage(translate(tsCannotStart).arg(failure));
        ESL_Object_Manager::term();
    }
    return networkUp;
}

void stopProcessServices()
{
    removeInstanceTempFolder();
    qjnet_shutdown();
    ESL_Object_Manager::term();
}

// Qt finds the database driver in the plug-in folder beside the installed
// program; a folder that others could write to would let them run code here.
void addPluginsFolder()
{
    const QString folder = pluginsFolder();
    if (isTrustedPluginsFolder(folder))
    {
        QCoreApplication::addLibraryPath(folder);
    }
    else
    {
        ESL_DEBUG_PRINT(3, "runPemtor(): plug-in folder %s not used\n", folder.toLocal8Bit().constData());
    }
}

// The session's notification listeners, made before the sign-in. Until the
// main window exists (the sign-in runs nested event loops) they keep the
// first end of the session reported since the last sign-in attempt began, so
// that the window can still tell the user. The access rights follow the
// notifications from here on too: the QJ system sends the first ones at once
// after the sign-in, before the window exists.
class SessionListeners
{
public:
    explicit SessionListeners(QJConnection& connection) : _context(std::make_unique<QObject>())
    {
        RecordingAccess::instance();
        QObject::connect(&connection, &QJConnection::onLogout, _context.get(), [this](LogoutCause cause) {
            if (!_endedBy)
                _endedBy = cause;
        });
    }

    void followSignIn(ConnectDialog& dialog)
    {
        QObject::connect(&dialog, &ConnectDialog::signInStarted, _context.get(), [this] { _endedBy.reset(); });
    }

    // The end recorded so far; nothing is recorded afterwards.
    std::optional<LogoutCause> takeEnd()
    {
        _context.reset();
        return std::exchange(_endedBy, std::nullopt);
    }

private:
    std::unique_ptr<QObject> _context;
    std::optional<LogoutCause> _endedBy;
};

// SIGINT, SIGTERM and SIGHUP end the program as closing its window does, from
// before its first file on: every window closes (the log-in dialog's close
// cancels it) and every event loop ends, so the session and the services end
// on the usual path, with 0. A sign-in that holds up the event loop, waiting
// for the QJ system, sees the request once it returns: the window does not
// come up, and a message of the ending run is only logged, since nobody waits
// for it. A later signal, past the copies of the first, ends the program at once.
class EndOnTerminationSignal
{
public:
    EndOnTerminationSignal()
        : _shownBefore(setUserMessagePresenter([this](const UserMessage& message) { return present(message); }))
    {
        ESL_ASSERT(_shownBefore && "EndOnTerminationSignal: the windows show the core's messages");
        QObject::connect(&_signals, &TerminationSignals::received, [](int signalNumber) {
            if (ESL_Object_Manager::active())
                ESL_DEBUG_PRINT(1, "runPemtor(): ending on signal %d\n", signalNumber);
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
    }
    ~EndOnTerminationSignal() { setUserMessagePresenter(std::move(_shownBefore)); }
    EndOnTerminationSignal(const EndOnTerminationSignal&) = delete;
    EndOnTerminationSignal& operator=(const EndOnTerminationSignal&) = delete;

    // Whether a signal asked for the end; true from the moment it came, even
    // while a step holds up the event loop.
    bool received() const { return _signals.anyReceived(); }

private:
    int present(const UserMessage& message) const
    {
        if (!received())
            return _shownBefore(message);
        if (ESL_Object_Manager::active())
            ESL_DEBUG_PRINT(1, "runPemtor(): ending, not shown: %s\n",
                            userMessageLine(message.kind, message.text).constData());
        return defaultAnswer(message.kind, message.defaultIsNo);
    }

    TerminationSignals _signals;
    UserMessagePresenter _shownBefore;
};

QString parameterValue(const char* name)
{
    return getParameterValue(QString::fromLatin1(name), QString::fromLatin1(parameterSeparator));
}

// The connect decision: with the address and the login name on the command
// line (as given: blanks count) the sign-in runs without showing the dialog.
bool signIn(QString& password, SessionListeners& listeners)
{
    const QString address = parameterValue("address");
    const QString loginName = parameterValue("login");
    ConnectDialog dialog(nullptr, nullptr, true);
    listeners.followSignIn(dialog);
    dialog.setAddress(address);
    dialog.setLoginName(loginName);
    dialog.setPassword(password);
    wipeSecret(password);
    if (!address.isEmpty() && !loginName.isEmpty())
        return dialog.tryConnect();
    return dialog.exec() == QDialog::Accepted;
}

// Without a main widget in Qt 6, the program ends when its one window closes.
class QuitWhenClosed : public QObject
{
public:
    explicit QuitWhenClosed(QWidget& window) : _window(window) { _window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window may refuse the close; whether it did shows afterwards.
        if (watched == &_window && event->type() == QEvent::Close)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!_window.isVisible())
                        QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QWidget& _window;
};

int runMainWindow(SessionListeners& listeners)
{
    MainWindow window(nullptr, nullptr);
    QuitWhenClosed quitWhenClosed(window);
    // The window follows the session from now on; an end it missed reaches it
    // once the event loop runs, so that its close ends that loop.
    if (const std::optional<LogoutCause> endedBy = listeners.takeEnd())
    {
        const LogoutCause cause = *endedBy;
        QMetaObject::invokeMethod(
            &window, [&window, cause] { window.onLogout(cause); }, Qt::QueuedConnection);
    }
    const int loopResult = QApplication::exec();
    return loopResult != 0 ? loopResult : window.exitStatus();
}

// The database goes before the session it rides on: its connection then
// ends with its own goodbye instead of being cut by the logout.
class DatabaseBeforeSession
{
public:
    DatabaseBeforeSession() = default;
    ~DatabaseBeforeSession() { DBConnection::close(); }
    DatabaseBeforeSession(const DatabaseBeforeSession&) = delete;
    DatabaseBeforeSession& operator=(const DatabaseBeforeSession&) = delete;
};

// From the QJ connection's creation to its deletion. Whatever it throws is
// logged and ends the run with the failure code. A signal ends it with 0,
// whatever the sign-in it cut short came to.
int runSession(QString& password, const EndOnTerminationSignal& endOnSignal)
{
    int exitCode = 0;
    const bool completed = runReported("session", [&] {
        const auto connection = std::make_unique<QJConnection>();
        const DatabaseBeforeSession databaseFirst;
        SessionListeners listeners(*connection);
        addPluginsFolder();
        if (endOnSignal.received())
            return;
        if (!signIn(password, listeners))
            exitCode = endOnSignal.received() ? 0 : exitFailure;
        else if (!endOnSignal.received())
            exitCode = runMainWindow(listeners);
    });
    return completed ? exitCode : exitFailure;
}

} // namespace

QString takePasswordArgument(int argc, char** argv)
{
    return takeParameterValue(argc, argv, passwordParameter, parameterSeparator);
}

int runPemtor(int argc, char** argv)
{
    return runPemtor(argc, argv, takePasswordArgument(argc, argv));
}

int runPemtor(int argc, char** argv, QString password)
{
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    int exitCode = exitFailure;
    // Before the instance's temporary folder is made, so that a signal never
    // leaves it behind.
    std::optional<EndOnTerminationSignal> endOnSignal;
    QString failure;
    if (!runReported(
            "handling the termination signals", [&] { endOnSignal.emplace(); }, &failure))
    {
        // A signal ends the run with its status from the box on.
        TerminationSignals::setProgramStatus(exitCode);
        criticalMessage(translate(tsCannotStart).arg(failure));
    }
    else if (endOnSignal->received())
    {
        // Come as the handling was made: nothing is made yet, nothing shown.
        exitCode = 0;
    }
    else if (startProcessServices())
    {
        exitCode = runSession(password, *endOnSignal);
        stopProcessServices();
    }
    wipeSecret(password);
    // Everything the run stores is on disk by now: a signal in the last
    // steps ends the program with the run's status.
    TerminationSignals::setProgramStatus(exitCode);
    endOnSignal.reset();
    return exitCode;
}

} // namespace Pemtor
