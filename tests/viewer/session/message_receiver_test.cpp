/*
 * Checks how events posted to the message receiver become its signals, its log lines, or both. The
 * fixture posts an event and delivers it at once on the test's own thread, while SignalLines turns
 * each signal into a line of text that a test can compare. Notifications are built from zeroed
 * records, and those with texts or arrays go through an encode and decode round first, because the
 * event takes over their memory. The receiver is a singleton shared by the fixture's tests, while
 * the captured log and the signal lines are new for each test. The last test stands apart, since
 * it closes that singleton and has it made again from another thread.
 */
#include "viewer/session/message_receiver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/captured_log.h"
#include "esl/esl_exception.h"
#include "esl/esl_singleton.h"
#include "xrpc/xrpc_memory_stream_input.h"
#include "xrpc/xrpc_memory_stream_output.h"

namespace {

using IPC_Pemtor_Notify::CLNT_UI_Pemtor_Notification;
using Pemtor::MessageReceiver;

// Gives box and database id with a slash between, so {4, 77} reads "4/77" in the expected lines.
std::string idText(const DB_ID& id)
{
    return std::to_string(id.boxID) + "/" + std::to_string(id.dbID);
}

// The notification as the server's decoder leaves it: texts and arrays on
// the heap, for the event to own.
CLNT_UI_Pemtor_Notification decoded(CLNT_UI_Pemtor_Notification plain)
{
    std::vector<unsigned char> bytes(4096);
    XRPC_Memory_Stream_Output out(bytes.data(), bytes.data() + bytes.size());
    // Encoding only reads the record, so its pointers may name stack arrays or string buffers of
    // the test.
    IPC_Pemtor_Notify::XDR_CLNT_UI_Pemtor_Notification(out.output_coder(), &plain);
    CLNT_UI_Pemtor_Notification result;
    // XDR decoding allocates memory where it finds a null pointer and fills the memory of any
    // other, so the result must start zeroed.
    std::memset(&result, 0, sizeof result);
    // Ends at the bytes really written, so the unused rest of the buffer is not offered to the
    // decoder.
    XRPC_Memory_Stream_Input in(bytes.data(), bytes.data() + out.used());
    IPC_Pemtor_Notify::XDR_CLNT_UI_Pemtor_Notification(in.input_coder(), &result);
    // The raw pointers go out with the copy; from here the caller has to hand them to an event or
    // free them.
    return result;
}

// Takes an int so that a test can also pass a number without a named type, such as 7. Zeroing
// leaves pointers null, counts 0 and ids 0/0, so a test sets only the fields it needs.
CLNT_UI_Pemtor_Notification ofType(int type)
{
    CLNT_UI_Pemtor_Notification n;
    std::memset(&n, 0, sizeof n);
    n._Type = static_cast<CLNT_UI_Pemtor_MsgType>(type);
    return n;
}

// Receives every signal of the receiver as a line of text, copying what the
// record arguments point to while they are alive, and notes whether each
// came on the GUI thread.
class SignalLines
{
public:
    SignalLines()
    {
        MessageReceiver* r = MessageReceiver::instance();
        QObject::connect(r, &MessageReceiver::userDeleted, &_context, [this] { note("userDeleted"); });
        QObject::connect(r, &MessageReceiver::forcedLogout, &_context, [this] { note("forcedLogout"); });
        QObject::connect(r, &MessageReceiver::opAssignment, &_context, [this](const TChangeOpAssignBody& body) {
            // Type tells which part of the body is filled in, so only that part is read. An
            // initial list with the services 1/10 and 1/11 gives "opAssignment TCOAT_Initial 1/10
            // 1/11".
            std::string line = std::string("opAssignment ") + NAME_TChangeOpAssignType(body.Type);
            if (body.Type == TCOAT_Initial)
                for (ESL_UINT32 i = 0; i < body.Initial.List.count; ++i)
                    line += " " + idText(body.Initial.List.elements[i].SystemServiceID);
            if (body.Type == TCOAT_AddNew)
                line += " " + idText(body.AddNew.SystemServiceID);
            note(line);
        });
        QObject::connect(r, &MessageReceiver::userInfo, &_context, [this](const TChangeUserInfo& info) {
            note(std::string("userInfo ") + info.UpdateInfo.Extension + " " + idText(info.UpdateInfo.CallRecProfileID));
        });
        QObject::connect(r, &MessageReceiver::callRecProfileDeleted, &_context,
                         [this](const DB_ID& id) { note("callRecProfileDeleted " + idText(id)); });
        // Adding the name to the string copies it, so the line stays readable after the event and
        // its heap name are gone.
        QObject::connect(r, &MessageReceiver::callRecProfileChanged, &_context, [this](const CallRecProfile& profile) {
            note("callRecProfileChanged " + idText(profile.Profile_ID) + " " + profile.Profile_Name);
        });
        QObject::connect(r, &MessageReceiver::iniFileUpdateReceived, &_context,
                         [this] { note("iniFileUpdateReceived"); });
        QObject::connect(r, &MessageReceiver::uploadLogRequested, &_context, [this](ELogAmount amount) {
            note(std::string("uploadLogRequested ") + NAME_ELogAmount(amount));
        });
    }

