/*
 * Runs the viewer's session with the QJ system, from resolving the address to logging out. open
 * checks the credentials, resolves the address, asks over plain TCP whether the versions match,
 * and only then replaces the old session by a new tunnel, client and login. Later calls go through
 * _client, while notifications and the loss of the tunnel come back as signals or events and end
 * in onLogout. _handle and _loggedIn carry the state: -1 means no tunnel, and _loggedIn is set
 * only after the notification subscription has succeeded. close undoes the steps in reverse order.
 */
#include "viewer/session/qj_connection.h"

#include <cstring>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "esl/esl_tsan.h"
#include "ipc/text/ipc_id_text.h"
#include "ipc/version_check.h"
#include "ipc/vrm.h"
#include "net/ip_addr.h"
#include "qjnet/tls/ossl_params_provider.h"
#include "qjnet/rpc/qjn_client_connection.h"
#include "qjnet/server/qjn_disconnect_subscription.h"
#include "qjnet/server/qjn_srv.h"
#include "qjnet/tls/tls_peer_verifier.h"
#include "qjnet/tls/tls_settings.h"
#include "qjnet/rpc/xrpc_lftp_qjn_server.h"
#include "support/app/build_stamp.h"
#include "support/logs/log_files.h"
#include "support/io/socket_device.h"
#include "support/app/system_uuid.h"
#include "support/text/secret_text.h"
#include "viewer/session/address_resolver.h"
#include "viewer/session/login_result_text.h"
#include "viewer/session/message_receiver.h"
#include "viewer/session/pemtor_events.h"
#include "viewer/session/qj_connection_client.h"
#include "viewer/translatable_string.h"
#include "viewer/user_messages.h"
#include "xrpc/xrpc_tcp_client_connection.h"

ESL_DEBUG_GROUP(qj_connection)

// For conditions whose text in the logs is not the expression that tests them.
#define QJC_ASSERT(condition, text) ((condition) ? (void)0 : ESL_assert_failed(__FILE__, __LINE__, text))

