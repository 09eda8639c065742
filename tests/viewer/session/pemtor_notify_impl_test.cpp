/*
 * Tests how calls of the notification interface become Qt signals of the message receiver on the
 * GUI thread. Requests are encoded by the real client stub into a string, fed to a scripted
 * channel of a running server, and their effects read back as text lines that the fixture's signal
 * handlers collect. Some tests call the servant directly instead, from the test's thread or from
 * two threads of their own. No event loop runs here, so nothing is delivered until a test
 * dispatches the receiver's posted events itself.
 */
#include "viewer/session/pemtor_notify_impl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/captured_log.h"
#include "esl/esl_exception.h"
#include "fakes/scripted_socket.h"
#include "qjnet/rpc/xrpc_lftp_qjn_server.h"
#include "viewer/session/message_receiver.h"
#include "xrpc/xrpc_tcp_client_connection.h"
#include "xrpc/xrpc_tcp_socket.h"

namespace {

using IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification;
using Pemtor::MessageReceiver;

// Keeps what the client stub writes: the request bytes the QJ system sends.
class CaptureSocket : public XRPC_TCP_Socket
{
public:
    // Nothing ever answers on this socket, so a stub call that tried to read a reply would get
    // this exception. Only calls that finish after writing can be captured.
    size_t read(void*, size_t) override { throw XRPC_Communication_Error("capture"); }
    void read_exact(void*, size_t) override { throw XRPC_Communication_Error("capture"); }
    void write(const void* source, size_t n) override { bytes.append(static_cast<const char*>(source), n); }

    std::string bytes;
};

// Runs one or more stub calls against a throwaway connection and returns their encoded bytes. The
// results can be joined with + to put several requests on one channel.
std::string requestBytes(const std::function<void(IPC_Pemtor_Notify::PemtorNotify&)>& call)
{
    CaptureSocket socket;
    XRPC_TCP_Client_Connection connection(&socket);
    IPC_Pemtor_Notify::PemtorNotify_client_stub stub(&connection);
    call(stub);
    return socket.bytes;
}

CLNT_UI_Pemtor_Notification ofType(CLNT_UI_Pemtor_MsgType type)
{
    CLNT_UI_Pemtor_Notification n;
    // The tests set only the fields their message type needs, but the whole struct goes to the
    // stub. Zeroing leaves the pointers among the other fields null instead of indeterminate.
    std::memset(&n, 0, sizeof n);
    n._Type = type;
    return n;
}

// The copy is shallow: a Profile_Name set by the caller must stay alive until this returns, by
// which time the request has been encoded.
std::string notifyRequest(CLNT_UI_Pemtor_Notification notification)
{
    return requestBytes([&](IPC_Pemtor_Notify::PemtorNotify& stub) { stub.notify(&notification); });
}

class PemtorNotifyImplTest : public ::testing::Test
{
protected:
    void SetUp() override { connectSignals(); }

    std::string log() const { return _log.text(); }

    void connectSignals()
    {
        QObject::connect(_receiver, &MessageReceiver::forcedLogout, &_context, [this] { note("forcedLogout"); });
        QObject::connect(_receiver, &MessageReceiver::callRecProfileDeleted, &_context, [this](const DB_ID& id) {
            note("callRecProfileDeleted " + std::to_string(id.boxID) + "/" + std::to_string(id.dbID));
        });
        QObject::connect(_receiver, &MessageReceiver::callRecProfileChanged, &_context,
                         [this](const CallRecProfile& profile) {
                             note(std::string("callRecProfileChanged ") + profile.Profile_Name);
                         });
        QObject::connect(_receiver, &MessageReceiver::iniFileUpdateReceived, &_context,
                         [this] { note("iniFileUpdateReceived"); });
        QObject::connect(_receiver, &MessageReceiver::uploadLogRequested, &_context, [this](ELogAmount amount) {
            note(std::string("uploadLogRequested ") + NAME_ELogAmount(amount));
        });
    }