    std::vector<std::string> lines;
    // Also true when no signal came at all, so it says something only together with a check of
    // lines.
    bool allOnGuiThread = true;

private:
    void note(const std::string& line)
    {
        lines.push_back(line);
        // Once false it stays false, so a single signal on another thread is enough to fail the
        // check.
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    // The connections end with this object. The receiver lives on after a test, and without a
    // context it would go on calling lambdas whose SignalLines is gone. Declared last, it is
    // destroyed first, while lines still exists.
    QObject _context;
};

class MessageReceiverTest : public ::testing::Test
{
protected:
    std::string log() const { return _log.text(); }

    // Posts as the notification server does, then lets the GUI thread deliver.
    void postAndDeliver(QEvent* event)
    {
        // Qt owns a posted event and deletes it after delivery, so it must come from new and must
        // not be used after this call.
        QCoreApplication::postEvent(_receiver, event);
        // Delivers only what is posted to the receiver, and does so before returning. Queued
        // signals to other objects stay waiting, which the test of queued connections relies on.
        QCoreApplication::sendPostedEvents(_receiver);
    }
    // The event takes the pointers out of the record it is given, here the local copy. A
    // notification that carries texts or arrays must therefore come from decoded(), since the
    // memory passes to the event; one without pointers can be passed as it is.
    void notifyAndDeliver(CLNT_UI_Pemtor_Notification notification)
    {
        postAndDeliver(new Pemtor::NotifyEvent(&notification));
    }

