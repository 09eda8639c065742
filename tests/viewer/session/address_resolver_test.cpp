// Resolving the typed address with a played name server and clock: the
// time-out once more than 15 whole seconds have passed, a failed lookup, and
// the texts the connection shows for them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qjnet/tls/ossl_params_provider.h"
#include "viewer/session/address_resolver.h"
#include "viewer/windows/message_boxes.h"
#include "viewer/session/qj_connection.h"
#include "viewer/translatable_string.h"

namespace {

using Pemtor::ResolveOutcome;

// A clock whose sleep only moves its time on.
class Fake_Clock : public Pemtor::ResolutionClock
{
public:
    // With stepMs 0 a sleep lasts as long as asked; any other value replaces the asked time, which
    // plays a coarse clock.
    explicit Fake_Clock(qint64 stepMs = 0) : stepMs_(stepMs) {}
    qint64 nowMs() const override { return nowMs_; }
    void sleepMs(int ms) override { nowMs_ += stepMs_ ? stepMs_ : ms; }

private:
    qint64 stepMs_;
    // Starts away from zero, so the tests compare time differences and not absolute times.
    qint64 nowMs_ = 1000000;
};

// A name server that answers at a given time of the clock, or never.
class Fake_Lookup : public Pemtor::HostLookup
{
public:
    // Below any real delay, so it cannot be confused with 0, an answer that is there at once.
    static constexpr qint64 never = -1;

    Fake_Lookup(const Fake_Clock& clock, qint64 answerAfterMs, QHostAddress answer)
        : clock_(clock), answerAfterMs_(answerAfterMs), answer_(answer)
    {}

    void start(const QString& name) override
    {
        names.push_back(name);
        startMs_ = clock_.nowMs();
    }
    // Worked out from the clock at each call, so the state changes only when the clock is moved
    // on. The answer is there at exactly answerAfterMs: with 300, it still works at 299 and is
    // done at 300.
    bool isWorking() const override { return answerAfterMs_ == never || clock_.nowMs() - startMs_ < answerAfterMs_; }
    QHostAddress firstIpv4Address() const override { return isWorking() ? QHostAddress() : answer_; }
    // Only counts the call; the played lookup itself goes on as before.
    void abort() override { ++aborts; }

    std::vector<QString> names;
    int aborts = 0;

private:
    // A reference, so the clock must outlive the use of this lookup.
    const Fake_Clock& clock_;
    qint64 answerAfterMs_;
    QHostAddress answer_;
    qint64 startMs_ = 0;
};

TEST(AddressResolverTest, TimesOutOnlyOnceMoreThanFifteenWholeSecondsPassed)
{
    const QHostAddress answer("192.0.2.7");
    struct Case
    {
        qint64 stepMs;
        qint64 answerAfterMs;
        ResolveOutcome outcome;
        qint64 endMs; // time passed when resolution ended
    };
    // Seconds are counted whole: 15999 ms are 15 seconds, not yet more than 15, so the time-out
    // comes at 16000. In steps of 1590 the tenth poll is at 15900 and the eleventh at 17490; in
    // steps of 15999 the first poll still waits and the second is at 31998.
    const Case cases[] = {
        {0, Fake_Lookup::never, ResolveOutcome::timedOut, 16000},
        {0, 15900, ResolveOutcome::resolved, 15900},
        {0, 0, ResolveOutcome::resolved, 0},
        // With a coarser clock 15.9 s still waits; the next poll is past 16 s.
        {1590, Fake_Lookup::never, ResolveOutcome::timedOut, 17490},
        {15999, Fake_Lookup::never, ResolveOutcome::timedOut, 31998},
    };
    for (const Case& c : cases)
    {
        Fake_Clock clock(c.stepMs);
        const qint64 start = clock.nowMs();
        Fake_Lookup lookup(clock, c.answerAfterMs, answer);
        const Pemtor::ResolveResult result = Pemtor::resolveAddress("qj.example", lookup, clock);
        EXPECT_EQ(result.outcome, c.outcome) << c.stepMs << "/" << c.answerAfterMs;
        EXPECT_EQ(clock.nowMs() - start, c.endMs) << c.stepMs << "/" << c.answerAfterMs;
        // Only a lookup that is still running is aborted, and just once.
        EXPECT_EQ(lookup.aborts, c.outcome == ResolveOutcome::timedOut ? 1 : 0);
        EXPECT_EQ(result.address, c.outcome == ResolveOutcome::resolved ? answer : QHostAddress());
        // The name is passed on unchanged and looked up a single time.
        EXPECT_EQ(lookup.names, std::vector<QString>{"qj.example"});
    }
}

TEST(AddressResolverTest, AnAnswerWithoutAddressFails)
{
    Fake_Clock clock;
    // The lookup ends after 300 ms with a null address, long before the time limit, so this is a
    // failure and not a time-out, and there is nothing to abort.
    Fake_Lookup lookup(clock, 300, QHostAddress());
    EXPECT_EQ(Pemtor::resolveAddress("nowhere.example", lookup, clock).outcome, ResolveOutcome::failed);
    EXPECT_EQ(lookup.aborts, 0);
}

TEST(AddressResolverTest, SystemLookupTakesAnIpv4LiteralWithoutNameServer)
{
    const std::unique_ptr<Pemtor::HostLookup> lookup = Pemtor::makeSystemHostLookup();
    lookup->start("192.0.2.1");
    // Checked right after start() with no event loop run between, so the literal has to be
    // resolved within the call.
    EXPECT_FALSE(lookup->isWorking());
    EXPECT_EQ(lookup->firstIpv4Address(), QHostAddress("192.0.2.1"));
}

// The texts the connection shows for the two failures, with the typed name.
TEST(AddressResolverTest, ConnectionShowsTimeoutAndFailureWithTheName)
{
    // An earlier test in the same process may have initialized the provider already.
    if (!OsslParamsProvider::instance()->is_initialized())
        OsslParamsProvider::instance()->init(0);
    std::vector<QString> boxes;
    // Records the text in place of showing a box, which would wait for a user.
    const Pemtor::MessageBoxPresenter previous =
        Pemtor::setMessageBoxPresenter([&](const Pemtor::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return 1;
        });
    struct Case
    {
        qint64 answerAfterMs;
        TranslatableString text;
    };
    // Both lookups carry a null address; only the delay differs. One never ends and times out, the
    // other ends after 100 ms without an address.
    for (const Case c : {Case{Fake_Lookup::never, tsDnsTimeout}, Case{100, tsDnsFailed}})
    {
        // Made before the lookup, which refers to it. Moving the pointers into the connection
        // leaves both objects where they are, so the reference stays valid.
        auto clock = std::make_unique<Fake_Clock>();
        auto lookup = std::make_unique<Fake_Lookup>(*clock, c.answerAfterMs, QHostAddress());
        Pemtor::QJConnection connection(std::move(lookup), std::move(clock));
        EXPECT_FALSE(connection.open("qj.example", "demo", "demo"));
        EXPECT_TRUE(connection.password().isEmpty());
        // Asserted, not just expected, because the next line reads the first element.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], Pemtor::translate(c.text).arg("qj.example"));
        boxes.clear();
    }
    Pemtor::setMessageBoxPresenter(previous);
}

} // namespace
