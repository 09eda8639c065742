// The QJ connection against the test peer as a process: signing in and out,
// the login answers and their texts, credentials that cannot travel whole,
// the version check, the lost tunnel and the QJ system's logout notifications.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include "common/captured_log.h"
#include "common/private_mariadb.h"
#include "esl/esl_tsan.h"
#include "qjnet/server/qjn_disconnect_notify_thread.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/server/qjn_srv.h"
#include "qj_connection_peer.h"
#include "viewer_home.h"
#include "support/app/build_stamp_layout.h"
#include "viewer/windows/message_boxes.h"
#include "viewer/session/message_receiver.h"
#include "viewer/session/pemtor_events.h"
#include "viewer/session/qj_connection.h"
#include "viewer/translatable_string.h"

// The program's own build stamp block, filled by the build after linking.
extern std::array<char, build_stamp_layout::kBlockSize> pemtor_build_stamp;

namespace {

using Pemtor::QJConnection;

constexpr int kSignalWaitMs = 20000;
constexpr std::chrono::seconds kNotifierWait{60};
// Within this program's loopback range but never taken by a peer.
constexpr const char* kAddressWithoutPeer = "127.0.0.59";

// Writes a version into the program's stamp for the object's life, as a
// stamped build carries it.
class Stamped_Version
{
public:
    explicit Stamped_Version(const char* version)
    {
        const build_stamp_layout::Field field = build_stamp_layout::kFields[1];
        std::memcpy(saved_.data(), pemtor_build_stamp.data() + field.offset, field.width);
        std::memset(pemtor_build_stamp.data() + field.offset, 0, field.width);
        std::memcpy(pemtor_build_stamp.data() + field.offset, version, std::strlen(version));
    }
    ~Stamped_Version()
    {
        const build_stamp_layout::Field field = build_stamp_layout::kFields[1];
        std::memcpy(pemtor_build_stamp.data() + field.offset, saved_.data(), field.width);
    }

private:
    std::array<char, build_stamp_layout::kFields[1].width> saved_{};
};

// Records the handle of every lost-tunnel event the connection receives.
class Lost_Event_Recorder : public QObject
{
public:
    std::vector<int> handles;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Posted from the network's disconnect thread, and read here before
        // the connection's own handler takes it over.
        ESL_tsan_acquire(event);
        if (event->type() == static_cast<QEvent::Type>(Pemtor::QJ_CONNECTION_LOST))
            handles.push_back(static_cast<Pemtor::QJConnectionLostEvent*>(event)->value());
        return false;
    }
};

class QJConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override { startWith(QJ_Connection_Peer::Options()); }

    void startWith(const QJ_Connection_Peer::Options& options)
    {
        peer_ = std::make_unique<QJ_Connection_Peer>(options);
        ASSERT_FALSE(peer_->address().isEmpty()) << peer_->failure().toStdString();
        home_.emplace(peer_->folder());
        previousPresenter_ = Pemtor::setMessageBoxPresenter([this](const Pemtor::MessageBoxRequest& request) {
            boxes_.push_back(request.text);
            return 1;
        });
        connection_ = std::make_unique<QJConnection>();
    }

    void TearDown() override
    {
        connection_.reset();
        // The sign-in's notifications that no loop delivered: dropped (and
        // freed) here, with the notification server gone.
        QCoreApplication::removePostedEvents(Pemtor::MessageReceiver::instance());
        Pemtor::setMessageBoxPresenter(previousPresenter_);
        home_.reset();
        errorLog_.reset();
        peer_.reset();
    }

    bool openAs(const QString& login, const QString& password)
    {
        return connection_->open(peer_->address(), login, password);
    }

    // Captures the connection's log lines at level 0.
    const Captured_Log& captureErrors()
    {
        errorLog_.emplace(std::initializer_list<std::pair<const char*, int>>{{"qj_connection", 0}});
        return *errorLog_;
    }

    void expectOneBox(TranslatableString id, const std::string& context)
    {
        ASSERT_EQ(boxes_.size(), 1u) << context;
        EXPECT_EQ(boxes_[0], Pemtor::translate(id)) << context;
        boxes_.clear();
    }

    std::unique_ptr<QJ_Connection_Peer> peer_;
    std::unique_ptr<QJConnection> connection_;
    std::vector<QString> boxes_;
    Pemtor::MessageBoxPresenter previousPresenter_;
    std::optional<Viewer_Home> home_;
    std::optional<Captured_Log> errorLog_;
};