    MessageReceiver* _receiver = MessageReceiver::instance();
    // After the receiver, whose creation is not what the tests look at.
    Captured_Log _log{{"message_receiver", 2}};
    SignalLines _signals;
};

TEST_F(MessageReceiverTest, IsOneParentlessNamedObjectOnTheGuiThreadWithItsSignalsInOrder)
{
    EXPECT_EQ(MessageReceiver::instance(), _receiver);
    EXPECT_EQ(_receiver->parent(), nullptr);
    EXPECT_EQ(_receiver->objectName(), "messageReceiver");
    EXPECT_EQ(_receiver->thread(), QCoreApplication::instance()->thread());

    const QMetaObject* meta = _receiver->metaObject();
    std::vector<std::string> declared;
    // Starting at methodOffset() leaves out the signals inherited from QObject, such as
    // destroyed().
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            declared.push_back(meta->method(i).methodSignature().toStdString());
    // Qt normalizes signatures, so a parameter declared as a const reference appears here as the
    // plain type. The comparison covers the order too, so moving a signal in the class fails this
    // test.
    EXPECT_EQ(declared,
              (std::vector<std::string>{"userDeleted()", "forcedLogout()", "opAssignment(TChangeOpAssignBody)",
                                        "userInfo(TChangeUserInfo)", "callRecProfileDeleted(DB_ID)",
                                        "callRecProfileChanged(CallRecProfile)", "iniFileUpdateReceived()",
                                        "uploadLogRequested(ELogAmount)"}));
}

// The listeners connect by name with reference signatures, and may queue.
TEST_F(MessageReceiverTest, ArgumentTypesAreKnownByNameForReferenceSignaturesAndQueuedConnections)
{
    // Connections by name and queued ones find an argument type through its registered name;
    // without it a queued call could not copy the argument.
    for (const char* name : {"TChangeOpAssignBody", "TChangeUserInfo", "DB_ID", "CallRecProfile", "ELogAmount"})
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
    // The spy is valid only if the signal exists under this signature, which Qt normalizes before
    // the search.
    for (const char* signal :
         {SIGNAL(opAssignment(const TChangeOpAssignBody&)), SIGNAL(userInfo(const TChangeUserInfo&)),
          SIGNAL(callRecProfileDeleted(const DB_ID&)), SIGNAL(callRecProfileChanged(const CallRecProfile&)),
          SIGNAL(uploadLogRequested(ELogAmount))})
        EXPECT_TRUE(QSignalSpy(_receiver, signal).isValid()) << signal;

    QObject context;
    std::vector<std::string> queued;
    // A queued connection copies the id and posts the call to context, so the lambda runs only
    // when the events of context are sent.
    QObject::connect(
        _receiver, &MessageReceiver::callRecProfileDeleted, &context,
        [&](const DB_ID& id) { queued.push_back(idText(id)); }, Qt::QueuedConnection);
    CLNT_UI_Pemtor_Notification deleted = ofType(UI_PMTM_CALLRECPROFILE_DELETED);
    deleted.ProfileID = {4, 77};
    notifyAndDeliver(deleted);
    // The receiver has emitted by now, but only its own events were delivered. A line here would
    // mean the call was direct.
    EXPECT_TRUE(queued.empty());
    QCoreApplication::sendPostedEvents(&context);
    EXPECT_EQ(queued, std::vector<std::string>{"4/77"});
}

TEST_F(MessageReceiverTest, EachNotificationTypeReachesItsOwnSignalOnTheGuiThread)
{
    // These live on the stack; decoded() makes the heap copy that the event can own.
    AgentAssignment assignments[2] = {};
    assignments[0].SystemServiceID = {1, 10};
    assignments[1].SystemServiceID = {1, 11};
    CLNT_UI_Pemtor_Notification initial = ofType(UI_PMTM_OP_ASSIGN);
    initial.OpAssign.Body.Type = TCOAT_Initial;
    // The count comes first and must match the array, as the encoder goes by it.
    initial.OpAssign.Body.Initial.List = {2, assignments};
    CLNT_UI_Pemtor_Notification added = ofType(UI_PMTM_OP_ASSIGN);
    added.OpAssign.Body.Type = TCOAT_AddNew;
    added.OpAssign.Body.AddNew.SystemServiceID = {2, 20};
    CLNT_UI_Pemtor_Notification info = ofType(UI_PMTM_USER_INFO);
    info.UserInfo.Type = NT_CUI_UserInfoUpdate;
    std::strcpy(info.UserInfo.UpdateInfo.Extension, "4711");
    info.UserInfo.UpdateInfo.CallRecProfileID = {3, 30};
    CLNT_UI_Pemtor_Notification deleted = ofType(UI_PMTM_CALLRECPROFILE_DELETED);
    deleted.ProfileID = {3, 31};
    // An array and not a literal, because Profile_Name is a pointer to non-const characters.
    char name[] = "Agents";
    CLNT_UI_Pemtor_Notification changed = ofType(UI_PMTM_CALLRECPROFILE_CHANGED);
    changed.ProfileData.Profile_Name = name;
    changed.ProfileData.Profile_ID = {3, 32};

    // The list holds flat copies that still share the pointers above. Each is decoded on its own,
    // so every event gets separate memory. The order here is the order expected in the lines
    // below.
    for (const CLNT_UI_Pemtor_Notification& plain :
         {ofType(UI_PMTM_SOURCE_DELETED), ofType(UI_PMTM_FORCED_LOGOUT), initial, added, info, deleted, changed})
        notifyAndDeliver(decoded(plain));

    EXPECT_EQ(_signals.lines,
              (std::vector<std::string>{"userDeleted", "forcedLogout", "opAssignment TCOAT_Initial 1/10 1/11",
                                        "opAssignment TCOAT_AddNew 2/20", "userInfo 4711 3/30",
                                        "callRecProfileDeleted 3/31", "callRecProfileChanged 3/32 Agents"}));
    EXPECT_TRUE(_signals.allOnGuiThread);
    const std::string text = log();
    // One line for each of the seven notifications. The assignment type was sent twice, once as
    // the initial list and once as an addition, hence the 2 below.
    EXPECT_EQ(occurrences(text, "MessageReceiver::customEvent(NOTIFY)\n"), 7u) << text;
    EXPECT_EQ(occurrences(text, "MessageReceiver::processNotify(): Type = UI_PMTM_OP_ASSIGN\n"), 2u) << text;
    EXPECT_EQ(occurrences(text, "MessageReceiver::processNotify(): Type = UI_PMTM_CALLRECPROFILE_CHANGED\n"), 1u)
        << text;
}

// The longest name the profile record allows, on the heap as decoding left it.
TEST_F(MessageReceiverTest, ChangedProfileNameIsReadableInTheReceiverAndFreedWithTheEvent)
{
    const std::string longName(32, 'p');
    CLNT_UI_Pemtor_Notification changed = ofType(UI_PMTM_CALLRECPROFILE_CHANGED);
    // The cast is only for the field's type; the name is read by the encoder and not written.
    changed.ProfileData.Profile_Name = const_cast<char*>(longName.c_str());
    CLNT_UI_Pemtor_Notification source = decoded(changed);
    // Remembers the address, not the text, to tell afterwards whether the name was moved or
    // copied.
    const char* const heapName = source.ProfileData.Profile_Name;

    auto* event = new Pemtor::NotifyEvent(&source);
    EXPECT_EQ(source.ProfileData.Profile_Name, nullptr) << "the event took the name over";
    // Compares two pointers, so an equal text at another address would fail: the event has to hold
    // the very memory the decoder allocated.
    EXPECT_EQ(event->record().ProfileData.Profile_Name, heapName);
    // Like the server's free after the call: nothing is left to free.
    XDR_Free(&source, IPC_Pemtor_Notify::XDR_CLNT_UI_Pemtor_Notification);
    // After this the event is deleted and the name freed with it. The check below works because
    // the line holds its own copy, and the ids read 0/0 because they were never set.
    postAndDeliver(event);

    EXPECT_EQ(_signals.lines, std::vector<std::string>{"callRecProfileChanged 0/0 " + longName});
}

TEST_F(MessageReceiverTest, UndefinedAndUnknownNotificationTypesAreLoggedAndIgnored)
{
    notifyAndDeliver(ofType(UI_PMTM_UNDEFINED));
    // Goes through the cast in ofType(). Both notifications must end in the same "Unexpected
    // message type" line, hence the count of 2, while the type's name is checked only for the
    // undefined one.
    notifyAndDeliver(ofType(7));

    EXPECT_TRUE(_signals.lines.empty());
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "MessageReceiver::processNotify(): Type = UI_PMTM_UNDEFINED\n"), 1u) << text;
    EXPECT_EQ(occurrences(text, "MessageReceiver::processNotify(): Unexpected message type. Ignored.\n"), 2u) << text;
}

