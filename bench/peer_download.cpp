/*
 * Gives the benchmarks a test peer to download from, timed downloads through the file manager, a
 * bare TLS copy to compare with, and CPU and thread switch counts read from getrusage and /proc. A
 * PeerSession starts the peer, signs in and places the capture; while it lives, timeDownload runs
 * a local event loop until the file manager's and decoder's signals report the end. The bare TLS
 * side runs in forked children that send their figures back as doubles over pipes, so the ESL
 * objects and TLS identity they set up stay out of the calling process. Both kinds of child use
 * measureOne, which plays sender and receiver on two threads of one process.
 */
#include "peer_download.h"

#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include "common/proc_file.h"
#include "esl/esl_object_manager.h"
#include "ipc/common_types.h"
#include "platform/scoped_environment.h"
#include "qjnet/tls/ssl_tcp_socket.h"
#include "test_pki.h"
#include "tls_loopback.h"
#include "tunnel_test_support.h"
#include "viewer/playback/decoder.h"
#include "viewer/playback/file_manager.h"
#include "viewer/session/message_receiver.h"
#include "viewer/session/qj_connection.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDownloadTimeoutMs = 600000;
constexpr int kRoundTrips = 50;
constexpr int kCopies = 3;
constexpr size_t kRequestBytes = 32;
constexpr int kPollMs = 1000;
// Linux keeps at most 15 characters of a command name in comm. This name has exactly 15, so it
// compares whole; a longer one would never match.
constexpr const char* kPeerCommand = "pemtor-testpeer";

// The fields of /proc/PID/stat after the command's closing parenthesis, so
// that field 3 (the state) is at index 0; empty when the process is gone.
std::vector<std::string> statFields(pid_t pid)
{
    // The index is the field number minus 3: the parent, field 4, is at 1 and the start time,
    // field 22, at 19. Splitting after the parenthesis keeps a command name with spaces from
    // shifting the fields.
    std::istringstream rest(proc_stat_fields(pid));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

std::string commandOf(pid_t pid)
{
    std::istringstream file(proc_file_text("/proc/" + std::to_string(pid) + "/comm"));
    std::string command;
    std::getline(file, command);
    return command;
}

// Adds the switches of one thread of a process.
void addThreadSwitches(const std::string& statusPath, Cost& cost)
{
    // An rfind at position 0 is a prefix test, so the nonvoluntary line is not taken for the
    // voluntary one. A thread with 120 voluntary and 30 nonvoluntary switches adds 150 to switches
    // and 120 to waits.
    std::istringstream file(proc_file_text(statusPath));
    for (std::string line; std::getline(file, line);)
    {
        const bool voluntary = line.rfind("voluntary_ctxt_switches:", 0) == 0;
        if (!voluntary && line.rfind("nonvoluntary_ctxt_switches:", 0) != 0)
            continue;
        const double count = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
        cost.switches += count;
        if (voluntary)
            cost.waits += count;
    }
}

// Visits the entries whose names start with a digit, which in /proc and in a task folder are the
// process and thread ids; "." and ".." and names such as "self" are passed over. A folder that
// cannot be opened, as when the process has ended, gives no visits.
template <class Visit>
void forEachEntry(const std::string& folder, Visit visit)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return;
    while (const dirent* entry = readdir(directory))
    {
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
            visit(entry->d_name);
    }
    closedir(directory);
}

// The test peer this process started last; -1 when there is none.
pid_t findPeerChild()
{
    pid_t found = -1;
    unsigned long long foundStart = 0;
    forEachEntry("/proc", [&](const char* name) {
        const pid_t pid = static_cast<pid_t>(std::atol(name));
        // Fields 4 (parent) and 22 (start time) of /proc/PID/stat.
        const std::vector<std::string> fields = statFields(pid);
        // The size test comes first because a process may end between the listing and the read,
        // which leaves no fields to index; 20 entries are needed to reach index 19.
        if (fields.size() < 20 || std::atol(fields[1].c_str()) != getpid() || commandOf(pid) != kPeerCommand)
            return;
        const unsigned long long start = std::strtoull(fields[19].c_str(), nullptr, 10);
        // The start time counts clock ticks since boot, so the largest belongs to the newest
        // child. This matters when an earlier peer of this process is still listed.
        if (found < 0 || start > foundStart)
        {
            found = pid;
            foundStart = start;
        }
    });
    return found;
}

} // namespace

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Cost operator+(const Cost& a, const Cost& b)
{
    return {a.cpuSeconds + b.cpuSeconds, a.switches + b.switches, a.waits + b.waits};
}