namespace Pemtor {

namespace {

// The QJ system's plain-TCP services listen on this base plus their type.
constexpr int kTcpPortBase = 7100;
constexpr ESL_UINT16 kTunnelPort = 7505;
constexpr int kTunnelConnectTimeoutMs = 30000;
constexpr const char* kTunnelName = "qj:0";
constexpr const char* kVrmAddress = "qj:0;app:AT_VRM";

constexpr unsigned kNotifyThreads = 2;
constexpr unsigned kNotifyMaxConnections = 32;
constexpr const char* kUnknownUserHop = "pemtor:unknown_user";
constexpr const char* kHopPrefix = "pemtor:";
constexpr unsigned kQjnMaxConnections = 100;
constexpr int kTunnelTimeoutMs = 60000;
// The logout on the way out changes nothing that waits for its answer: a QJ
// system that does not answer holds the end up this long at most.
constexpr int kClosingLogoutTimeoutMs = 3000;
constexpr unsigned long kTunnelBufferSize = 250000;

// What an unstamped build gives as its version.
constexpr const char* kUnstampedVersion = "Unknown";
constexpr ushort kLatin1Max = 0xFF;

const char* enabledText(bool enabled)
{
    return enabled ? "ENABLED" : "DISABLED";
}

// Whether the text travels whole in a login record's field: Latin-1, no zero
// (it would end the text early) and room for the terminating zero.
bool fitsField(const QString& text, size_t fieldSize)
{
    // One place is kept for the terminating zero: a field of 32 bytes takes 31 characters and
    // refuses 32. Characters can be counted as bytes because Latin-1 uses one byte for each.
    if (text.size() > static_cast<qsizetype>(fieldSize - 1))
        return false;
    for (const QChar c : text)
    {
        if (c.unicode() == 0 || c.unicode() > kLatin1Max)
            return false;
    }
    return true;
}

// Only for texts that fitsField accepted.
template <size_t N>
void copyToField(char (&field)[N], const QString& text)
{
    // Every character becomes exactly one byte, since fitsField refused what lies above 0xFF; the
    // index of the zero below therefore stays inside the field.
    QByteArray latin1 = text.toLatin1();
    std::memcpy(field, latin1.constData(), static_cast<size_t>(latin1.size()));
    field[latin1.size()] = '\0';
    // The converted copy may hold the password. explicit_bzero is used because a plain memset
    // before the buffer is freed may be optimized away.
    explicit_bzero(latin1.data(), static_cast<size_t>(latin1.size()));
}

template <size_t N>
QString textOfField(const char (&field)[N])
{
    // strnlen stops at the field's end, so a text that fills the field without a terminating zero
    // is still read within bounds.
    return QString::fromLatin1(field, static_cast<qsizetype>(strnlen(field, N)));
}

template <class Record>
void wipe(Record& record)
{
    // Taking the argument by reference keeps an array's type, so sizeof covers the whole field;
    // through a pointer only the first few bytes would be wiped.
    explicit_bzero(&record, sizeof record);
}

// The secret parts of both login records, whichever way the call went.
struct LoginRecordsWiper
{
    // References, not copies: the wiper has to be declared after both records so that it is
    // destroyed before them.
    t_login_info& info;
    t_login_result& result;
    ~LoginRecordsWiper()
    {
        wipe(info.Password);
        wipe(result.PIN);
        wipe(result.SoftRegPsw);
    }
};

QString cannotConnectText()
{
    QString text = translate(tsCannotConnect);
    const ESL_String refusal = TLS_Peer_Verifier::last_refusal();
    // The text ends with a line break: this leaves a blank line before the refusal.
    if (!refusal.empty())
        text += QLatin1Char('\n') + QString::fromUtf8(refusal.c_str());
    return text;
}

void showCannotConnect()
{
    criticalMessage(cannotConnectText());
}

// A refused peer certificate explains a failed call better than the call's own text.
void showCallFailure(TranslatableString text)
{
    // This relies on openTunnel having cleared the last refusal; otherwise one left from an
    // earlier attempt would replace the text of an unrelated failure.
    if (!TLS_Peer_Verifier::last_refusal().empty())
        showCannotConnect();
    else
        criticalMessage(translate(text));
}

} // namespace

// Guards the pointer only. It does not keep the object alive for a caller of instance() that still
// uses the result.
std::mutex QJConnection::_instanceMutex;
QJConnection* QJConnection::_instance = nullptr;

QJConnection::QJConnection() : QJConnection(nullptr, nullptr) {}

// A null argument selects the real lookup or clock, which is how the default constructor gets
// both.
QJConnection::QJConnection(std::unique_ptr<HostLookup> hostLookup, std::unique_ptr<ResolutionClock> clock)
    : QObject(nullptr), _hostLookup(hostLookup ? std::move(hostLookup) : makeSystemHostLookup()),
      _clock(clock ? std::move(clock) : makeSteadyResolutionClock())
{
    _clientId = TID_invalid();
    // Without a UUID the id is zeroed, so that no half-filled bytes are sent, and construction
    // goes on.
    if (!createUuid(_instanceId.Data))
        std::memset(_instanceId.Data, 0, sizeof _instanceId.Data);
    connectMessageReceiver();
    createServers();
    // Published last: if createServers throws, the destructor does not run and _instance would be
    // left pointing at a dead object.
    publishInstance();
}

QJConnection::~QJConnection()
{
    // From here instance() throws instead of handing out an object that is being taken down. close
    // follows while _qjnServer still exists, because the logout and the closing of the tunnel need
    // it.
    withdrawInstance();
    close();
    // The network server stops handing channels to the notification server
    // before that goes, so channels on their way to it are closed.
    if (_qjnServer.get())
        _qjnServer->detach_rpc_server();
    _notifyServer.reset();
    _qjnServer.reset();
}

void QJConnection::connectMessageReceiver()
{
    // The receiver is shared and outlives a single connection object; Qt drops these connections
    // when this QObject is destroyed.
    MessageReceiver* receiver = MessageReceiver::instance();
    const bool forced = connect(receiver, &MessageReceiver::forcedLogout, this, &QJConnection::forcedLogout);
    ESL_ASSERT(forced && "QJConnection: connect forcedLogout() to forcedLogout()");
    const bool deleted = connect(receiver, &MessageReceiver::userDeleted, this, &QJConnection::userDeleted);
    ESL_ASSERT(deleted && "QJConnection: connect userDeleted() to userDeleted()");
    const bool ini =
        connect(receiver, &MessageReceiver::iniFileUpdateReceived, this, &QJConnection::iniFileUpdateReceived);
    ESL_ASSERT(ini && "QJConnection: connect iniFileUpdateReceived() to iniFileUpdateReceived()");
    const bool upload =
        connect(receiver, &MessageReceiver::uploadLogRequested, this, &QJConnection::uploadLogRequested);
    ESL_ASSERT(upload && "QJConnection: connect uploadLogRequested(ELogAmount) to uploadLogRequested(ELogAmount)");
}

void QJConnection::createServers()
{
    // The null entry ends the list.
    static const XRPC_Module_Def* const modules[] = {&IPC_Pemtor_Notify_module, nullptr};
    // Created before the network server, which is given a plain pointer to it. The destructor has
    // to detach that pointer before it frees this server.
    _notifyServer.reset(xrpc_lftp_qjn_server_create(kNotifyThreads, kNotifyMaxConnections, modules));
    // Thrown out of the constructor, so no QJConnection comes into being; the notification server
    // made above is freed with its member.
    if (!OsslParamsProvider::instance()->is_initialized())
        throw ESL_Exception("OpenSSL parameters not initialized");
    // No local resolver: the QJ system may open only "app:AT_QUIB" and reverse channels here.
    _qjnServer.reset(new QJN_Srv(kUnknownUserHop, kQjnMaxConnections, _notifyServer.get(), QJN_address_resolver(),
                                 kTunnelTimeoutMs, kTunnelBufferSize));
}

void QJConnection::publishInstance()
{
    std::lock_guard<std::mutex> lock(_instanceMutex);
    // The newest object wins when there is more than one.
    _instance = this;
}

void QJConnection::withdrawInstance()
{
    std::lock_guard<std::mutex> lock(_instanceMutex);
    // An older object that is destroyed after a newer one was published must not withdraw the
    // newer one.
    if (_instance == this)
        _instance = nullptr;
}

QJConnection* QJConnection::instance()
{
    std::lock_guard<std::mutex> lock(_instanceMutex);
    if (!_instance)
        throw ESL_Exception("No QJConnection instance");
    return _instance;
}

void QJConnection::setTlsPinFolder(const QString& folder)
{
    // Encoded as the file system expects it, so folder names with characters outside ASCII still
    // work.
    TLS_Settings::set_settings_folder(QFile::encodeName(folder).constData());
}

bool QJConnection::open(const QString& address, const QString& loginName, const QString& password)
{
    ESL_DEBUG_PRINT(2, "QJConnection::open(address = %s, loginName = %s)\n", address.toUtf8().constData(),
                    loginName.toUtf8().constData());
    _address = address;
    _loginName = loginName;
    // A copy of its own, which the wipe overwrites without touching the
    // caller's: the log-in dialog keeps its text for a retry.
    _password = QString(password.constData(), password.size());
    // Belongs to this attempt only. It is set when the password does not fit its field or the QJ
    // system answers Login_InvalidPassword, and the reset keeps an earlier refusal from showing
    // through.
    _passwordRefused = false;
    const bool opened = openSession();
    // The password is not kept past the attempt, whatever its outcome.
    wipeSecret(_password);
    return opened;
}

// Returns false at the first step that fails, after that step has shown its message. Until close
// below, the steps only test the new target, so wrong credentials, a failed resolution or an
// incompatible version do not sign out an existing session.
bool QJConnection::openSession()
{
    if (!credentialsFit())
        return false;
    if (!resolve())
        return false;
    // This connection serves two purposes: it shows which local address leads to the QJ system,
    // and it carries the version question.
    std::unique_ptr<SocketDevice> scConnection(createConnection_tcp(AT_SC));
    if (!scConnection)
    {
        criticalMessage(translate(tsCannotConnect));
        return false;
    }
    // Known only once a socket is connected. fillLoginInfo later sends it as the viewer's own
    // address.
    _localAddress = scConnection->localAddress();
    setLogServerAddress(_localAddress.toString());
    if (!checkVersionCompatibility(scConnection.get()))
        return false;
    // The old session ends here, while its client and tunnel still exist to carry the logout.
    close();
    // The order matters: the client works over the tunnel's server and the login needs the client.
    // What a failed step leaves behind is cleared by the next close.
    if (!openTunnel() || !createClient() || !login())
        return false;
    startLogSession();
    // _logEnabled comes from the login result, so it cannot be tested before login.
    if (_logEnabled)
        updateLogConfiguration();
    return true;
}

// Tested twice in a normal sign-in: first before any network traffic, then again in fillLoginInfo,
// whose copies depend on it.
bool QJConnection::credentialsFit()
{
    if (!fitsField(_loginName, sizeof(t_login_info::Login)))
    {
        ESL_DEBUG_PRINT(1, "QJConnection::open(): the login name does not fit the login request\n");
        criticalMessage(translate(tsInvalidLoginName));
        return false;
    }
    if (!fitsField(_password, sizeof(t_login_info::Password)))
    {
        ESL_DEBUG_PRINT(1, "QJConnection::open(): the password does not fit the login request\n");
        _passwordRefused = true;
        criticalMessage(translate(tsInvalidPassword));
        return false;
    }
    return true;
}

// _ip changes only on success; after a failure it still holds the address of the last successful
// resolution.
bool QJConnection::resolve()
{
    const ResolveResult result = resolveAddress(_address, *_hostLookup, *_clock);
    switch (result.outcome)
    {
    case ResolveOutcome::resolved: _ip = result.address; return true;
    case ResolveOutcome::timedOut: criticalMessage(translate(tsDnsTimeout).arg(_address)); return false;
    case ResolveOutcome::failed: break;
    }
    criticalMessage(translate(tsDnsFailed).arg(_address));
    return false;
}

// Gives the caller ownership of a connected device, or null after a refused connection or an
// exception. It shows no message itself; that is left to the caller, as openSession does.
SocketDevice* QJConnection::createConnection_tcp(int appType)
{
    const char* typeName = NAME_t_app_type(appType);
    ESL_DEBUG_PRINT(2, "QJConnection::createConnection_tcp(app_id = %s)\n", typeName);
    QJC_ASSERT(!_ip.isNull(), "!_ip.isNull()");
    const QByteArray ipText = _ip.toString().toLatin1();
    // The service's type is its offset from the base: type 5 would be reached on port 7105.
    const quint16 port = static_cast<quint16>(kTcpPortBase + appType);
    ESL_DEBUG_PRINT(2, "QJConnection __createConnection_tcp(ip = %s, app_id = %s)\n", ipText.constData(), typeName);
    ESL_DEBUG_PRINT(2, "QJConnection __createConnection_tcp(ip = %s, app_port = %d)\n", ipText.constData(),
                    static_cast<int>(port));
    try
    {
        auto device = std::make_unique<SocketDevice>();
        if (device->connect(_ip, port))
            return device.release();
        ESL_DEBUG_PRINT(1,
                        "QJConnection __createConnection_tcp(): Could not connect to port %d on QJ, IP address: %s, "
                        "Error code: %d (see Q3SocketDevice::Error for details)\n",
                        static_cast<int>(port), ipText.constData(), device->error());
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "QJConnection::createConnection_tcp(): Client exception: %s\n", e.message());
    }
    return nullptr;
}

