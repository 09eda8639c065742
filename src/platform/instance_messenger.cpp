/*
 * Finds, serves and addresses the listening instance of an id through a Unix socket, whose path
 * socketPath() works out anew on each call. startListening() probes that path, clears a leftover
 * socket and then listens; the probe must come first, since a socket that answers has to stay.
 * Each accepted connection gets its own frame reader, and whole messages leave through
 * messageReceived(). sendMessage() opens a connection for one frame and closes it again.
 */
#include "platform/instance_messenger.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "esl/esl_socket_path.h"
#include "platform/instance_message_frame.h"
#include "platform/runtime_folder.h"
#include "support/logs/debug_text.h"
#include "support/io/file_names.h"

namespace {

const QString kSocketPrefix = QStringLiteral("qtsingleapp-");
// A local connect either completes at once or waits for a full backlog.
constexpr int kConnectProbeMs = 1000;
constexpr int kMsPerSecond = 1000;

bool connectsTo(const QString& path)
{
    // The probe sends nothing, so a listener sees a connection that ends without a message.
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool connected = socket.waitForConnected(kConnectProbeMs);
    socket.abort();
    return connected;
}

// Why the path cannot be a socket's address; empty when it can.
std::string lengthProblem(const QString& path)
{
    // The limit applies to the encoded bytes, so a path with non-ASCII letters can be too long
    // although its character count fits.
    return ESL_Socket_Path::length_problem(QFile::encodeName(path).constData(), InstanceMessenger::maxSocketPathLength);
}

// Only a socket of ours is removed; true when the path is free afterwards.
// Anything else in the way stays: listening would replace it.
bool removeStaleSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // lstat() does not follow a symbolic link, so a link to a socket fails the test below and
    // stays. A path that does not exist counts as free; any other error does not.
    if (lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid())
        return false;
    return unlink(name.constData()) == 0;
}

// A deadline already passed still lets out what the socket takes at once.
bool writeAllWithin(QLocalSocket* socket, const QDeadlineTimer& deadline)
{
    // Each wait gets only what is left of the deadline, so several partial writes cannot add up to
    // more than the time-out.
    while (socket->bytesToWrite() > 0)
        if (!socket->waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    return true;
}

const char* refusalText(InstanceMessageReader::Status status)
{
    return status == InstanceMessageReader::Status::TooLarge ? "too large" : "not UTF-8";
}

} // namespace

InstanceMessenger::InstanceMessenger(const QString& id, QObject* parent) : QObject(parent), id_(id) {}

InstanceMessenger::~InstanceMessenger() = default;

QString InstanceMessenger::socketPath() const
{
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty())
        return QString();
    const QString path = folder + QLatin1Char('/') + kSocketPrefix + validFileName(id_);
    if (lengthProblem(path).empty())
        return path;
    // A long id still gets a socket: its digest fits, unless the folder is
    // too long itself (then startListening() says so).
    const QByteArray digest = QCryptographicHash::hash(id_.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    // Half of the digest's 64 hex digits are kept, which makes a file name of 44 characters with
    // the prefix. The name depends on the id alone, so both sides arrive at the same path.
    return folder + QLatin1Char('/') + kSocketPrefix + QString::fromLatin1(digest);
}

bool InstanceMessenger::isRunning() const
{
    const QString path = socketPath();
    const bool found = !path.isEmpty() && connectsTo(path);
    qDebug("QtSingleApplication::isRunning() - port %sfound", found ? "" : "not ");
    return found;
}

bool InstanceMessenger::isListening() const
{
    return server_ != nullptr && server_->isListening();
}

bool InstanceMessenger::startListening()
{
    if (isListening())
        return true;
    const QString path = socketPath();
    if (path.isEmpty())
    {
        qWarning("InstanceMessenger::startListening() -- no private runtime folder");
        return false;
    }
    // socketPath() does not check its digest form, so a path from it can still be too long.
    if (const std::string problem = lengthProblem(path); !problem.empty())
    {
        qWarning("InstanceMessenger::startListening() -- %s", problem.c_str());
        return false;
    }
    if (connectsTo(path))
    {
        qWarning("InstanceMessenger::startListening() -- another instance listens already");
        return false;
    }
    if (!removeStaleSocket(path))
    {
        qWarning("InstanceMessenger::startListening() -- something else is in the way of the socket");
        return false;
    }
    // The unique_ptr deletes the server on a failed listen(), and server_ stays as it was for
    // another try. After release() the parent owns it.
    auto server = std::make_unique<QLocalServer>(this);
    // Must be set before listen(), which creates the socket with these access rights.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
    {
        qWarning("InstanceMessenger::startListening() -- %s", qUtf8Printable(server->errorString()));
        return false;
    }
    server_ = server.release();
    connect(server_, &QLocalServer::newConnection, this, &InstanceMessenger::acceptConnections);
    return true;
}

bool InstanceMessenger::sendMessage(const QString& message, int timeoutMs)
{
    qDebug("QtSingleApplication::sendMessage(%s)", toDebugText(message).constData());
    const QByteArray frame = encodeInstanceMessage(message);
    if (frame.isEmpty())
    {
        qWarning("InstanceMessenger::sendMessage() -- message too large");
        return false;
    }
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    if (const std::string problem = lengthProblem(path); !problem.empty())
    {
        qWarning("InstanceMessenger::sendMessage() -- %s", problem.c_str());
        return false;
    }
    // Whole seconds, as the time-out always counted.
    const QDeadlineTimer deadline(qMax(0, timeoutMs / kMsPerSecond) * kMsPerSecond);
    // A time-out of 1999 ms makes a deadline of 1000 ms, and a negative one makes 0. Connecting
    // and writing share it.
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(frame);
    const bool sent = writeAllWithin(&socket, deadline);
    // After a failed write abort() drops the rest at once; the frame cut short does not become a
    // message at the reader.
    if (sent)
        socket.disconnectFromServer();
    else
        socket.abort();
    return sent;
}

void InstanceMessenger::acceptConnections()
{
    // Empties the whole queue of waiting connections; a later signal that finds none left does
    // nothing.
    while (QLocalSocket* socket = server_->nextPendingConnection())
        watchConnection(socket);
}

void InstanceMessenger::watchConnection(QLocalSocket* socket)
{
    // The lambda's copy keeps the reader alive between readyRead signals, so a frame that arrives
    // in pieces is put together. One reader per connection keeps the bytes of different senders
    // apart.
    auto reader = std::make_shared<InstanceMessageReader>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
        const QByteArray bytes = socket->readAll();
        QStringList messages;
        const InstanceMessageReader::Status status = reader->append(bytes.constData(), bytes.size(), &messages);
        // Messages completed before a broken frame are still delivered; the status is looked at
        // only afterwards.
        for (const QString& message : messages)
        {
            qDebug("Forwarding message: %s", toDebugText(singleLine(message)).constData());
            emit messageReceived(message);
        }
        if (status != InstanceMessageReader::Status::Ok)
        {
            qWarning("InstanceMessenger -- message refused (%s), connection closed", refusalText(status));
            socket->abort();
        }
    });
    // Deletion waits for the event loop, because abort() above can raise this signal while the
    // socket's readyRead handler is still running.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}