Cost operator-(const Cost& a, const Cost& b)
{
    return {a.cpuSeconds - b.cpuSeconds, a.switches - b.switches, a.waits - b.waits};
}

Cost ownCost()
{
    // RUSAGE_SELF covers the threads of this process but not its children, which is why a peer's
    // cost has to be read separately from /proc.
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return {static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
            static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw), static_cast<double>(usage.ru_nvcsw)};
}

Cost processCost(pid_t pid)
{
    Cost cost;
    // Fields 14 and 15: user and system time in clock ticks.
    const std::vector<std::string> fields = statFields(pid);
    // With no such process the cost stays as constructed, so a sum with ownCost still works. Index
    // 12 is the last one read, hence at least 13 fields.
    if (pid <= 0 || fields.size() < 13)
        return cost;
    // At 100 ticks a second, 150 user and 50 system ticks make 2.0 seconds.
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    cost.cpuSeconds = (std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr)) / ticks;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // The switch counts in a status file are those of one thread, so they are summed over the task
    // folder, while the CPU time above is already that of the whole process.
    forEachEntry(tasks, [&](const char* name) { addThreadSwitches(tasks + "/" + name + "/status", cost); });
    return cost;
}

bool makeCapture(const std::string& path, const std::vector<std::string>& arguments)
{
    // A file already at the path is kept and the arguments are not compared with it, so other
    // arguments need another path.
    if (access(path.c_str(), F_OK) == 0)
        return true;
    std::vector<std::string> words = {PEMTOR_MKRRTP_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.insert(words.end(), {"-o", path});
    // The pointers lead into the strings of words, so words must not change from here until the
    // child is spawned.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    int status = -1;
    // posix_spawn returns an error number instead of setting errno, and does not search PATH. The
    // capture counts as made only when the program exited by itself with status 0.
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(child, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "mkrrtp failed for %s\n", path.c_str());
        return false;
    }
    return true;
}

PeerSession::PeerSession(int blockSize, const QString& capture, const char* peerSpin)
{
    QJ_Connection_Peer::Options options;
    options.blockSize = blockSize;
    {
        // The peer's environment is this process's when it starts.
        std::optional<ScopedEnvironment> spin;
        // Without a peerSpin the optional stays empty and the peer inherits ESL_SPIN as it stands.
        // The block spans only the peer's construction, so the override is not held for the rest
        // of the session.
        if (peerSpin)
            spin.emplace("ESL_SPIN", peerSpin);
        _peer = std::make_unique<QJ_Connection_Peer>(options);
    }
    if (_peer->address().isEmpty())
    {
        std::fprintf(stderr, "peer: %s\n", qPrintable(_peer->failure()));
        return;
    }
    // Set only once the peer has an address. The destructor also takes it as the sign that the
    // message box presenter below was replaced, so the two must stay together.
    _home.emplace(_peer->folder());
    _peerPid = findPeerChild();
    // Keeps the text for boxes() and answers at once, so that a benchmark can print what went
    // wrong instead of waiting for a click.
    _previousPresenter = Pemtor::setMessageBoxPresenter([this](const Pemtor::MessageBoxRequest& request) {
        _boxes.push_back(request.text);
        return 1;
    });
    const QString recordings = QString::fromStdString(_peer->folder()) + "/recordings";
    const QString served = recordings + "/" + QString::number(kRecordingId) + ".rrtp";
    _connection = std::make_unique<Pemtor::QJConnection>();
    // The steps run in order and stop at the first failure. QFile::copy does not overwrite, so an
    // older file under the served name is removed first; the comma drops that result, since having
    // nothing to remove is no error.
    _ready = _connection->open(_peer->address(), "demo", "demo") && QDir().mkpath(recordings) &&
             (QFile::remove(served), QFile::copy(capture, served));
    if (!_ready)
        std::fprintf(stderr, "peer: sign-in or placing the capture failed\n");
}