TEST_F(MessageReceiverTest, IniFileAndUploadLogEventsBecomeTheirSignals)
{
    postAndDeliver(new Pemtor::IniFileEvent);
    postAndDeliver(new Pemtor::UploadLogEvent(LA_DUMPS));

    // The amount travels in the event and has to come out as the signal's argument.
    EXPECT_EQ(_signals.lines, (std::vector<std::string>{"iniFileUpdateReceived", "uploadLogRequested LA_DUMPS"}));
    const std::string text = log();
    // Each event leaves two lines: one names the event type on arrival, the other is written when
    // it is handled and, for the log upload, also names the amount.
    EXPECT_NE(text.find("MessageReceiver::customEvent(INI_FILE)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MessageReceiver: INI_FILE\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MessageReceiver::customEvent(UPLOAD_LOG)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MessageReceiver: UPLOAD_LOG LA_DUMPS\n"), std::string::npos) << text;
}

TEST_F(MessageReceiverTest, AnUnexpectedEventTypeIsLoggedAndPassedOn)
{
    // A number without a name, logged as unknown. The event after it does have a name, but this
    // receiver does not handle it either, so both count as unexpected.
    postAndDeliver(new Pemtor::Pemtor_Event<QEvent::User + 5>);
    postAndDeliver(new Pemtor::QJConnectionLostEvent(3));

    EXPECT_TRUE(_signals.lines.empty());
    const std::string text = log();
    EXPECT_NE(text.find("MessageReceiver::customEvent([Unknown custom event])\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MessageReceiver::customEvent(QJ_CONNECTION_LOST)\n"), std::string::npos) << text;
    EXPECT_EQ(occurrences(text, "MessageReceiver::customEvent(): Unexpected event\n"), 2u) << text;
}

// A receiver's exception must not unwind through Qt's event loop.
TEST_F(MessageReceiverTest, AnExceptionFromAReceiverStopsAtTheReceiver)
{
    QObject context;
    // Bound to the local context, so the throwing listener is gone when the test ends and cannot
    // disturb later tests on the shared receiver.
    QObject::connect(_receiver, &MessageReceiver::iniFileUpdateReceived, &context,
                     [] { throw ESL_Exception("listener failed"); });
    // The signal is emitted inside this call. If customEvent() let the exception out, it would
    // arrive here and end the test before the log is read.
    postAndDeliver(new Pemtor::IniFileEvent);

    const std::string text = log();
    EXPECT_NE(text.find("MessageReceiver::customEvent(): exception: listener failed\n"), std::string::npos) << text;
}

// Events posted to a receiver that lived on a thread without an event loop
// would never be delivered.
TEST(MessageReceiverCreationTest, MadeOnAnotherThreadItStillLivesOnTheGuiThread)
{
    // Drops the instance that earlier tests left, so that the call on the other thread has to make
    // a new one. The test uses no fixture, whose members would hold on to the old receiver.
    ESL_Singleton<MessageReceiver>::close();
    MessageReceiver* made = nullptr;
    // The join makes the pointer ready to read. It also blocks the GUI thread while the receiver
    // is made, so creation must not wait for that thread to handle events.
    std::thread([&made] { made = MessageReceiver::instance(); }).join();
    ASSERT_NE(made, nullptr);
    // The thread that called instance() has ended by now, so a receiver still tied to it would get
    // no events.
    EXPECT_EQ(made->thread(), QCoreApplication::instance()->thread());
}

} // namespace
