/*
 * Builds a complete sign-in for a test: a private database server, a test peer, a home and
 * environment, the signed-in connection and, on request, the program's database connection. The
 * constructor takes these steps in order and stops at the first that fails, leaving the reason in
 * failure_, so that has to be checked before the object is used. The sign-in also fetches the
 * MySQL login which openDatabase() uses when called without arguments. The destructor undoes the
 * steps that were taken. Admin statements run beside all this, on a connection of their own.
 */
#include "signed_in_database.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "esl/esl_singleton.h"
#include "viewer/database/db_connection.h"
#include "viewer/session/message_receiver.h"
#include "viewer/session/qj_connection.h"
#include "viewer/session/recording_access.h"
#include "viewer/windows/message_boxes.h"

namespace {

// Generous for a loaded machine under the sanitizers; reached only on failure.
constexpr int kRightsWaitMs = 20000;
constexpr const char* kDatabaseName = "messagerecording";
// A name of its own keeps the admin connection apart from the one the program opens.
constexpr const char* kAdminConnection = "signed_in_database_admin";

// The database proxy keeps the socket path of the program's first open, so
// its folder lives as long as the program. Room for "pemtor/pemtor.sock.", a
// login of up to 26 characters and a later proxy's ".N" (up to ".64").
const Short_Temp_Folder& runtimeFolder()
{
    static Short_Temp_Folder folder("pemtor-run-", 48);
    return folder;
}

// Returns nothing for a variable that was not set, which differs from one set to empty. The old
// value is copied before setenv(), which may invalidate the text getenv() points to.
std::optional<std::string> replaceVariable(const char* name, const std::string& value)
{
    std::optional<std::string> old;
    if (const char* current = getenv(name))
        old = current;
    setenv(name, value.c_str(), 1);
    return old;
}

void restoreVariable(const char* name, const std::optional<std::string>& old)
{
    if (old)
        setenv(name, old->c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

Private_MariaDB& Signed_In_Database::sharedServer()
{
    static Private_MariaDB server;
    return server;
}

Signed_In_Database::Signed_In_Database(const Options& options)
    : login_(options.login), server_(options.server ? options.server : &sharedServer())
{
    // Port 0 marks a server that did not start; its output goes into the failure text.
    if (server_->port() == 0)
    {
        failure_ = "scripts/start-mariadb could not start a server\n" + server_->output();
        return;
    }
    if (runtimeFolder().path().empty())
    {
        failure_ = "no runtime folder: " + runtimeFolder().why_not();
        return;
    }
    QJ_Connection_Peer::Options peerOptions;
    peerOptions.mysqlSocket = QString::fromStdString(server_->socket());
    peerOptions.mysqlPort = server_->port();
    peer_ = std::make_unique<QJ_Connection_Peer>(peerOptions);
    if (peer_->address().isEmpty())
    {
        failure_ = "the test peer did not start: " + peer_->failure().toStdString();
        return;
    }
    // Called once the peer is known to run. The destructor tests the same condition, the peer's
    // address, to decide whether there is an environment to restore.
    setUpEnvironment();
    connection_ = std::make_unique<Pemtor::QJConnection>();
    // Start-up makes the rights before the sign-in, so its notifications find them.
    rights();
    // Without a password in the options the login serves as one: "demo" signs in with "demo".
    if (!signIn(options.password.isEmpty() ? options.login : options.password))
        return;
    if (options.openDatabase && !openDatabase())
        failure_ = "the database did not open";
}

Signed_In_Database::~Signed_In_Database()
{
    // The database closes before the connection, and the peer goes last because the home lies in
    // its folder.
    DBConnection::close();
    connection_.reset();
    if (peer_ && !peer_->address().isEmpty())
    {
        // The sign-in's notifications that no loop delivered: dropped (and
        // freed) here, with the notification server gone.
        QCoreApplication::removePostedEvents(Pemtor::MessageReceiver::instance());
        // A run signs in once: the next sign-in starts with no rights.
        ESL_Singleton<Pemtor::RecordingAccess>::close();
        Pemtor::setMessageBoxPresenter(previousPresenter_);
        home_.reset();
        restoreVariable("XDG_RUNTIME_DIR", oldRuntimeDir_);
    }
    peer_.reset();
}

void Signed_In_Database::setUpEnvironment()
{
    home_.emplace(peer_->folder());
    oldRuntimeDir_ = replaceVariable("XDG_RUNTIME_DIR", runtimeFolder().path());
    // The presenter holds this object, so the destructor must put the previous one back before
    // boxes_ is gone.
    previousPresenter_ = Pemtor::setMessageBoxPresenter([this](const Pemtor::MessageBoxRequest& request) {
        boxes_.push_back(request.text);
        return 1;
    });
}

bool Signed_In_Database::signIn(const QString& password)
{
    if (!connection_->open(peer_->address(), login_, password))
    {
        failure_ = "the sign-in as " + login_.toStdString() + " failed";
        return false;
    }
    QString address;
    // The address is fetched but not kept; the user and password are stored for openDatabase().
    if (!connection_->getMysqlLogin(&address, &mysqlUser_, &mysqlPassword_))
    {
        failure_ = "getMysqlLogin failed";
        return false;
    }
    return true;
}

Pemtor::RecordingAccess& Signed_In_Database::rights()
{
    return *Pemtor::RecordingAccess::instance();
}

bool Signed_In_Database::openDatabase()
{
    return openDatabase(mysqlUser_, mysqlPassword_);
}

bool Signed_In_Database::openDatabase(const QString& user, const QString& password)
{
    return DBConnection::open(login_, kDatabaseName, user, password);
}

bool Signed_In_Database::waitForRights()
{
    // Runs the event loop while waiting, so that queued notifications can arrive. Gives false when
    // the time is up.
    return QTest::qWaitFor([this] { return rights().isInitialized(); }, kRightsWaitMs);
}

std::vector<QString> Signed_In_Database::takeBoxes()
{
    std::vector<QString> taken;
    // The swap empties boxes_, so the next call returns just the boxes shown since this one.
    taken.swap(boxes_);
    return taken;
}

bool Signed_In_Database::runAsAdmin(const Private_MariaDB& server, const QString& statement, std::string* error)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", kAdminConnection);
        db.setDatabaseName(kDatabaseName);
        db.setConnectOptions("UNIX_SOCKET=" + QString::fromStdString(server.socket()));
        // Signs in under the name of the effective system user with an empty password. Without an
        // account entry nothing is opened and the result is false.
        const passwd* me = getpwuid(geteuid());
        QSqlQuery query(db);
        ok = me && db.open(QString::fromLocal8Bit(me->pw_name), QString()) && query.exec(statement);
        if (!ok && error)
            *error = (db.isOpen() ? query.lastError() : db.lastError()).text().toStdString();
    }
    // Outside the block on purpose: Qt wants the database handle and the query gone before their
    // connection is removed.
    QSqlDatabase::removeDatabase(kAdminConnection);
    return ok;
}