TEST_F(QJConnectionTest, DemoSignsInHandsOutTheDatabaseAccountAndSignsOutOnce)
{
    ASSERT_TRUE(openAs("demo", "demo")) << (boxes_.empty() ? "" : boxes_[0].toStdString());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(connection_->isLoggedIn());
    EXPECT_EQ(connection_->userId().boxID, 1u);
    EXPECT_EQ(connection_->userId().dbID, 101);
    EXPECT_TRUE(connection_->password().isEmpty());
    EXPECT_EQ(connection_->serialNumber(), "QJ7T1");
    EXPECT_EQ(connection_->address(), peer_->address());
    EXPECT_EQ(connection_->loginName(), "demo");
    EXPECT_TRUE(peer_->waitForLine("login demo: Login_Ok"));

    QString address;
    QString user;
    QString password;
    ASSERT_TRUE(connection_->getMysqlLogin(&address, &user, &password));
    EXPECT_EQ(address, peer_->address());
    EXPECT_EQ(user, "pemtor_viewer");
    EXPECT_EQ(password, "pemtor-view");

    connection_->close();
    connection_->close();
    EXPECT_TRUE(peer_->waitForLine("logout "));
    EXPECT_FALSE(connection_->isLoggedIn());
    EXPECT_EQ(connection_->userId().dbID, -1);
    EXPECT_FALSE(connection_->getMysqlLogin(&address, &user, &password));
    // Without the tunnel nothing reaches the QJ system any more.
    QList<qint64> removed;
    QString error = "untouched";
    EXPECT_FALSE(connection_->removeRecordings({{1, {4294977297ll}}}, &removed, &error));
    EXPECT_EQ(error, "untouched");
    connection_.reset();
    EXPECT_EQ(peer_->countLines("logout "), 1);
    EXPECT_TRUE(boxes_.empty());
}

// A new sign-in while one holds (the log-in dialog's retry after the database
// failed) signs the old session out and the new one in with its password.
TEST_F(QJConnectionTest, AnOpenWhileSignedInSignsOutAndInAgain)
{
    ASSERT_TRUE(openAs("demo", "demo"));
    EXPECT_TRUE(openAs("demo", "demo"));
    EXPECT_TRUE(boxes_.empty()) << (boxes_.empty() ? "" : boxes_[0].toStdString());
    EXPECT_TRUE(connection_->isLoggedIn());
    EXPECT_TRUE(connection_->password().isEmpty());
    EXPECT_TRUE(peer_->waitForLine("logout "));
    EXPECT_EQ(peer_->countLines("login demo: Login_Ok"), 2);
}