// A call that fails counts as incompatible: an exception and a negative answer both end in the
// same message and stop the sign-in.
bool QJConnection::checkVersionCompatibility(SocketDevice* scSocketDevice)
{
    ESL_DEBUG_PRINT(2, "QJConnection::checkVersionCompatibility()\n");
    QJC_ASSERT(scSocketDevice != nullptr, "scSocketDevice != NULL");
    const char* version = buildVersion();
    // A build without a stamp has no version to compare, so it is let through without asking.
    if (std::strcmp(version, kUnstampedVersion) == 0)
        return true;
    try
    {
        XRPC_TCP_Client_Connection connection(scSocketDevice);
        IPC_UI_Update::UI_Update_client_stub stub(&connection);
        // The record's field is a non-const pointer, hence the cast; the text is an argument of
        // the call and belongs to buildVersion.
        IPC_UI_Update::t_client_version argument = {const_cast<char*>(version)};
        if (stub.is_compatible(&argument))
            return true;
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "QJConnection::checkVersionCompatibility(): Client exception: %s\n", e.message());
    }
    criticalMessage(translate(tsFirmwareIncompatible));
    return false;
}

bool QJConnection::openTunnel()
{
    // A refusal seen now belongs to this attempt.
    TLS_Peer_Verifier::clear_last_refusal();
    // The tunnel goes to the resolved address, so resolve must have succeeded before.
    const IP_Addr endpoint = IP_Addr::v4(_ip.toIPv4Address(), kTunnelPort);
    // A certificate checked against a CA must name what the user typed, not
    // only the address it resolved to.
    TLS_Settings::set_peer_name(ip_to_text(&endpoint).c_str(), _address.toUtf8().constData());
    // Held locally until the tunnel exists: on failure it is destroyed on return and no callback
    // to this object remains registered.
    auto tunnelLoss =
        std::make_unique<QJN_disconnect_subscription>([this](int handleId) { disconnectCallback(handleId); });
    const int handle =
        _qjnServer->new_QJN_tunnel_safe(kTunnelName, endpoint, kTunnelConnectTimeoutMs, tunnelLoss->callback());
    // Only negative values are failures; zero would be a valid handle.
    if (handle < 0)
    {
        showCannotConnect();
        return false;
    }
    // A loss reported before this line is not missed: it waits as a posted event and is compared
    // with _handle only when the event loop delivers it, after this assignment.
    _handle = handle;
    _tunnelLoss = std::move(tunnelLoss);
    return true;
}

