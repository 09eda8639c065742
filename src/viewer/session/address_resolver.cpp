/*
 * Finds one IPv4 address for a host name or a literal address by polling on the calling thread.
 * resolveAddress starts the lookup, then alternates between testing it, running pending Qt events
 * and sleeping, until an answer is in or the time limit has passed. The system lookup is driven by
 * a callback: finish stores the answer and clears _working. Its receiver lives on the thread that
 * called start, so the callback can run only while that thread processes events, and polling
 * without processEvents would always end in a time-out.
 */
#include "viewer/session/address_resolver.h"

#include <chrono>
#include <thread>

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QHostInfo>
#include <QList>

#include "esl/esl_debug_group.h"

ESL_DEBUG_GROUP(qj_connection)

namespace Pemtor {

namespace {

constexpr qint64 kMsPerSecond = 1000;

// The order of the answer decides. An answer with IPv6 addresses only gives a null address, which
// resolveAddress reports as failed.
QHostAddress firstIpv4Of(const QList<QHostAddress>& addresses)
{
    for (const QHostAddress& address : addresses)
    {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    return QHostAddress();
}

class SystemHostLookup : public HostLookup
{
public:
    // The callback holds this, so a pending lookup must be ended before the object goes.
    ~SystemHostLookup() override { abort(); }

    void start(const QString& name) override
    {
        // Clears _working too, so the early return for a literal below leaves a lookup that
        // already counts as finished.
        abort();
        _address = QHostAddress();
        // A literal needs no name server.
        const QHostAddress literal(name);
        if (literal.protocol() == QAbstractSocket::IPv4Protocol)
        {
            _address = literal;
            return;
        }
        _working = true;
        // Answers reach this receiver only; deleting it drops a late answer.
        _receiver = std::make_unique<QObject>();
        _lookupId = QHostInfo::lookupHost(name, _receiver.get(), [this](const QHostInfo& info) { finish(info); });
    }

    bool isWorking() const override { return _working; }
    QHostAddress firstIpv4Address() const override { return _address; }

    void abort() override
    {
        if (_working)
            QHostInfo::abortHostLookup(_lookupId);
        _receiver.reset();
        _working = false;
    }

private:
    void finish(const QHostInfo& info)
    {
        _address = info.error() == QHostInfo::NoError ? firstIpv4Of(info.addresses()) : QHostAddress();
        _working = false;
    }

    std::unique_ptr<QObject> _receiver;
    // Meaningful only while _working is true; abort leaves the old number in place.
    int _lookupId = -1;
    bool _working = false;
    QHostAddress _address;
};

class SteadyResolutionClock : public ResolutionClock
{
public:
    // The steady clock's starting point is arbitrary, so only differences between two readings
    // mean anything.
    qint64 nowMs() const override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    }
    void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

} // namespace

std::unique_ptr<HostLookup> makeSystemHostLookup()
{
    return std::make_unique<SystemHostLookup>();
}

std::unique_ptr<ResolutionClock> makeSteadyResolutionClock()
{
    return std::make_unique<SteadyResolutionClock>();
}

ResolveResult resolveAddress(const QString& address, HostLookup& lookup, ResolutionClock& clock)
{
    ESL_DEBUG_PRINT(2, "QJConnection __resolveAddress(address = %s, ...)\n", address.toUtf8().constData());
    ResolveResult result;
    const qint64 start = clock.nowMs();
    lookup.start(address);
    for (;;)
    {
        // Tested before the first pause, so a literal address returns without running events or
        // sleeping.
        if (!lookup.isWorking())
        {
            result.address = lookup.firstIpv4Address();
            result.outcome = result.address.isNull() ? ResolveOutcome::failed : ResolveOutcome::resolved;
            return result;
        }
        // The window stays responsive while the name server takes its time.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        clock.sleepMs(resolvePollIntervalMs);
        // The division drops the fraction: 15999 ms counts as 15 seconds and polling goes on, and
        // 16000 ms is the first value that times out.
        if ((clock.nowMs() - start) / kMsPerSecond > resolveTimeoutSeconds)
        {
            lookup.abort();
            result.outcome = ResolveOutcome::timedOut;
            return result;
        }
    }
}

} // namespace Pemtor
