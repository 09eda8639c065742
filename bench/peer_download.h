// Shared by the playback benchmarks: a capture made by mkrrtp, the test peer
// on loopback serving it at a chosen block size to a signed-in QJ
// connection, a timed download through the file manager (optionally with the
// recording decoder following it), and the bare TLS baselines on loopback,
// measured in a child process so their TLS identity stays out of the viewer's.
#pragma once

#include <sys/types.h>

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qj_connection_peer.h"
#include "viewer/windows/message_boxes.h"
#include "viewer_home.h"

namespace Pemtor {
class QJConnection;
}

namespace bench {

constexpr int64_t kRecordingId = 8589934593;

// Runs mkrrtp with the arguments and "-o path" unless the file is there;
// false after saying why. Spawned, so it may run before anything else.
bool makeCapture(const std::string& path, const std::vector<std::string>& arguments);

double secondsSince(std::chrono::steady_clock::time_point start);

// What work cost besides its wall time: CPU seconds, thread switches, and of
// those the waits (voluntary switches: hand-offs between threads, each of
// which waits for a processor when the machine is busy; the rest are
// preemptions, which grow with the load).
struct Cost
{
    double cpuSeconds = 0;
    double switches = 0;
    double waits = 0;
};
Cost operator+(const Cost& a, const Cost& b);
Cost operator-(const Cost& a, const Cost& b);

// This process so far, every thread it ever ran included.
Cost ownCost();
// Another process so far, from /proc: its switches count the threads alive
// now. Zero when it is gone.
Cost processCost(pid_t pid);

// The peer at one block size with the recording in place and the viewer signed in.
class PeerSession
{
public:
    // peerSpin: the peer's ESL_SPIN ("auto", "on", "off"); nullptr keeps this process's.
    PeerSession(int blockSize, const QString& capture, const char* peerSpin = nullptr);
    ~PeerSession();
    PeerSession(const PeerSession&) = delete;
    PeerSession& operator=(const PeerSession&) = delete;

    bool ready() const { return _ready; }
    // Boxes the viewer showed (errors); empty on a clean run.
    const std::vector<QString>& boxes() const { return _boxes; }
    // This process and the peer's so far.
    Cost cost() const;
    // The peer's ESL_SPIN as its process has it: "off", ..., or "unset".
    std::string peerSpin() const;

private:
    std::unique_ptr<QJ_Connection_Peer> _peer;
    std::optional<Viewer_Home> _home;
    std::unique_ptr<Pemtor::QJConnection> _connection;
    Pemtor::MessageBoxPresenter _previousPresenter;
    std::vector<QString> _boxes;
    pid_t _peerPid = -1;
    bool _ready = false;
};

struct DownloadTiming
{
    bool success = false;
    double seconds = 0;
    long bytes = 0;
    long wavBytes = 0;
};

// Downloads the recording into localPath, waiting for its end (and for the
// decoder's, writing wavPath, when wavPath is not empty).
DownloadTiming timeDownload(const QString& localPath, const QString& wavPath);

struct TlsBaseline
{
    bool ok = false;
    const char* failure = "";
    // Median seconds of three copies of the capture's bytes written blockSize at a time.
    double copySeconds = 0;
    // Median seconds of a short request answered by one block.
    double roundTripSeconds = 0;
};

// Bare TLS on loopback for each block size, measured in a child process;
// called before the object manager or any thread starts.
std::vector<TlsBaseline> measureBareTls(const std::vector<int>& blockSizes, size_t bytes);

// Bare TLS copies on loopback on request, in a child process forked before
// any thread starts, so a benchmark can interleave them with its downloads.
class BareTlsCopier
{
public:
    explicit BareTlsCopier(size_t bytes);
    ~BareTlsCopier();
    BareTlsCopier(const BareTlsCopier&) = delete;
    BareTlsCopier& operator=(const BareTlsCopier&) = delete;

    // Seconds of one copy of the bytes written blockSize at a time; negative on failure.
    double copySeconds(int blockSize);
    // What the last copy cost the child (both of its ends).
    const Cost& lastCost() const { return _lastCost; }

private:
    static void serve(int commands, int answers, size_t bytes);

    pid_t _child = -1;
    int _commands = -1;
    int _answers = -1;
    Cost _lastCost;
};

} // namespace bench