PeerSession::~PeerSession()
{
    // The order matters: the download is stopped while its connection still exists, and messages
    // still queued for the receiver are dropped after the connection is gone, so that they do not
    // reach the next session. The peer goes last, after everything that talks to it.
    Pemtor::FileManager::instance()->stop(false);
    _connection.reset();
    QCoreApplication::removePostedEvents(Pemtor::MessageReceiver::instance());
    if (_home)
        Pemtor::setMessageBoxPresenter(_previousPresenter);
    _home.reset();
    _peer.reset();
}

Cost PeerSession::cost() const
{
    // A running total of both processes; callers take one reading before and one after the work
    // and subtract.
    return ownCost() + processCost(_peerPid);
}

std::string PeerSession::peerSpin() const
{
    // NUL-separated NAME=value entries.
    const std::optional<std::string> environment =
        _peerPid > 0 ? read_proc_file("/proc/" + std::to_string(_peerPid) + "/environ") : std::nullopt;
    if (!environment)
        return "unknown";
    // /proc shows the environment the peer was started with, so this tells what it inherited: an
    // entry "ESL_SPIN=off" gives "off". An unreadable environment gives "unknown", one without the
    // variable "unset".
    std::istringstream file(*environment);
    const std::string prefix = "ESL_SPIN=";
    for (std::string entry; std::getline(file, entry, '\0');)
        if (entry.rfind(prefix, 0) == 0)
            return entry.substr(prefix.size());
    return "unset";
}

DownloadTiming timeDownload(const QString& localPath, const QString& wavPath)
{
    DownloadTiming timing;
    Pemtor::FileManager* fileManager = Pemtor::FileManager::instance();
    Pemtor::Decoder decoder;
    QEventLoop loop;
    bool downloadDone = false;
    // Without a WAV path there is no decoding to wait for, so the download's end alone quits the
    // loop.
    bool decodeDone = wavPath.isEmpty();
    Clock::time_point start;
    auto quitWhenDone = [&] {
        if (downloadDone && decodeDone)
            loop.quit();
    };
    // The loop is the context object of these connections, so they end when it is destroyed on
    // return. The file manager outlives this call and the decoder is destroyed after the loop;
    // neither may reach the locals captured here.
    QObject::connect(fileManager, &Pemtor::FileManager::stoppedDownload, &loop, [&](bool success, long downloaded) {
        timing.success = success;
        timing.bytes = downloaded;
        timing.seconds = secondsSince(start);
        downloadDone = true;
        quitWhenDone();
    });
    QObject::connect(&decoder, &Pemtor::Decoder::blockDecoded, &loop,
                     [&](long, long wavDecoded) { timing.wavBytes = wavDecoded; });
    QObject::connect(&decoder, &Pemtor::Decoder::stoppedDecoding, &loop, [&](bool success) {
        timing.success = timing.success && success;
        // Overwrites the download's time, so that with decoding the figure runs to the decoder's
        // end: a download done at 0.30 s and decoded at 0.34 s gives 0.34.
        if (!wavPath.isEmpty())
            timing.seconds = secondsSince(start);
        decodeDone = true;
        quitWhenDone();
    });
    QTimer::singleShot(kDownloadTimeoutMs, &loop, &QEventLoop::quit);
    start = Clock::now();
    // The decoder is started before the download, so that it is already waiting when the first
    // block is announced; its start is part of the measured time.
    if (!wavPath.isEmpty() && !decoder.startDecoding(wavPath))
        return timing;
    if (!fileManager->download(AT_VRM, kRecordingId, localPath, false, nullptr))
        return timing;
    loop.exec();
    // Reached with a flag unset when the timeout quit the loop. Success is cleared after the stop,
    // because a stop that signals stoppedDownload would run the handler above, which sets it.
    if (!downloadDone || !decodeDone)
    {
        fileManager->stop(false);
        timing.success = false;
    }
    return timing;
}

