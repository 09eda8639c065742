// A viewer signed in to the test peer with the recordings database open
// through the tunnel: a private MariaDB, the peer as a process relaying its
// database port to that server, the QJ connection signed in as a chosen
// sample user with its access rights following the notifications, and the
// default database connection opened as the connect dialog opens it. Message
// boxes are collected instead of shown. Everything closes in reverse order.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include "common/private_mariadb.h"
#include "qj_connection_peer.h"
#include "viewer/windows/message_boxes.h"
#include "viewer_home.h"

// Failed comparisons of texts read from the database show the texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace Pemtor {
class QJConnection;
class RecordingAccess;
} // namespace Pemtor

class Signed_In_Database
{
public:
    struct Options
    {
        QString login = "demo";
        // Empty: the login, as for every sample user.
        QString password;
        // A server of the test's own (to change its data); null takes the
        // one shared by the whole test program, which nobody may change.
        Private_MariaDB* server = nullptr;
        // False stops after the sign-in: the test opens the database itself.
        bool openDatabase = true;
    };

    Signed_In_Database() : Signed_In_Database(Options()) {}
    explicit Signed_In_Database(const Options& options);
    ~Signed_In_Database();
    Signed_In_Database(const Signed_In_Database&) = delete;
    Signed_In_Database& operator=(const Signed_In_Database&) = delete;

    // The server started once for the test program with the sample data.
    static Private_MariaDB& sharedServer();

    // Empty when everything asked for is up; otherwise what failed.
    const std::string& failure() const { return failure_; }
    bool ready() const { return failure_.empty(); }

    QJ_Connection_Peer& peer() { return *peer_; }
    Pemtor::QJConnection& connection() { return *connection_; }
    // The program's access rights, made before the sign-in as start-up makes
    // them; they end with this sign-in, as they end with the program.
    Pemtor::RecordingAccess& rights();
    Private_MariaDB& server() { return *server_; }
    // The user's database account as the peer hands it out.
    const QString& mysqlUser() const { return mysqlUser_; }
    const QString& mysqlPassword() const { return mysqlPassword_; }
    // The peer's name for this viewer in control commands ("pemtor:LOGIN").
    QString viewer() const { return "pemtor:" + login_; }

    // Opens the default connection as the connect dialog does, with the
    // peer's account unless others are given.
    bool openDatabase();
    bool openDatabase(const QString& user, const QString& password);

    // Delivers posted events until the access rights are initialised (the
    // sign-in's notifications); false when they did not come in time.
    bool waitForRights();

    // The texts of the message boxes shown so far; takeBoxes empties the list.
    const std::vector<QString>& boxes() const { return boxes_; }
    std::vector<QString> takeBoxes();

    // Runs a statement in the server's database as its administrator (the
    // invoking user through the socket), for tests that change the data.
    static bool runAsAdmin(const Private_MariaDB& server, const QString& statement, std::string* error);

private:
    void setUpEnvironment();
    bool signIn(const QString& password);

    QString login_;
    std::string failure_;
    Private_MariaDB* server_ = nullptr;
    std::unique_ptr<QJ_Connection_Peer> peer_;
    std::unique_ptr<Pemtor::QJConnection> connection_;
    QString mysqlUser_;
    QString mysqlPassword_;
    std::vector<QString> boxes_;
    Pemtor::MessageBoxPresenter previousPresenter_;
    std::optional<Viewer_Home> home_;
    std::optional<std::string> oldRuntimeDir_;
};