TEST_F(QJConnectionTest, RefusedLoginsShowTheirTextAndLeaveNoSession)
{
    struct Case
    {
        const char* result;
        TranslatableString text;
        bool unknown;
    };
    const Case cases[] = {
        {"Login_ForceChangePassword", tsMustChangePassword, false},
        {"Login_PasswordExpired", tsPasswordExpired, false},
        {"Login_Failed", tsLoginFailed, false},
        {"Login_InvalidCredentials", tsLoginFailed, false},
        {"Login_InvalidLogonID", tsInvalidLoginName, false},
        {"Login_InvalidPassword", tsInvalidPassword, false},
        {"Login_SecondLogon", tsLoginFailed, false},
        {"Login_UserAlreadyLoggedIn", tsLoggedInElsewhere, false},
        {"Login_Disabled", tsNotAuthorized, false},
        {"Login_NonHomeQJNode", tsNonHomeNode, false},
        {"Login_TryAgain", tsLoginFailed, false},
        {"11", tsLoginFailed, true},
        {"99", tsLoginFailed, true},
    };
    const Captured_Log& log = captureErrors();
    for (const Case& c : cases)
    {
        ASSERT_TRUE(peer_->command(QString("login-result demo ") + c.result, "login-result demo:"));
        const size_t logSize = log.text().size();
        EXPECT_FALSE(openAs("demo", "demo")) << c.result;
        expectOneBox(c.text, c.result);
        EXPECT_FALSE(connection_->isLoggedIn()) << c.result;
        EXPECT_TRUE(connection_->password().isEmpty()) << c.result;
        const std::string lines = log.text().substr(logSize);
        EXPECT_EQ(lines.find("Unknown login result") != std::string::npos, c.unknown) << c.result << ": " << lines;
    }
    ASSERT_TRUE(peer_->command("login-result demo default", "login-result demo:"));
    // A wrong password and a disabled account, as users.json answers them.
    EXPECT_FALSE(openAs("demo", "wrong"));
    expectOneBox(tsInvalidPassword, "wrong password");
    EXPECT_FALSE(openAs("lena", "lena"));
    expectOneBox(tsNotAuthorized, "lena");
    connection_.reset();
    EXPECT_EQ(peer_->countLines("logout "), 0);
}

TEST_F(QJConnectionTest, RestrictedModeIsRefusedWithoutLogout)
{
    EXPECT_FALSE(openAs("rita", "rita"));
    expectOneBox(tsRestrictedMode, "rita");
    EXPECT_FALSE(connection_->isLoggedIn());
    EXPECT_EQ(connection_->userId().dbID, -1);
    EXPECT_TRUE(peer_->waitForLine("login rita: Login_Ok"));
    connection_->close();
    connection_.reset();
    EXPECT_EQ(peer_->countLines("logout "), 0);
}

TEST_F(QJConnectionTest, CredentialsThatCannotTravelWholeAreRefusedBeforeConnecting)
{
    struct Case
    {
        QString login;
        QString password;
        TranslatableString text;
    };
    const Case cases[] = {
        {QString(64, 'a'), "demo", tsInvalidLoginName},
        {QString::fromUtf8("\xC5\x81ukasz"), "demo", tsInvalidLoginName}, // Ł is not Latin-1
        {QString("de") + QChar(0) + "mo", "demo", tsInvalidLoginName},
        {"demo", QString(64, 'p'), tsInvalidPassword},
        {"demo", QString::fromUtf8("\xE2\x82\xAC"), tsInvalidPassword}, // the euro sign
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(openAs(c.login, c.password));
        expectOneBox(c.text, c.login.toStdString());
        EXPECT_TRUE(connection_->password().isEmpty());
    }
    EXPECT_EQ(peer_->countLines("login "), 0);
    EXPECT_EQ(peer_->countLines("version check"), 0);
}

TEST_F(QJConnectionTest, UnreachableSystemShowsCannotConnect)
{
    EXPECT_FALSE(connection_->open(kAddressWithoutPeer, "demo", "demo"));
    expectOneBox(tsCannotConnect, "no peer");
    EXPECT_FALSE(connection_->isLoggedIn());
}

TEST_F(QJConnectionTest, StampedBuildAsksTheVersionAndStopsWhenIncompatible)
{
    // This program is unstamped: no version call is made.
    ASSERT_TRUE(openAs("demo", "demo"));
    EXPECT_EQ(peer_->countLines("version check"), 0);
    connection_->close();

    const Stamped_Version stamp("7.1");
    ASSERT_TRUE(openAs("demo", "demo"));
    EXPECT_TRUE(peer_->waitForLine("version check: 7.1"));
    connection_->close();

    ASSERT_TRUE(peer_->command("fault incompatible", "fault incompatible"));
    const int logins = peer_->countLines("login ");
    EXPECT_FALSE(openAs("demo", "demo"));
    expectOneBox(tsFirmwareIncompatible, "incompatible");
    EXPECT_EQ(peer_->countLines("login "), logins);
    EXPECT_FALSE(connection_->isLoggedIn());
}