namespace {

void waitReady(SSL_TCP_Socket& socket, bool writing)
{
    // A TLS write may have to wait for incoming data and a read for room to send, so the direction
    // to poll for comes from the socket and not from the call being made. The result of poll is
    // not needed, as the caller simply tries again.
    const bool wantWrite = writing ? !socket.write_wants_read() : socket.read_wants_write();
    pollfd fd = {socket.handle(), static_cast<short>(wantWrite ? POLLOUT : POLLIN), 0};
    poll(&fd, 1, kPollMs);
}

bool writeAll(SSL_TCP_Socket& socket, const char* data, size_t size)
{
    for (size_t sent = 0; sent < size;)
    {
        // The socket may take only part of the data. -EAGAIN means wait and retry; zero or another
        // negative value ends the transfer as failed.
        const int n = socket.write(data + sent, size - sent);
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (n == -EAGAIN)
            waitReady(socket, true);
        else
            return false;
    }
    return true;
}

bool readAll(SSL_TCP_Socket& socket, char* data, size_t size)
{
    for (size_t received = 0; received < size;)
    {
        const int n = socket.read(data + received, size - received);
        if (n > 0)
            received += static_cast<size_t>(n);
        else if (n == -EAGAIN)
            waitReady(socket, false);
        else
            return false;
    }
    return true;
}

// The sender writes the bytes a block at a time, copies times; the receiver
// reads them; then roundTrips requests answered by one block.
TlsBaseline measureOne(int blockSize, size_t bytes, int copies = kCopies, int roundTrips = kRoundTrips)
{
    TlsBaseline baseline;
    Loopback_Listener listener;
    int clientFd = -1;
    int serverFd = -1;
    if (!listener.connect_pair(clientFd, serverFd))
    {
        baseline.failure = "no loopback pair";
        return baseline;
    }
    SSL_TCP_Socket viewer(clientFd, false);
    SSL_TCP_Socket peer(serverFd, true);
    const size_t block = static_cast<size_t>(blockSize);
    std::vector<char> sent(block, 'p');
    std::atomic<bool> failed{false};

    // Sender and receiver must go through the same copies, block sizes and trips, since nothing in
    // the stream marks a boundary. The last block is cut to fit: 100 KiB in blocks of 64 KiB goes
    // as 64 and 36. The shared failed flag keeps either side from starting another block after an
    // error.
    std::thread server([&] {
        std::vector<char> request(kRequestBytes);
        for (int copy = 0; copy < copies; ++copy)
            for (size_t done = 0; done < bytes && !failed; done += block)
                if (!writeAll(peer, sent.data(), std::min(block, bytes - done)))
                    failed = true;
        for (int trip = 0; trip < roundTrips && !failed; ++trip)
            if (!readAll(peer, request.data(), request.size()) || !writeAll(peer, sent.data(), block))
                failed = true;
    });
    std::vector<char> received(block);
    std::vector<double> copyTimes;
    for (int copy = 0; copy < copies; ++copy)
    {
        const Clock::time_point start = Clock::now();
        for (size_t done = 0; done < bytes && !failed; done += block)
            if (!readAll(viewer, received.data(), std::min(block, bytes - done)))
                failed = true;
        // After a failure the remaining copies skip their reads and record meaningless times;
        // these are dropped, as the failure returns before the medians.
        copyTimes.push_back(secondsSince(start));
    }
    std::vector<double> trips;
    const std::vector<char> request(kRequestBytes, 'r');
    for (int trip = 0; trip < roundTrips && !failed; ++trip)
    {
        const Clock::time_point start = Clock::now();
        if (!writeAll(viewer, request.data(), request.size()) || !readAll(viewer, received.data(), block))
            failed = true;
        trips.push_back(secondsSince(start));
    }
    // The thread uses locals of this function by reference, so it must have ended before any
    // return from here on.
    server.join();
    if (failed)
    {
        baseline.failure = "a bare TLS transfer failed";
        return baseline;
    }
    std::sort(copyTimes.begin(), copyTimes.end());
    // The middle of the sorted times: index 1 of 3 copies, index 25 of 50 trips. When no round
    // trips were asked for, their figure is 0.
    baseline.copySeconds = copyTimes.empty() ? 0 : copyTimes[copyTimes.size() / 2];
    std::sort(trips.begin(), trips.end());
    baseline.roundTripSeconds = trips.empty() ? 0 : trips[trips.size() / 2];
    baseline.ok = true;
    return baseline;
}

} // namespace