// Called on a network thread, so it only posts an event and leaves the members alone. The handle
// id travels along so that customEvent can tell which tunnel was lost.
void QJConnection::disconnectCallback(int handleId)
{
    ESL_DEBUG_PRINT(2, "QJConnection::disconnectCallback()\n");
    auto* lost = new QJConnectionLostEvent(handleId);
    // Pairs with the acquire in customEvent and must precede the post, after which Qt owns the
    // event.
    ESL_tsan_release(lost);
    QCoreApplication::postEvent(this, lost);
}

bool QJConnection::createClient()
{
    // The old client unregisters its logging file manager: it must go before
    // the new one registers its own.
    _client.reset();
    try
    {
        // If the constructor throws, _client stays null, which close and logout can deal with.
        _client = std::make_unique<Client>(*_qjnServer);
        return true;
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "QJConnection::open(): Client exception: %s\n", e.message());
        showCannotConnect();
        return false;
    }
}

// Uses up _password: it is wiped whatever the outcome, so a further login needs the field filled
// again, as open does.
bool QJConnection::login()
{
    ESL_DEBUG_PRINT(2, "QJConnection::login()\n");
    // The old session is signed out through the current client before _clientId is overwritten;
    // afterwards its id would be lost.
    if (_loggedIn)
        logout();
    QJC_ASSERT(_client.get() != nullptr, "_client.get() != NULL");
    const bool signedIn = signIn();
    wipeSecret(_password);
    return signedIn;
}

