// The viewer's one connection with the QJ system: it resolves the address,
// checks that this build is compatible, opens the secure tunnel, signs the user
// in and out, and reports the end of a sign-in through onLogout.
#pragma once

#include <memory>
#include <mutex>

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "esl/esl_pointers.h"
#include "ipc/callrec_profile.h"
#include "ipc/common_types.h"
#include "ipc/login_records.h"
#include "ipc/pemtor_notify.h"
#include "viewer/session/logout_cause.h"

class QEvent;
class QJN_disconnect_subscription;
class QJN_Srv;
class SocketDevice;
class XRPC_LFTP_QJN_Server;

namespace Pemtor {

class HostLookup;
class ResolutionClock;

class QJConnection : public QObject
{
    Q_OBJECT

public:
    class Client;

    // Start-up makes the one object before anything connects. Tests may pass
    // their own host lookup and clock; null ones take the system's.
    QJConnection();
    QJConnection(std::unique_ptr<HostLookup> hostLookup, std::unique_ptr<ResolutionClock> clock);
    ~QJConnection() override;
    QJConnection(const QJConnection&) = delete;
    QJConnection& operator=(const QJConnection&) = delete;

    // The one connection object, never null; throws ESL_Exception
    // "No QJConnection instance" when there is none.
    static QJConnection* instance();

    // Where the certificates first seen at a QJ system are pinned; start-up
    // passes the settings folder before the first open.
    static void setTlsPinFolder(const QString& folder);

    // Resolve, check the version, open the tunnel and sign in; every failure
    // has shown one message box when this returns false.
    bool open(const QString& address, const QString& loginName, const QString& password);
    // The sign-in on the client gate (open calls it); the password is wiped
    // whatever the outcome.
    bool login();
    // Signs out when signed in; never shows anything.
    void logout();
    // Signs out, waiting a few seconds at most for the answer, and drops the
    // client and the tunnel.
    void close();

    // The recordings database's address, user and password for the signed-in
    // user; the caller wipes the password once the database is open.
    bool getMysqlLogin(QString* mysqlAddress, QString* mysqlLoginName, QString* mysqlPassword);
    bool subscribeToCallRecProfileNotification(const CallRecProfileSubscribeRequest* arg);
    // Asks the voice-recording manager of each node to remove the recordings;
    // true when all were removed. A refused one sets error to the "not archived" text.
    bool removeRecordings(const QMap<qint64, QList<qint64>>& groups, QList<qint64>* cridsRemoved, QString* error);

    // The signed-in user's database id; {0, -1} when not signed in, which
    // callers take as "not allowed".
    DB_ID userId() const;
    bool isLoggedIn() const { return _loggedIn; }
    QString address() const { return _address; }
    QString loginName() const { return _loginName; }
    // Empty except during open: the password is not kept past the sign-in.
    QString password() const { return _password; }
    // Whether the last open failed on the password: the QJ system refused it,
    // or it was too long to travel whole.
    bool passwordRefused() const { return _passwordRefused; }
    QString serialNumber() const { return _serialNumber; }

    void updateLogConfiguration();
    void uploadLogs(ELogAmount logAmount);

signals:
    void onLogout(Pemtor::LogoutCause cause);

public slots:
    void forcedLogout();
    void userDeleted();
    void iniFileUpdateReceived();
    void uploadLogRequested(ELogAmount logAmount);

protected:
    void customEvent(QEvent* event) override;

private:
    void connectMessageReceiver();
    void createServers();
    void publishInstance();
    void withdrawInstance();
    bool openSession();
    // Whether the login name and the password travel whole; shows the text when not.
    bool credentialsFit();
    bool resolve();
    SocketDevice* createConnection_tcp(int appType);
    bool checkVersionCompatibility(SocketDevice* scSocketDevice);
    bool openTunnel();
    // The current tunnel's disconnect callback: runs on the network layer's
    // thread and only posts the loss to the GUI thread.
    void disconnectCallback(int handleId);
    bool createClient();
    bool signIn();
    bool fillLoginInfo(t_login_info* info);
    bool analyzeLoginResult(const t_login_result& result);
    void announceHopName(const char* login);
    bool subscribeToUserNotification();
    void forgetSession();
    void emitLogoutWhenSignedIn(LogoutCause cause);

    QString _address;
    QString _loginName;
    QString _password;
    bool _passwordRefused = false;
    QHostAddress _ip;
    QHostAddress _localAddress;
    QJUID _instanceId{};
    bool _loggedIn = false;
    TID _clientId{};
    DB_ID _urmId{0, -1};
    bool _logEnabled = false;
    QString _serialNumber;
    ESL_Pointers<XRPC_LFTP_QJN_Server> _notifyServer;
    ESL_Pointers<QJN_Srv> _qjnServer;
    int _handle = -1;
    // Reports the current tunnel's loss; withdrawn as close() ends the tunnel,
    // which is no loss, so that no report comes once this object is gone.
    std::unique_ptr<QJN_disconnect_subscription> _tunnelLoss;
    std::unique_ptr<Client> _client;

    std::unique_ptr<HostLookup> _hostLookup;
    std::unique_ptr<ResolutionClock> _clock;

    // Guards the published instance, which the destructor clears.
    static std::mutex _instanceMutex;
    static QJConnection* _instance;
};

} // namespace Pemtor
