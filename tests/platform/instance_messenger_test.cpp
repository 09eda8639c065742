/*
 * Checks how instances of a program find each other and pass messages over a Unix socket whose
 * path follows from an id and the runtime folder. The fixture gives each test its own short
 * runtime folder and one messenger, which becomes the listener once startListening succeeds.
 * Senders are further messengers with the same id, a separate process, or a bare socket that
 * writes broken frames. Messages arrive through the event loop, so tests wait on the signal spy
 * before they look at them.
 */
#include "platform/instance_messenger.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/temp_folder.h"
#include "other_process.h"
#include "platform/instance_message_frame.h"
#include "scoped_environment.h"
#include "toolkit/fakes/captured_qt_warnings.h"

namespace {

// Generous: the other process runs under the sanitizers.
constexpr int kWaitMs = 30000;

const QString kId = QStringLiteral("org.example.pemtor/tests");
// The longest socket name the messenger makes: "qtsingleapp-" and a digest of
// 32 characters.
constexpr size_t kSocketNameRoom = 44;

// A socket file whose listener is gone, as a crashed instance leaves it.
bool leaveDeadSocket(const QString& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name is copied without its terminating zero, which the zeroed address supplies.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Closing the descriptor does not remove the socket's file, so the path stays with nobody
    // behind it.
    close(fd);
    return bound;
}

class InstanceMessengerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!runtime_.why_not().empty())
            GTEST_SKIP() << runtime_.why_not();
        ASSERT_FALSE(runtime_.path().empty());
    }

    // The order matters: first the folder, then the variable that points to it, then the messenger
    // whose socket lies there. The spy is connected before any test starts listening, so it misses
    // no message.
    Short_Temp_Folder runtime_{"pemtor-msg-", kSocketNameRoom, InstanceMessenger::maxSocketPathLength};
    ScopedEnvironment runtimeEnvironment_{"XDG_RUNTIME_DIR", runtime_.path()};
    InstanceMessenger first_{kId};
    QSignalSpy received_{&first_, &InstanceMessenger::messageReceived};
};

TEST_F(InstanceMessengerTest, SecondInstanceFindsTheFirstAndCannotListen)
{
    EXPECT_TRUE(first_.socketPath().startsWith(QString::fromStdString(runtime_.path()) + QLatin1Char('/')));
    EXPECT_FALSE(first_.isRunning());
    ASSERT_TRUE(first_.startListening());
    EXPECT_TRUE(first_.isRunning());

    InstanceMessenger second(kId);
    EXPECT_TRUE(second.isRunning());
    // A live listener's socket must not be taken for a dead one and replaced.
    EXPECT_FALSE(second.startListening());
    EXPECT_FALSE(InstanceMessenger(QStringLiteral("other id")).isRunning());
}

TEST_F(InstanceMessengerTest, MessagesOfAnotherProcessArriveWholeAndInOrder)
{
    ASSERT_TRUE(first_.startListening());
    const QStringList texts = {QStringLiteral("öffne Aufnahme 𝄞 ☎"), QStringLiteral("second")};
    OtherProcess sender(QStringList{QStringLiteral("send"), kId} + texts);
    ASSERT_EQ(0, sender.finish());

    // One wait may bring one message or both, so the loop goes by the count and not by the number
    // of waits.
    while (received_.size() < texts.size())
        ASSERT_TRUE(received_.wait(kWaitMs));
    EXPECT_EQ(texts.at(0), received_.at(0).at(0).toString());
    EXPECT_EQ(texts.at(1), received_.at(1).at(0).toString());
}

TEST_F(InstanceMessengerTest, WholeSecondsOfTimeOutBelowOneStillSendsWithoutWaiting)
{
    ASSERT_TRUE(first_.startListening());
    // The time-out is in milliseconds, and 999 of them make 0 whole seconds.
    EXPECT_TRUE(InstanceMessenger(kId).sendMessage(QStringLiteral("quick"), 999));
    ASSERT_TRUE(received_.wait(kWaitMs));
    EXPECT_EQ(QStringLiteral("quick"), received_.at(0).at(0).toString());
}

TEST_F(InstanceMessengerTest, SendingWithoutAListenerFails)
{
    EXPECT_FALSE(InstanceMessenger(kId).sendMessage(QStringLiteral("nobody"), 1000));
}