    void note(const std::string& line)
    {
        _lines.push_back(line);
        // One signal on another thread leaves this false for the rest of the test, whatever
        // follows.
        _allOnGuiThread = _allOnGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    // Lets the GUI thread deliver until count signals came, for at most 30 s.
    bool deliverUntil(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;)
        {
            // Sends only the receiver's events and runs their handlers inside this call, so _lines
            // needs no lock. It must be called on the receiver's own thread.
            QCoreApplication::sendPostedEvents(_receiver);
            // More than count lines also pass, so tests that need an exact number compare _lines
            // afterwards.
            if (_lines.size() >= count)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QThread::msleep(1);
        }
    }

    // A channel the QJ system opened, served by the viewer's notification server.
    Scripted_Socket& openChannel(int handleId)
    {
        Scripted_Socket& end = _ends.emplace_back(handleId);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a reference.
        EXPECT_EQ(_server->add_socket(&end), 0);
        return end;
    }

    // Made on the GUI thread before any notification, as the QJ connection does.
    MessageReceiver* _receiver = MessageReceiver::instance();
    // After the receiver, whose creation is not what the tests look at.
    Captured_Log _log{{"pemtor_notify_srv", 2}, {"message_receiver", 2}};
    // Receiver context of the connections: its destruction cuts the handlers that capture this
    // fixture from the receiver obtained through instance(). A signal emitted on another thread
    // would be queued to this object, and deliverUntil, which sends only the receiver's events,
    // would not count it.
    QObject _context;
    std::vector<std::string> _lines;
    bool _allOnGuiThread = true;
    // The ends outlive the server, which gives them back when it stops.
    std::deque<Scripted_Socket> _ends;
    // The null entry ends the list, which is passed without a count.
    static constexpr const XRPC_Module_Def* _modules[] = {&IPC_Pemtor_Notify_module, nullptr};
    std::unique_ptr<XRPC_LFTP_QJN_Server> _server{xrpc_lftp_qjn_server_create(2, 32, _modules)};
};

TEST_F(PemtorNotifyImplTest, CreateServerReturnsTheOneServantAndReleaseKeepsIt)
{
    XRPC_Interface* servant = IPC_Pemtor_Notify::PemtorNotify::create_server(nullptr);
    EXPECT_EQ(servant, PemtorNotify_impl::instance());
    servant->release();
    EXPECT_EQ(IPC_Pemtor_Notify::PemtorNotify::create_server(nullptr), servant);

    // The servant must still work after release(). This call goes through instance(), so it adds
    // no create_server() line to the two counted below.
    PemtorNotify_impl::instance()->ini_file_update();
    ASSERT_TRUE(deliverUntil(1));
    EXPECT_EQ(occurrences(log(), "PemtorNotify::create_server()\n"), 2u) << log();
}

// The whole road: request bytes on a channel, the server's workers, the
// skeleton's decode and free, the event, and the signal on the GUI thread.
TEST_F(PemtorNotifyImplTest, CallsOverTheNotificationServerReachTheirSignalsInOrder)
{
    const std::string longName(32, 'n');
    CLNT_UI_Pemtor_Notification changed = ofType(UI_PMTM_CALLRECPROFILE_CHANGED);
    changed.ProfileData.Profile_Name = const_cast<char*>(longName.c_str());
    CLNT_UI_Pemtor_Notification deleted = ofType(UI_PMTM_CALLRECPROFILE_DELETED);
    deleted.ProfileID = {5, 6};

    Scripted_Socket& channel = openChannel(41);
    // All five requests arrive as one run of bytes, so the server has to find where each ends.
    // Three are notify calls, which gives the 3, 1 and 1 events counted below.
    channel.feed(notifyRequest(ofType(UI_PMTM_FORCED_LOGOUT)) + notifyRequest(changed) + notifyRequest(deleted) +
                 requestBytes([](auto& stub) { stub.ini_file_update(); }) +
                 requestBytes([](auto& stub) { stub.upload_log_request(LA_DUMPS); }));
    ASSERT_TRUE(deliverUntil(5));

    EXPECT_EQ(_lines, (std::vector<std::string>{"forcedLogout", "callRecProfileChanged " + longName,
                                                "callRecProfileDeleted 5/6", "iniFileUpdateReceived",
                                                "uploadLogRequested LA_DUMPS"}));
    EXPECT_TRUE(_allOnGuiThread);
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "PemtorNotify_impl::__forward__(): NOTIFY event\n"), 3u) << text;
    EXPECT_EQ(occurrences(text, "PemtorNotify_impl::__forward__(): INI_FILE event\n"), 1u) << text;
    EXPECT_EQ(occurrences(text, "PemtorNotify_impl::__forward__(): UPLOAD_LOG event\n"), 1u) << text;
    EXPECT_EQ(occurrences(text, "MessageReceiver: UPLOAD_LOG LA_DUMPS\n"), 1u) << text;
}

