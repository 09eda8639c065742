/*
 * Runs the test peer program as a child process and talks to it in lines of text, commands to its
 * standard input and reports from its standard output. The constructor first fills the temporary
 * folder, because the peer is given that folder as its data, and then tries loopback addresses in
 * turn until a peer reports ready. Output is kept as raw bytes in pending_ until a line is
 * complete and then moves to lines_, which the waiting methods search. An empty address_ marks a
 * peer that did not start.
 */
#include "qj_connection_peer.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Loopback addresses this test program may take, one per running peer.
constexpr int kFirstHostPart = 60;
// Inclusive: 60 to 99 allows 40 tries.
constexpr int kLastHostPart = 99;
// Generous: a peer under the sanitizers starts slowly; reached only on failure.
constexpr int kAnswerTimeoutMs = 20000;
constexpr const char* kReadyPrefix = "pemtor-testpeer ready:";

} // namespace

QJ_Connection_Peer::QJ_Connection_Peer(const Options& options)
{
    if (folder().empty())
    {
        failure_ = "no temporary folder";
        return;
    }
    if (!writeUsers(options))
        return;
    QFile::copy(PEMTOR_TESTPEER_DATA "/PEMTOR.ini", QString::fromStdString(folder()) + "/PEMTOR.ini");
    // start() sets address_ on success, which ends the loop. failure_ keeps the text of the last
    // failed try, even when a later one succeeds, so address_ is what tells success.
    for (int hostPart = kFirstHostPart; hostPart <= kLastHostPart && address_.isEmpty(); ++hostPart)
        start(options, hostPart);
}

QJ_Connection_Peer::~QJ_Connection_Peer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.write("quit\n");
    if (!process_.waitForFinished(kAnswerTimeoutMs))
    {
        process_.kill();
        process_.waitForFinished();
    }
}

bool QJ_Connection_Peer::writeUsers(const Options& options)
{
    QFile source(PEMTOR_TESTPEER_DATA "/users.json");
    if (!source.open(QIODevice::ReadOnly))
    {
        failure_ = "cannot read users.json";
        return false;
    }
    QJsonObject users = QJsonDocument::fromJson(source.readAll()).object();
    QJsonArray list = users.value("users").toArray();
    for (const QString& extra : options.extraUsers)
        list.append(QJsonDocument::fromJson(extra.toUtf8()).object());
    // toArray() gave a copy, so the longer list has to be put back.
    users.insert("users", list);
    QFile target(QString::fromStdString(folder()) + "/users.json");
    if (!target.open(QIODevice::WriteOnly) || target.write(QJsonDocument(users).toJson()) < 0)
    {
        failure_ = "cannot write users.json";
        return false;
    }
    return true;
}

// The peer exits at once when its address is taken; then the next one is tried.
bool QJ_Connection_Peer::start(const Options& options, int hostPart)
{
    const QString address = QString("127.0.0.%1").arg(hostPart);
    QStringList arguments = {"--listen", address, "--data", QString::fromStdString(folder())};
    if (!options.mysqlSocket.isEmpty())
        arguments << "--mysql-socket" << options.mysqlSocket << "--mysql-port" << QString::number(options.mysqlPort);
    if (options.blockSize > 0)
        arguments << "--block-size" << QString::number(options.blockSize);
    // Each try is a new process; a line left from the one before must not count as its report.
    lines_.clear();
    pending_.clear();
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // The peer outlives the end of its input; a test program killed first
    // takes it with it.
    const pid_t parent = ::getpid();
    process_.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, its signal never comes; a changed parent id
        // shows that case.
        if (::getppid() != parent)
            ::_exit(127);
    });
    process_.start(PEMTOR_TESTPEER_PROGRAM, arguments);
    if (!process_.waitForStarted(kAnswerTimeoutMs))
    {
        failure_ = "cannot start " PEMTOR_TESTPEER_PROGRAM;
        return false;
    }
    if (waitForLine(kReadyPrefix))
    {
        address_ = address;
        return true;
    }
    failure_ = QString::fromLocal8Bit(process_.readAllStandardError());
    // Needed when the peer was silent but still runs: the next try reuses process_.
    process_.kill();
    process_.waitForFinished();
    return false;
}

void QJ_Connection_Peer::readAvailable()
{
    pending_ += process_.readAllStandardOutput();
    // Decoding whole lines only keeps a character split between two reads intact. From "a\nb" the
    // line "a" is taken and "b" waits.
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n'))
    {
        lines_ << QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
    }
}

bool QJ_Connection_Peer::waitForLine(const QString& prefix)
{
    for (qsizetype seen = 0;;)
    {
        readAvailable();
        for (; seen < lines_.size(); ++seen)
        {
            if (lines_[seen].startsWith(prefix))
                return true;
        }
        // The time limit starts anew with each output, so it measures silence and not the total
        // wait.
        if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(kAnswerTimeoutMs))
        {
            readAvailable();
            return countLines(prefix) > 0;
        }
    }
}

bool QJ_Connection_Peer::command(const QString& line, const QString& echo)
{
    // Counted before sending, so an equal report of an earlier command is not taken for this one:
    // with 2 before, only a third ends the wait.
    const int before = countLines(echo);
    if (process_.write((line + "\n").toUtf8()) < 0)
        return false;
    for (;;)
    {
        if (countLines(echo) > before)
            return true;
        if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(kAnswerTimeoutMs))
            return countLines(echo) > before;
    }
}

QStringList QJ_Connection_Peer::lines()
{
    readAvailable();
    return lines_;
}

int QJ_Connection_Peer::countLines(const QString& prefix)
{
    readAvailable();
    int count = 0;
    for (const QString& line : lines_)
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}