TEST_F(QJConnectionTest, LostTunnelEndsTheSignInOnlyForTheCurrentTunnel)
{
    Lost_Event_Recorder recorder;
    connection_->installEventFilter(&recorder);
    QSignalSpy logouts(connection_.get(), &QJConnection::onLogout);
    QThread* emittedOn = nullptr;
    QObject::connect(connection_.get(), &QJConnection::onLogout, [&] { emittedOn = QThread::currentThread(); });

    ASSERT_TRUE(openAs("demo", "demo"));
    ASSERT_TRUE(peer_->command("fault drop-tunnel pemtor:demo", "fault drop-tunnel"));
    ASSERT_TRUE(logouts.wait(kSignalWaitMs));
    EXPECT_EQ(logouts.takeFirst().at(0).value<Pemtor::LogoutCause>(), Pemtor::lcConnectionLost);
    EXPECT_EQ(emittedOn, QCoreApplication::instance()->thread());
    ASSERT_EQ(recorder.handles.size(), 1u);
    const int lostHandle = recorder.handles[0];

    // After close, and for an old tunnel after a new open, the event is ignored.
    connection_->close();
    QCoreApplication::postEvent(connection_.get(), new Pemtor::QJConnectionLostEvent(lostHandle));
    QCoreApplication::sendPostedEvents(connection_.get());
    ASSERT_TRUE(openAs("demo", "demo"));
    QCoreApplication::postEvent(connection_.get(), new Pemtor::QJConnectionLostEvent(lostHandle));
    QCoreApplication::sendPostedEvents(connection_.get());
    EXPECT_EQ(logouts.count(), 0);
    EXPECT_TRUE(connection_->isLoggedIn());
}

// The network layer tells of a tunnel's end from a thread of its own. An end
// the connection asked for is no loss, and is not reported.
TEST_F(QJConnectionTest, ClosingTheTunnelOnPurposeIsNotReportedAsALoss)
{
    Lost_Event_Recorder recorder;
    connection_->installEventFilter(&recorder);
    ASSERT_TRUE(openAs("demo", "demo"));
    connection_->close();
    // The network server carries out requests in order: once it has answered
    // this one, the tunnel is closed and its notifier started.
    QJN_Net_Settings::current_server()->wait_for_earlier_requests(-1);
    ASSERT_TRUE(QJN_disconnect_notify_thread::join_all(kNotifierWait));
    QCoreApplication::sendPostedEvents(connection_.get());
    EXPECT_TRUE(recorder.handles.empty());
}

// A connection that goes leaves no report of its tunnel's end to run after
// it, whether the end is its own close or the QJ system's drop just before:
// the report reached it while it lived, or none was sent.
TEST_F(QJConnectionTest, ADeletedConnectionLeavesNoReportOfItsTunnelsEndBehind)
{
    for (const bool dropped : {false, true})
    {
        ASSERT_TRUE(openAs("demo", "demo")) << dropped;
        // From here: the sign-in loads the session's own log configuration.
        errorLog_.emplace(std::initializer_list<std::pair<const char*, int>>{{"qjn_tunnel", 0}});
        if (dropped)
            ASSERT_TRUE(peer_->command("fault drop-tunnel pemtor:demo", "fault drop-tunnel"));
        connection_.reset();
        ASSERT_TRUE(QJN_disconnect_notify_thread::join_all(kNotifierWait)) << dropped;
        EXPECT_EQ(occurrences(errorLog_->text(), "QJN_disconnect_notify_thread"), 0u) << dropped << "\n"
                                                                                      << errorLog_->text();
        errorLog_.reset();
        connection_ = std::make_unique<QJConnection>();
    }
}

