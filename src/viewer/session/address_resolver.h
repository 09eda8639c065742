// Resolving the address the user typed into the QJ system's IPv4 address,
// keeping the window responsive and giving up after a fixed time. The host
// lookup and the clock are interfaces so that tests can play a silent or a
// failing name server without waiting.
#pragma once

#include <memory>

#include <QHostAddress>
#include <QString>

namespace Pemtor {

// One asynchronous lookup of a host name's addresses.
class HostLookup
{
public:
    virtual ~HostLookup() = default;
    // Starts looking up the name; an earlier lookup is aborted.
    virtual void start(const QString& name) = 0;
    // True while no answer has arrived.
    virtual bool isWorking() const = 0;
    // The first IPv4 address of the answer; null when there is none.
    virtual QHostAddress firstIpv4Address() const = 0;
    // Gives up waiting; a late answer is dropped.
    virtual void abort() = 0;
};

// The monotonic time the resolution is measured with, and its pause between polls.
class ResolutionClock
{
public:
    virtual ~ResolutionClock() = default;
    virtual qint64 nowMs() const = 0;
    virtual void sleepMs(int ms) = 0;
};

// The lookup through QHostInfo and the steady clock with a real sleep.
std::unique_ptr<HostLookup> makeSystemHostLookup();
std::unique_ptr<ResolutionClock> makeSteadyResolutionClock();

enum class ResolveOutcome
{
    resolved,
    failed,
    timedOut
};

struct ResolveResult
{
    ResolveOutcome outcome = ResolveOutcome::failed;
    QHostAddress address; // set when resolved
};

// Polls the lookup, processing pending Qt events and sleeping between polls;
// a time-out is reported once more than resolveTimeoutSeconds whole seconds
// have passed since the start, and the lookup is then aborted.
inline constexpr int resolvePollIntervalMs = 100;
inline constexpr qint64 resolveTimeoutSeconds = 15;
ResolveResult resolveAddress(const QString& address, HostLookup& lookup, ResolutionClock& clock);

} // namespace Pemtor
