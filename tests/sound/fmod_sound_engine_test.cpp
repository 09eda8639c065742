/*
 * Tests when the sound engine opens and closes its output, what it answers to its users, and how
 * it picks drivers and the output type. The engine gets its output from a factory that returns a
 * fake, so the test steers failures and reads call counts through the shared state. Retries go to
 * a clock that moves only when the test fires it, and answers arrive as used() signals collected
 * in results. The factory has to be set before initEngine(), which asks it for the output.
 */
#include "sound/fmod_sound_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_output.h"
#include "sound/output/system.h"
#include "sound_test_support.h"
#include "support/app/command_line_parameters.h"

namespace {

// An engine of its own per test, over a fake output, with the retry clock in
// the test's hands and every used() result recorded.
class SoundEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setCommandLineArguments({"pemtor"});
        // A variable set in the developer's shell would otherwise choose the output.
        unsetenv("YORVEL_SOUND");
        engine.setOutputFactory([this](SoundOutput::OutputType type) {
            chosenType = type;
            return std::make_unique<FakeOutput>(state);
        });
        engine.setRetryScheduler(clock.scheduler());
        QObject::connect(&engine, &SoundEngine::ISoundEngine::used,
                         [this](SoundEngine::SoundEngineResult result) { results.push_back(result); });
    }

    void TearDown() override
    {
        setCommandLineArguments({});
        unsetenv("YORVEL_SOUND");
    }

    void init()
    {
        int id = -1;
        // Starts from -1, so that the 0 below shows the engine wrote it. A failed ASSERT leaves
        // only this helper, not the test that called it.
        ASSERT_EQ(SoundEngine::SER_OK, engine.initEngine(48000, 128, &id));
        EXPECT_EQ(0, id);
    }

    std::shared_ptr<FakeOutputState> state = std::make_shared<FakeOutputState>();
    SoundOutput::OutputType chosenType = SoundOutput::OutputType::default_device;
    ManualRetryClock clock;
    // Declared after the clock, so it is destroyed before the clock whose scheduler it holds.
    fmodSoundEngine engine;
    std::vector<SoundEngine::SoundEngineResult> results;
};

TEST_F(SoundEngineTest, OpensOnFirstUseAndClosesAfterLastRelease)
{
    init();
    engine.use();
    EXPECT_TRUE(engine.isOpen());
    engine.use();
    // The second use() is answered too, although the output is already open and is not opened
    // again.
    EXPECT_EQ((std::vector<SoundEngine::SoundEngineResult>{0, 0}), results);
    engine.release();
    EXPECT_TRUE(engine.isOpen());
    engine.release();
    EXPECT_FALSE(engine.isOpen());
    EXPECT_EQ(1, state->opens);
    EXPECT_EQ(1, state->closes);
}

TEST_F(SoundEngineTest, ReleaseWithoutUseChangesNothing)
{
    init();
    // If this took the user count to -1, the use() after it would only bring it back to 0 and the
    // later steps would go wrong.
    engine.release();
    engine.use();
    engine.release();
    EXPECT_FALSE(engine.isOpen());
    engine.use();
    EXPECT_TRUE(engine.isOpen());
    engine.release();
}

TEST_F(SoundEngineTest, NoDriversGiveMinusTwo)
{
    state->drivers = 0;
    init();
    engine.use();
    EXPECT_EQ((std::vector<SoundEngine::SoundEngineResult>{SoundEngine::SER_NO_DRIVERS}), results);
    EXPECT_FALSE(engine.isOpen());
    // Having no drivers is final: no retry is scheduled, unlike after a failed open.
    EXPECT_EQ(0, clock.pending());
    engine.release();
}

TEST_F(SoundEngineTest, OpenFailingOnceSucceedsOnTheRetryASecondLater)
{
    state->failingOpens = 1;
    init();
    engine.use();
    EXPECT_TRUE(results.empty());
    ASSERT_EQ(1, clock.pending());
    EXPECT_EQ(1000, clock.lastDelayMs());
    // Another user while the retry waits adds no attempt and no answer.
    engine.use();
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(1, clock.pending());
    clock.fire();
    // One answer for two waiting users. The fake counts the refused open as well, hence 2 opens
    // below, and both users have to release.
    EXPECT_EQ((std::vector<SoundEngine::SoundEngineResult>{SoundEngine::SER_OK}), results);
    EXPECT_TRUE(engine.isOpen());
    EXPECT_EQ(2, state->opens);
    engine.release();
    engine.release();
}

TEST_F(SoundEngineTest, OpenFailingTwiceGivesMinusThreeAndNoThirdTry)
{
    state->failingOpens = 2;
    init();
    engine.use();
    clock.fire();
    EXPECT_EQ((std::vector<SoundEngine::SoundEngineResult>{SoundEngine::SER_OPEN_FAILED}), results);
    EXPECT_EQ(0, clock.pending());
    EXPECT_EQ(2, state->opens);
    EXPECT_FALSE(engine.isOpen());
    engine.release();
    // A later use starts afresh with two tries.
    engine.use();
    EXPECT_TRUE(engine.isOpen());
    engine.release();
}

TEST_F(SoundEngineTest, RetryAfterTheLastReleaseDoesNotOpen)
{
    state->failingOpens = 1;
    init();
    engine.use();
    engine.release();
    // The fake's single failure is used up, so an attempt made here would succeed; the engine
    // staying closed shows that none was made.
    clock.fire();
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(engine.isOpen());
}