bool QJConnection::signIn()
{
    // Zero-initialized, so fields that are not filled in below go out as zeros and not as leftover
    // stack contents.
    t_login_info info{};
    t_login_result result{};
    // Declared after both records, so its destructor runs before theirs on each way out, early
    // returns and exceptions included.
    const LoginRecordsWiper wiper{info, result};
    if (!fillLoginInfo(&info))
        return false;
    try
    {
        _client->pemtor()->login(&result, &info);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "QJConnection::login(): Client exception: %s\n", e.message());
        // Shows the reason for a refused certificate if there is one, otherwise the general login
        // text.
        showCallFailure(tsLoginFailed);
        return false;
    }
    if (!analyzeLoginResult(result))
        return false;
    ESL_DEBUG_PRINT(3,
                    "QJConnection::login(): _client->pemtor()->login() succeeded with ClientId = %s, UrmId = %s, "
                    "Log = %s\n",
                    TID_to_string(result.ClientId).c_str(), DB_ID_to_string(result.UrmId).c_str(),
                    enabledText(result.LogEnabled));
    // Must come before the subscription: the QJ system finds the viewer by this name when it sends
    // notifications.
    announceHopName(info.Login);
    _clientId = result.ClientId;
    _urmId = result.UrmId;
    _logEnabled = result.LogEnabled;
    _serialNumber = textOfField(result.QJSerialNumber);
    if (!subscribeToUserNotification())
        return false;
    // Set last. Until then userId and getMysqlLogin refuse, and a forced logout that arrives is
    // ignored as belonging to no session.
    _loggedIn = true;
    return true;
}