TEST_F(QJConnectionTest, LogoutNotificationsEndTheSignInWithTheirCause)
{
    QSignalSpy logouts(connection_.get(), &QJConnection::onLogout);
    ASSERT_TRUE(openAs("demo", "demo"));
    const struct
    {
        const char* command;
        Pemtor::LogoutCause cause;
    } cases[] = {{"forced-logout", Pemtor::lcForcedLogout}, {"user-deleted", Pemtor::lcUserDeleted}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(peer_->command(QString(c.command) + " pemtor:demo", "notified pemtor:demo")) << c.command;
        ASSERT_TRUE(logouts.wait(kSignalWaitMs)) << c.command;
        EXPECT_EQ(logouts.takeFirst().at(0).value<Pemtor::LogoutCause>(), c.cause);
    }
    // Once signed out, a late notification ends nothing.
    connection_->logout();
    connection_->forcedLogout();
    connection_->userDeleted();
    EXPECT_EQ(logouts.count(), 0);
}

class QJConnectionLongLoginTest : public QJConnectionTest
{
protected:
    static QString longLogin() { return QString(63, 'x'); }

    void SetUp() override
    {
        QJ_Connection_Peer::Options options;
        // A copy of Olga (no profile rights) under a 63-character login.
        options.extraUsers << QString(R"({"id": {"boxID": 1, "dbID": 120}, "firstName": "Long", "lastName": "Name",
            "extension": "220", "login": "%1", "password": "long", "loginResult": "Login_Ok",
            "restrictedMode": false, "logEnabled": false, "assignments": []})")
                                  .arg(longLogin());
        startWith(options);
    }
};

TEST_F(QJConnectionLongLoginTest, LoginNameOf63CharactersTravelsWholeAndNamesTheTunnel)
{
    QSignalSpy logouts(connection_.get(), &QJConnection::onLogout);
    ASSERT_TRUE(openAs(longLogin(), "long")) << (boxes_.empty() ? "" : boxes_[0].toStdString());
    EXPECT_TRUE(peer_->waitForLine("login " + longLogin() + ": Login_Ok"));
    // The peer finds the viewer by its hop name "pemtor:" and the whole login.
    const QString viewer = "pemtor:" + longLogin();
    ASSERT_TRUE(peer_->command("forced-logout " + viewer, "notified " + viewer));
    ASSERT_TRUE(logouts.wait(kSignalWaitMs));
    EXPECT_EQ(logouts.takeFirst().at(0).value<Pemtor::LogoutCause>(), Pemtor::lcForcedLogout);
}

class QJConnectionRemovalTest : public QJConnectionTest
{
protected:
    static void SetUpTestSuite() { database_ = new Private_MariaDB; }
    static void TearDownTestSuite()
    {
        delete database_;
        database_ = nullptr;
    }

    void SetUp() override
    {
        if (database_->port() == 0)
            FAIL() << "scripts/start-mariadb could not start a server\n" << database_->output();
        QJ_Connection_Peer::Options options;
        options.mysqlSocket = QString::fromStdString(database_->socket());
        options.mysqlPort = database_->port();
        startWith(options);
    }

    static Private_MariaDB* database_;
};

Private_MariaDB* QJConnectionRemovalTest::database_ = nullptr;

TEST_F(QJConnectionRemovalTest, RemovesWhatItCanAndReportsTheRefusedOnes)
{
    // Two seeded calls of node 1 around one that does not exist.
    constexpr qint64 first = 4294977297ll;
    constexpr qint64 missing = 4294977299ll;
    constexpr qint64 second = 4294977298ll;
    ASSERT_TRUE(openAs("demo", "demo"));
    QList<qint64> removed = {7};
    QString error;
    EXPECT_FALSE(connection_->removeRecordings({{1, {first, missing, second}}}, &removed, &error));
    EXPECT_EQ(removed, (QList<qint64>{first, second}));
    EXPECT_EQ(error, Pemtor::translate(tsNotArchived));

    error.clear();
    EXPECT_TRUE(connection_->removeRecordings({}, &removed, &error));
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(boxes_.empty());
}

} // namespace