TEST_F(SoundEngineTest, FailedDriverSelectionAnswersMinusThree)
{
    init();
    // Set after init(), so that count queries made there cannot use it up. The first query in
    // use() still sees a driver, then the selection finds none, and the output's open() is never
    // reached.
    state->countsBeforeVanishing = 1;
    engine.use();
    EXPECT_EQ((std::vector<SoundEngine::SoundEngineResult>{SoundEngine::SER_OPEN_FAILED}), results);
    EXPECT_FALSE(engine.isOpen());
    EXPECT_EQ(0, state->opens);
    engine.release();
}

TEST_F(SoundEngineTest, ChosenDriverIsFoundByNameHighestIndexFirst)
{
    state->drivers = 3;
    init();
    int index = -1;
    EXPECT_TRUE(engine.driverIndex("Fake device 2", &index));
    EXPECT_EQ(2, index);
    EXPECT_FALSE(engine.driverIndex("missing", &index));
    engine.setDriver("Fake device 1");
    engine.use();
    EXPECT_EQ(1, engine.driverIndex());
    EXPECT_EQ("Fake device 1", engine.driverName());
    engine.release();
    engine.setDriver("missing");
    engine.use();
    // An unknown name falls back to the first driver instead of failing.
    EXPECT_EQ(0, engine.driverIndex());
    engine.release();
}

TEST_F(SoundEngineTest, RecordDriversAreListed)
{
    state->recordDrivers = 2;
    init();
    EXPECT_EQ(2, engine.recordDriverCount());
    int index = -1;
    EXPECT_TRUE(engine.recordDriverIndex("Fake input 1", &index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(0, engine.recordDriverIndex());
    // Unlike the output tests above, this needs no use(): the choice shows while the engine is
    // closed.
    engine.setRecordDriver("Fake input 1");
    EXPECT_EQ(1, engine.recordDriverIndex());
    EXPECT_EQ("Fake input 1", engine.recordDriverName());
}

TEST_F(SoundEngineTest, SecondInitKeepsTheSystemAndSetsTheId)
{
    init();
    SoundOutput::System* system = engine.instance();
    // An odd start value, so that the 0 proves the id is written on a repeated call too.
    int id = -7;
    EXPECT_EQ(SoundEngine::SER_OK, engine.initEngine(8000, 4, &id));
    EXPECT_EQ(0, id);
    EXPECT_EQ(system, engine.instance());
}

TEST_F(SoundEngineTest, FailedOutputSetUpClearsTheSystem)
{
    engine.setOutputFactory([](SoundOutput::OutputType) { return std::unique_ptr<SoundOutput::Output>(); });
    int id = -1;
    // Called directly because init() insists on success. With no system left, the engine still
    // answers: it counts 0 drivers and use() reports none.
    EXPECT_EQ(SoundEngine::SER_FAILED, engine.initEngine(48000, 128, &id));
    EXPECT_EQ(nullptr, engine.instance());
    EXPECT_EQ(0, engine.driverCount());
    engine.use();
    EXPECT_EQ((std::vector<SoundEngine::SoundEngineResult>{SoundEngine::SER_NO_DRIVERS}), results);
    engine.release();
}

// A null argument or environment means it is not given at all, which differs from the empty value
// in "sound=".
struct SoundSwitchCase
{
    const char* name;
    const char* argument;
    const char* environment;
    SoundOutput::OutputType expected;
};

// GoogleTest finds this by its name and uses it to print the parameter; otherwise it would dump
// the struct's raw bytes.
void PrintTo(const SoundSwitchCase& c, std::ostream* os)
{
    *os << (c.argument ? c.argument : "-") << " / " << (c.environment ? c.environment : "-");
}

class SoundSwitchTest : public SoundEngineTest, public ::testing::WithParamInterface<SoundSwitchCase>
{};

TEST_P(SoundSwitchTest, CommandLineThenEnvironmentChooseTheOutput)
{
    const SoundSwitchCase& c = GetParam();
    QStringList arguments{"pemtor"};
    if (c.argument)
        arguments << c.argument;
    // Replaces what SetUp() set, and has to come before init(), where the output type is chosen.
    // TearDown() clears both sources again.
    setCommandLineArguments(arguments);
    if (c.environment)
        setenv("YORVEL_SOUND", c.environment, 1);
    init();
    EXPECT_EQ(c.expected, chosenType);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundSwitchTest,
    ::testing::Values(
        SoundSwitchCase{"ArgumentNo", "sound=no", nullptr, SoundOutput::OutputType::no_sound},
        SoundSwitchCase{"ArgumentValueInAnyCase", "sound=NO", nullptr, SoundOutput::OutputType::no_sound},
        SoundSwitchCase{"ArgumentNoOverEnvironmentYes", "sound=No", "yes", SoundOutput::OutputType::no_sound},
        SoundSwitchCase{"ArgumentYesOverEnvironmentNo", "sound=yes", "no", SoundOutput::OutputType::default_device},
        SoundSwitchCase{"EmptyArgumentLeavesItToTheEnvironment", "sound=", "nO", SoundOutput::OutputType::no_sound},
        SoundSwitchCase{"EnvironmentNo", nullptr, "no", SoundOutput::OutputType::no_sound},
        SoundSwitchCase{"ArgumentNameIsCaseSensitive", "Sound=no", nullptr, SoundOutput::OutputType::default_device},
        SoundSwitchCase{"NeitherGivesTheDevice", nullptr, nullptr, SoundOutput::OutputType::default_device}),
    [](const ::testing::TestParamInfo<SoundSwitchCase>& info) { return std::string(info.param.name); });

TEST(SoundEngineDeathTest, InitWithoutIdIsFatal)
{
    fmodSoundEngine engine;
    // The statement runs in a child process, and "engineId" has to appear in what that process
    // writes to stderr before dying.
    EXPECT_DEATH(engine.initEngine(48000, 128, nullptr), "engineId");
}

} // namespace