bool QJConnection::fillLoginInfo(t_login_info* info)
{
    ESL_DEBUG_PRINT(2, "QJConnection __populateLoginInfo()\n");
    // Refused whole rather than cut: a cut name or password would sign in as
    // someone else or fail for no visible reason.
    if (!credentialsFit())
        return false;
    copyToField(info->Login, _loginName);
    copyToField(info->Password, _password);
    info->InstanceId = _instanceId;
    info->ForcedLogin = true;
    info->my_addr.version = 4;
    // The IPv4 address in host byte order, as toIPv4Address gives it.
    info->my_addr.ip4 = _localAddress.toIPv4Address();
    info->LoginType = MLT_Ordinal;
    return true;
}

// Success needs both Login_Ok and a session that is not restricted; a restricted one is refused
// even though the QJ system accepted the login.
bool QJConnection::analyzeLoginResult(const t_login_result& result)
{
    if (result.LoginResult != Login_Ok)
    {
        ESL_DEBUG_PRINT(0, "QJConnection __loginErrorString(): login result = %s\n",
                        NAME_Login_Result(result.LoginResult));
        // Assigned and not just set, so a refusal for another reason, such as an expired password,
        // leaves the flag false.
        _passwordRefused = result.LoginResult == Login_InvalidPassword;
        // Login_Ok cannot get here, which loginResultText requires.
        criticalMessage(translate(loginResultText(result.LoginResult)));
        return false;
    }
    if (result.RestrictedMode)
    {
        criticalMessage(translate(tsRestrictedMode));
        return false;
    }
    return true;
}

void QJConnection::announceHopName(const char* login)
{
    // The login name "anna" gives "pemtor:anna".
    const QByteArray hop = QByteArray(kHopPrefix) + login;
    // Replaces the placeholder hop that the server was constructed with. The tunnel is already
    // open under kTunnelName, so it has to be renamed separately.
    _qjnServer->set_my_hop(hop.constData());
    _qjnServer->set_tunnel_name(_handle, hop.constData());
    // Once the HELLO is queued on the tunnel ahead of the subscription that
    // follows, the QJ system can reach us by name as soon as it knows us.
    // Without the wait the subscription's frames could overtake it and a
    // notification sent at once would find no tunnel of that name.
    if (!_qjnServer->wait_for_earlier_requests(_handle))
        ESL_DEBUG_PRINT(0, "QJConnection::login(): the tunnel closed while its name was announced\n");
}

bool QJConnection::subscribeToUserNotification()
{
    // A negative answer and an exception are treated alike: without the subscription the viewer
    // would miss forced logouts, so the sign-in fails.
    try
    {
        if (_client->pemtor()->subscribe_to_user_notification())
            return true;
        ESL_DEBUG_PRINT(0, "QJConnection::login(): subscribe_to_user_notification failed\n");
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "QJConnection::login(): subscribe_to_user_notification, Exception:'%s'\n", e.message());
    }
    criticalMessage(translate(tsLoginFailed));
    return false;
}

// Does nothing without a session, so it may be called repeatedly. A failed call is only logged:
// the session is forgotten on this side whether or not the QJ system heard of it.
void QJConnection::logout()
{
    ESL_DEBUG_PRINT(2, "QJConnection::logout()\n");
    if (!_loggedIn)
        return;
    QJC_ASSERT(_client.get() != nullptr && _client->pemtor() != nullptr,
               "_client.get() != NULL && _client->pemtor() != NULL");
    try
    {
        // The call takes a non-const pointer; the copy keeps it from changing _clientId.
        TID clientId = _clientId;
        _client->pemtor()->logout(&clientId);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "QJConnection::logout(): Client exception: %s\n", e.message());
    }
    forgetSession();
}

// The password is not the session's: its login wiped it. What the field
// holds now belongs to a sign-in under way, which signs this session out first.
void QJConnection::forgetSession()
{
    _clientId = TID_invalid();
    _urmId = DB_ID_invalid();
    _logEnabled = false;
    _loggedIn = false;
}

// May be called in any state, also twice in a row: each part is skipped or has no effect when
// there is nothing to end.
void QJConnection::close()
{
    ESL_DEBUG_PRINT(2, "QJConnection::close\n");
    // The short limit applies to this client alone, which is dropped two steps later; the next
    // session's client starts with its own.
    if (_client)
        _client->setCallTimeoutMs(kClosingLogoutTimeoutMs);
    logout();
    // Released while the tunnel is still open, since its calls run over it.
    _client.reset();
    // An end asked for here is no loss: its report is withdrawn (waiting for
    // one under way) before the close that would cause it.
    _tunnelLoss.reset();
    if (_handle != -1)
    {
        _qjnServer->close_handle(_handle);
        // Also makes customEvent discard loss events that are still queued for this tunnel.
        _handle = -1;
    }
}