TEST_F(InstanceMessengerTest, BrokenFramesCloseTheConnectionWithoutAMessage)
{
    ASSERT_TRUE(first_.startListening());
    // Read as a length, four bytes of 7f announce more than two thousand million bytes.
    const QByteArray tooLarge(4, '\x7f');
    // The size is given because the data starts with zero bytes, which would end a C string at
    // once. The header says 2, and ff is never valid in UTF-8.
    const QByteArray notUtf8 = QByteArray("\0\0\0\2a\xff", 6);
    for (const QByteArray& bytes : {tooLarge, notUtf8})
    {
        QLocalSocket socket;
        socket.connectToServer(first_.socketPath());
        ASSERT_TRUE(socket.waitForConnected(kWaitMs));
        // The good frame behind the broken one must not be delivered either.
        socket.write(bytes + encodeInstanceMessage(QStringLiteral("after")));
        ASSERT_TRUE(socket.waitForBytesWritten(kWaitMs));
        // The wait runs this process's event loop, which also lets the listener read the bytes and
        // close the connection.
        QSignalSpy closed(&socket, &QLocalSocket::disconnected);
        ASSERT_TRUE(closed.wait(kWaitMs));
    }
    EXPECT_EQ(0, received_.size());
}

TEST_F(InstanceMessengerTest, DeadInstancesSocketIsReplaced)
{
    ASSERT_TRUE(leaveDeadSocket(first_.socketPath()));
    EXPECT_FALSE(first_.isRunning());
    ASSERT_TRUE(first_.startListening());
    EXPECT_TRUE(InstanceMessenger(kId).sendMessage(QStringLiteral("hello"), 5000));
    EXPECT_TRUE(received_.wait(kWaitMs));
}

TEST_F(InstanceMessengerTest, FileInTheWayIsLeftAlone)
{
    // Only a dead socket may be replaced; an ordinary file at the path makes listening fail and
    // keeps its contents.
    QFile file(first_.socketPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();

    EXPECT_FALSE(first_.startListening());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("keep"), file.readAll());
}

TEST_F(InstanceMessengerTest, LongIdsStillGetASocket)
{
    InstanceMessenger longId(QString(300, QLatin1Char('x')));
    EXPECT_LE(QFile::encodeName(longId.socketPath()).size(), qsizetype(InstanceMessenger::maxSocketPathLength));
    ASSERT_TRUE(longId.startListening());
    EXPECT_TRUE(InstanceMessenger(QString(300, QLatin1Char('x'))).isRunning());
    // An id that differs only in its last character must lead to another socket, so a long id
    // cannot simply be cut to fit.
    EXPECT_FALSE(InstanceMessenger(QString(301, QLatin1Char('x'))).isRunning());
}

// An id whose socket path would fill sun_path but its terminating zero, one
// byte short of it, or one byte over: each listens and is found, by its name
// where Qt takes that, else by its digest.
TEST_F(InstanceMessengerTest, IdsAtTheEdgeOfTheSocketPathLengthListen)
{
    // Bytes of the path before the id: the folder, a slash and the 12 characters of the prefix.
    // With a folder path of 20 bytes that is 33, so an id of length - 33 characters makes the path
    // exactly as long as wanted.
    const size_t named = runtime_.path().size() + 1 + std::strlen("qtsingleapp-");
    for (const size_t length : {InstanceMessenger::maxSocketPathLength, InstanceMessenger::maxSocketPathLength + 1,
                                InstanceMessenger::maxSocketPathLength + 2})
    {
        SCOPED_TRACE(length);
        ASSERT_LT(named, length);
        const QString id(qsizetype(length - named), QLatin1Char('i'));
        InstanceMessenger messenger(id);
        // Up to the limit the path ends with the id itself; beyond it the digest takes its place.
        EXPECT_EQ(messenger.socketPath().endsWith(id), length <= InstanceMessenger::maxSocketPathLength);
        ASSERT_TRUE(messenger.startListening());
        EXPECT_TRUE(InstanceMessenger(id).isRunning());
    }
}

// Not even the digest's name fits in so long a runtime folder: the program
// says which path is too long rather than Qt's bare "Name error".
TEST_F(InstanceMessengerTest, RuntimeFolderTooLongForASocketIsNamed)
{
    // On Linux sun_path holds 108 bytes, and this folder's 100 characters with a slash and the 44
    // of the digest's name already need 145.
    const std::string folder = runtime_.path() + "/" + std::string(100, 'r');
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    ScopedEnvironment longRuntime("XDG_RUNTIME_DIR", folder);
    InstanceMessenger messenger(kId);
    const QString path = messenger.socketPath();
    ASSERT_TRUE(path.startsWith(QString::fromStdString(folder) + QLatin1Char('/')));

    CapturedQtWarnings warnings;
    EXPECT_FALSE(messenger.startListening());
    EXPECT_FALSE(messenger.sendMessage(QStringLiteral("lost"), 1000));
    const QString said = QLatin1Char('\'') + path + QStringLiteral("' is too long for a Unix socket");
    // Each of the two calls must warn exactly once, under its own name and with the full path.
    EXPECT_EQ(1, warnings.texts().filter(QStringLiteral("startListening() -- Socket path ") + said).size())
        << warnings.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(1, warnings.texts().filter(QStringLiteral("sendMessage() -- Socket path ") + said).size())
        << warnings.texts().join(QLatin1Char('\n')).toStdString();
}

} // namespace