TEST_F(PemtorNotifyImplTest, PingMakesNeitherAnEventNorALogLine)
{
    PemtorNotify_impl::instance()->ping();
    // A single pass is enough: an event posted by the direct call above would already be queued.
    QCoreApplication::sendPostedEvents(_receiver);
    EXPECT_TRUE(_lines.empty());
    EXPECT_EQ(log(), "");

    // Over a channel: the call after the ping is the only one that shows.
    Scripted_Socket& channel = openChannel(42);
    // The second call serves as a marker. Calls on one channel keep their order, so once its
    // signal has come the ping has been dealt with too.
    channel.feed(requestBytes([](auto& stub) { stub.ping(); }) +
                 requestBytes([](auto& stub) { stub.ini_file_update(); }));
    ASSERT_TRUE(deliverUntil(1));
    EXPECT_EQ(_lines, std::vector<std::string>{"iniFileUpdateReceived"});
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "__forward__"), 1u) << text;
    EXPECT_EQ(occurrences(text, "MessageReceiver::customEvent("), 1u) << text;
}

// The server's two workers may call at the same time; each one's calls keep
// their order.
TEST_F(PemtorNotifyImplTest, TwoWorkerThreadsCallingAtOnceKeepEachOnesOrder)
{
    constexpr int kCallsEach = 100;
    auto worker = [](ESL_UINT32 box) {
        for (int i = 0; i < kCallsEach; ++i)
        {
            CLNT_UI_Pemtor_Notification deleted = ofType(UI_PMTM_CALLRECPROFILE_DELETED);
            // The box tells the threads apart and i numbers the calls, so the second thread's call
            // 57 shows as "callRecProfileDeleted 2/57". The struct dies with each pass, long
            // before delivery, so notify must leave nothing pointing to it.
            deleted.ProfileID = {box, i};
            static_cast<IPC_Pemtor_Notify::PemtorNotify*>(IPC_Pemtor_Notify::PemtorNotify::create_server(nullptr))
                ->notify(&deleted);
        }
    };
    std::thread first(worker, 1);
    std::thread second(worker, 2);
    // Nothing is delivered until both threads have ended, so all 200 events pile up first. A
    // notify that waited for the GUI thread would hang here.
    first.join();
    second.join();
    ASSERT_TRUE(deliverUntil(2 * kCallsEach));

    // The next number expected from each box; index 0 is unused. Lines of the two boxes may
    // interleave freely, as each box is checked only against its own counter.
    int next[3] = {0, 0, 0};
    for (const std::string& line : _lines)
    {
        const size_t slash = line.find('/');
        // stoi stops at the slash, so "callRecProfileDeleted 2/57" gives box 2 here and 57 below.
        const int box = std::stoi(line.substr(line.find(' ') + 1));
        // Must stop the test, since box indexes next on the following line.
        ASSERT_TRUE(box == 1 || box == 2) << line;
        EXPECT_EQ(std::stoi(line.substr(slash + 1)), next[box]++) << line;
    }
    EXPECT_EQ(next[1], kCallsEach);
    EXPECT_EQ(next[2], kCallsEach);
}

} // namespace