// Returns false without touching the outputs when nobody is signed in. If the call fails, the
// address has already been written but name and password have not, so callers should use the
// outputs only after true.
bool QJConnection::getMysqlLogin(QString* mysqlAddress, QString* mysqlLoginName, QString* mysqlPassword)
{
    ESL_DEBUG_PRINT(2, "QJConnection::getMysqlLogin()\n");
    QJC_ASSERT(mysqlAddress != nullptr, "mysqlAddress != NULL");
    QJC_ASSERT(mysqlLoginName != nullptr, "mysqlLoginName != NULL");
    QJC_ASSERT(mysqlPassword != nullptr, "mysqlPassword != NULL");
    if (!_loggedIn)
    {
        ESL_DEBUG_PRINT(0, "QJConnection::getMysqlLogin(): not logged in");
        return false;
    }
    *mysqlAddress = _ip.toString();
    IPC_Pemtor::CLNT_UI_MySQL_Login account{};
    try
    {
        _client->pemtor()->get_mysql_login(&account);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "QJConnection::getMysqlLogin(): Client exception: %s\n", e.message());
        // The record may already be partly filled when the call throws, so this path wipes it as
        // well.
        wipe(account.Password);
        criticalMessage(translate(tsLoginFailed));
        return false;
    }
    // The peer's texts may fill their fields: each ends at its last byte at the latest.
    account.Login[sizeof account.Login - 1] = '\0';
    account.Password[sizeof account.Password - 1] = '\0';
    *mysqlLoginName = QString::fromLatin1(account.Login);
    *mysqlPassword = QString::fromLatin1(account.Password);
    // Only the record's copy is cleared; the password handed out through mysqlPassword is now the
    // caller's to look after.
    wipe(account.Password);
    return true;
}

// False covers three cases: no client, an exception, and a refusal by the QJ system. No message is
// shown, so telling the user is up to the caller.
bool QJConnection::subscribeToCallRecProfileNotification(const CallRecProfileSubscribeRequest* arg)
{
    QJC_ASSERT(arg != nullptr, "arg != NULL");
    ESL_DEBUG_PRINT(2, "QJConnection::subscribeToCallRecProfileNotification(arg = {id = %s, subscribe = %s})\n",
                    DB_ID_to_string(arg->id).c_str(), arg->subscribe ? "true" : "false");
    if (!_client)
    {
        ESL_DEBUG_PRINT(0, "QJConnection::subscribeToCallRecProfileNotification(): User is not logged in\n");
        return false;
    }
    try
    {
        // The argument is const but the call wants a pointer it may write through, hence the copy.
        CallRecProfileSubscribeRequest request = *arg;
        return _client->pemtor()->subscribe_to_call_rec_profile_notification(&request);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "QJConnection::subscribeToCallRecProfileNotification(): Client exception: %s\n",
                        e.message());
        return false;
    }
}

// Returns true only if every recording was removed; cridsRemoved tells the caller which ones are
// gone even when the result is false. With groups {1: [10, 11], 2: [20]} and 11 refused, the list
// ends as [10, 20], error is set and the result is false.
bool QJConnection::removeRecordings(const QMap<qint64, QList<qint64>>& groups, QList<qint64>* cridsRemoved,
                                    QString* error)
{
    ESL_DEBUG_PRINT(2, "QJConnection::removeRecordings()\n");
    QJC_ASSERT(cridsRemoved != nullptr, "cridsRemoved != NULL");
    cridsRemoved->clear();
    bool allRemoved = true;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group)
    {
        try
        {
            // Opened anew for each group and closed at the end of its turn. The group's key is not
            // used; only its list of ids matters.
            QJN_Client_Connection connection(kVrmAddress, *_qjnServer, QJN_OBR_NO_BUFFER);
            IPC_VRManager::IVRManager_client_stub stub(connection.connection());
            for (const qint64 crid : group.value())
            {
                if (stub.removeRecording(crid))
                {
                    cridsRemoved->append(crid);
                }
                else
                {
                    // error may be null, unlike cridsRemoved. A refusal does not stop the loop, so
                    // the remaining recordings are still tried.
                    if (error)
                        *error = translate(tsNotArchived);
                    allRemoved = false;
                }
            }
        }
        catch (const ESL_Exception& e)
        {
            ESL_DEBUG_PRINT(0, "QJConnection::removeRecordings(): Client exception: %s\n", e.message());
            // An exception, unlike a refusal, ends the whole run: later groups are not tried and
            // error is not set, but ids already appended stay in the list.
            return false;
        }
    }
    return allRemoved;
}