std::vector<TlsBaseline> measureBareTls(const std::vector<int>& blockSizes, size_t bytes)
{
    std::vector<TlsBaseline> results(blockSizes.size());
    int channel[2];
    if (pipe(channel) != 0)
        return results;
    // The child holds only the calling thread, so this belongs before the process starts others;
    // first_sound_bench calls it ahead of ESL_Object_Manager::init and QApplication.
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        ESL_Object_Manager::init();
        {
            // The inner block destroys the test identity's object before the object manager is
            // shut down.
            Test_PKI pki;
            if (pki.ok)
            {
                use_test_identity(pki);
                for (size_t i = 0; i < blockSizes.size(); ++i)
                    results[i] = measureOne(blockSizes[i], bytes);
            }
        }
        ESL_Object_Manager::term();
        for (const TlsBaseline& result : results)
        {
            // One record of three doubles per block size, in the order asked for. The failure text
            // is a pointer and cannot cross to the parent, which sets its own.
            const double figures[3] = {result.ok ? 1.0 : 0.0, result.copySeconds, result.roundTripSeconds};
            if (write(channel[1], figures, sizeof figures) != static_cast<ssize_t>(sizeof figures))
                _exit(1);
        }
        // _exit leaves out the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the reads
    // below end instead of blocking forever.
    close(channel[1]);
    for (TlsBaseline& result : results)
    {
        double figures[3] = {0, 0, 0};
        if (child < 0 || read(channel[0], figures, sizeof figures) != static_cast<ssize_t>(sizeof figures))
        {
            result.failure = "the bare TLS baseline did not report";
            continue;
        }
        result.ok = figures[0] != 0;
        result.failure = result.ok ? "" : "the bare TLS baseline failed";
        result.copySeconds = figures[1];
        result.roundTripSeconds = figures[2];
    }
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return results;
}

BareTlsCopier::BareTlsCopier(size_t bytes)
{
    int commands[2];
    int answers[2];
    if (pipe(commands) != 0)
        return;
    if (pipe(answers) != 0)
    {
        close(commands[0]);
        close(commands[1]);
        return;
    }
    // Forked once and kept for later copies, so the same rule holds as for measureBareTls:
    // construct it before the process starts threads, as download_bench does.
    _child = fork();
    if (_child == 0)
    {
        // If the child kept this write end, its read in serve would never see the pipe close and
        // the destructor would wait forever.
        close(commands[1]);
        close(answers[0]);
        serve(commands[0], answers[1], bytes);
        _exit(0);
    }
    close(commands[0]);
    close(answers[1]);
    _commands = commands[1];
    _answers = answers[0];
    if (_child < 0)
    {
        close(_commands);
        close(_answers);
        // Marks the copier as unusable, so that copySeconds returns -1 without touching a pipe.
        _commands = _answers = -1;
    }
}

BareTlsCopier::~BareTlsCopier()
{
    // Closing the command pipe is what ends the child's loop, so it has to come before waitpid.
    if (_commands >= 0)
        close(_commands);
    if (_answers >= 0)
        close(_answers);
    if (_child > 0)
        waitpid(_child, nullptr, 0);
}

// In the child: one copy per block size asked for, until the pipe closes.
void BareTlsCopier::serve(int commands, int answers, size_t bytes)
{
    ESL_Object_Manager::init();
    {
        Test_PKI pki;
        if (pki.ok)
            use_test_identity(pki);
        int blockSize = 0;
        while (read(commands, &blockSize, sizeof blockSize) == static_cast<ssize_t>(sizeof blockSize))
        {
            const Cost before = ownCost();
            // One copy and no round trips. Both ends run in this child, so its own cost covers
            // sender and receiver together, including setting up the connection. Without an
            // identity the answer is -1 seconds.
            const TlsBaseline baseline = pki.ok ? measureOne(blockSize, bytes, 1, 0) : TlsBaseline();
            const Cost spent = ownCost() - before;
            const double answer[4] = {baseline.ok ? baseline.copySeconds : -1, spent.cpuSeconds, spent.switches,
                                      spent.waits};
            if (write(answers, answer, sizeof answer) != static_cast<ssize_t>(sizeof answer))
                break;
        }
    }
    ESL_Object_Manager::term();
}

double BareTlsCopier::copySeconds(int blockSize)
{
    double answer[4] = {-1, 0, 0, 0};
    // Blocks until the child has finished the copy. The last cost is replaced only when a whole
    // answer arrives, so after a broken pipe it still belongs to an earlier copy.
    if (_commands < 0 || write(_commands, &blockSize, sizeof blockSize) != static_cast<ssize_t>(sizeof blockSize) ||
        read(_answers, answer, sizeof answer) != static_cast<ssize_t>(sizeof answer))
        return -1;
    _lastCost = {answer[1], answer[2], answer[3]};
    return answer[0];
}

} // namespace bench