DB_ID QJConnection::userId() const
{
    if (!_loggedIn)
    {
        ESL_DEBUG_PRINT(1, "QJConnection::userId(): not logged in\n");
        // An id kept from an unfinished sign-in is not given out, because _loggedIn is tested and
        // not _urmId.
        return DB_ID_invalid();
    }
    return _urmId;
}

// Reached from two sides: after a login with logging enabled, and when the QJ system reports a
// changed configuration.
void QJConnection::updateLogConfiguration()
{
    ESL_DEBUG_PRINT(2, "QJConnection::updateLogConfiguration()\n");
    refreshLogConfiguration();
}

void QJConnection::uploadLogs(ELogAmount logAmount)
{
    ESL_DEBUG_PRINT(2, "QJConnection::uploadLogs(%s)\n", NAME_ELogAmount(logAmount));
    uploadLogFiles(logAmount);
}

// Like userDeleted, this only reports the cause through onLogout. The session's state stays as it
// is until close or logout runs.
void QJConnection::forcedLogout()
{
    ESL_DEBUG_PRINT(2, "QJConnection::forcedLogout()\n");
    emitLogoutWhenSignedIn(lcForcedLogout);
}

void QJConnection::userDeleted()
{
    ESL_DEBUG_PRINT(2, "QJConnection::userDeleted()\n");
    emitLogoutWhenSignedIn(lcUserDeleted);
}

// A notification that outlived its session must not end the next one.
void QJConnection::emitLogoutWhenSignedIn(LogoutCause cause)
{
    if (!_loggedIn)
    {
        ESL_DEBUG_PRINT(1, "QJConnection: logout notification while not logged in. Ignored.\n");
        return;
    }
    emit onLogout(cause);
}

void QJConnection::iniFileUpdateReceived()
{
    ESL_DEBUG_PRINT(2, "QJConnection::iniFileUpdateReceived()\n");
    updateLogConfiguration();
}

void QJConnection::uploadLogRequested(ELogAmount logAmount)
{
    ESL_DEBUG_PRINT(2, "QJConnection::uploadLogRequested(%s)\n", NAME_ELogAmount(logAmount));
    // The value comes from the QJ system, and an enum variable can hold numbers outside its named
    // values, so the range is tested before it selects files.
    if (logAmount < LA_CURRENT || logAmount > LA_ALL)
    {
        ESL_DEBUG_PRINT(1, "QJConnection::uploadLogRequested(): log amount %d ignored\n", static_cast<int>(logAmount));
        return;
    }
    uploadLogs(logAmount);
}

void QJConnection::customEvent(QEvent* event)
{
    // Posted from the network's disconnect thread.
    ESL_tsan_acquire(event);
    // Without a tunnel there is nothing to lose: a report that was queued before close ends here.
    if (_handle == -1)
        return;
    ESL_DEBUG_PRINT(2, "QJConnection::customEvent(): event type = %s\n", eventTypeText(event->type()));
    if (event->type() != static_cast<QEvent::Type>(QJ_CONNECTION_LOST))
    {
        QObject::customEvent(event);
        return;
    }
    // Handles tell the tunnels apart: if tunnel 7 is lost and open has put tunnel 8 in its place
    // before the event is delivered, the event carries 7, differs from 8 and must not end the new
    // session.
    if (static_cast<const QJConnectionLostEvent*>(event)->value() != _handle)
    {
        ESL_DEBUG_PRINT(3, "QJConnection::customEvent(). QJN handle in event differs from current one. Ignore!\n");
        return;
    }
    ESL_DEBUG_PRINT(0, "QJConnection::customEvent(): connection lost\n");
    // Emitted without testing _loggedIn, so losing the tunnel in the middle of a sign-in is
    // reported too. _handle is kept; close resets it later.
    emit onLogout(lcConnectionLost);
}

} // namespace Pemtor
