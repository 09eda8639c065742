/*
 * Drives the debug manager from configuration text to written log lines. The tests write an ini
 * file into a fresh folder, have the manager reload it, print through groups, and then read the
 * log file, a captured stream or the trace of a recording device. The manager, the trace and the
 * counters are shared by the whole process, so set-up clears the trace, and tear-down takes the
 * device factory out and switches logging off before the folder goes. Groups register under their
 * names, and settings for a name may arrive before its group does.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/pipe_writer_rescue.h"
#include "common/temp_folder.h"
#include "esl/esl_debug_device.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_debug_manager.h"
#include "esl/esl_formatter.h"
#include "esl/esl_os.h"
#include "esl/esl_object_manager.h"
#include "esl/esl_string_list.h"

// Gives this source file its own group, the one ESL_DEBUG_PRINT and esl_debug_group() use below.
// Its configuration section has the same name.
ESL_DEBUG_GROUP(esl_debug_test)

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// What the devices made by recording_factory saw; they are owned and
// destroyed by the manager, so their traces live here.
struct Device_Trace
{
    // Taken by the factory and by vprintf() around their use of the trace, since messages may come
    // from several threads.
    std::mutex mutex;
    std::string text;
    std::vector<std::string> factory_names;
    // How many of the next devices the factory makes report valid() as false; it counts down with
    // each one.
    int invalid_devices_to_make = 0;
    int destroyed = 0;
    int closed = 0;
    int stopped = 0;
};

Device_Trace trace;

// Needed before a test even when the last one tore down properly: the reload in tear-down can
// still destroy a recording device, which raises the counters.
void reset_trace()
{
    std::lock_guard<std::mutex> guard(trace.mutex);
    trace.text.clear();
    trace.factory_names.clear();
    trace.invalid_devices_to_make = 0;
    trace.destroyed = trace.closed = trace.stopped = 0;
}

// Stands in for a log file and appends what is printed to the global trace, which outlives the
// device. The manager destroys devices when it replaces them, so tests look at the trace and never
// at a device.
class Recording_Device : public ESL_Debug_Device
{
public:
    explicit Recording_Device(bool valid) : valid_(valid) {}
    ~Recording_Device() override { ++trace.destroyed; }

    void lock(int) override { line_mutex_.lock(); }
    void flush_and_unlock() override { line_mutex_.unlock(); }
    void vprintf(const char* format, va_list args) override
    {
        char buffer[1024];
        esl_vsnprintf(buffer, sizeof buffer, format, args);
        std::lock_guard<std::mutex> guard(trace.mutex);
        trace.text += buffer;
    }
    bool is_enabled() override { return enabled_; }
    void set_enabled(bool enabled) override { enabled_ = enabled; }
    void on_stop() override { ++trace.stopped; }
    bool valid() const override { return valid_; }
    bool close() override
    {
        ++trace.closed;
        return true;
    }

private:
    // Held from lock() to flush_and_unlock(). It is separate from the trace's mutex because
    // vprintf() takes that one, and a std::mutex locked twice by one thread would hang.
    std::mutex line_mutex_;
    bool valid_;
    bool enabled_ = true;
};

// Like the viewer's factory: its own device for paths, none for the standard names.
ESL_Debug_Device* recording_factory(const char* log_device)
{
    std::lock_guard<std::mutex> guard(trace.mutex);
    // Noted before the name is judged, so the trace also shows requests that get no device.
    trace.factory_names.push_back(log_device);
    if (ESL_Debug_Manager::is_std_device_name(log_device))
        return nullptr;
    // With a count of 1, the first device is invalid and brings the count to 0, and the second is
    // valid.
    const bool valid = trace.invalid_devices_to_make == 0;
    if (!valid)
        --trace.invalid_devices_to_make;
    return new Recording_Device(valid);
}

std::string recorded_text()
{
    std::lock_guard<std::mutex> guard(trace.mutex);
    return trace.text;
}

// A %p extension that counts how often the formatter reached it.
std::atomic<int> formatted_count{0};

// Registered for "%pK". It puts a single '#' in place of the value, so a test can tell from the
// count whether a message was formatted, and from the text where the result went.
const char* count_formatting(const void*, char* work, size_t* length)
{
    ++formatted_count;
    work[0] = '#';
    *length = 1;
    return work;
}

// Raised each time with_side_effect() runs, to show whether a macro evaluated its arguments.
int side_effects = 0;

const char* with_side_effect()
{
    ++side_effects;
    return "evaluated";
}

ESL_Debug_Group_Settings make_settings(bool enabled, int max_level, unsigned long flags)
{
    ESL_Debug_Group_Settings settings;
    settings.enabled = enabled;
    settings.max_level = max_level;
    settings.flags = flags;
    return settings;
}

// Works for registered groups and for names known only from the configuration. A failed ASSERT
// leaves only this helper; the calling test goes on.
void expect_settings(const char* name, bool enabled, int max_level, unsigned long flags)
{
    ESL_Debug_Group_Settings settings;
    ASSERT_TRUE(ESL_Debug_Manager::find_group_settings(name, settings)) << name;
    EXPECT_EQ(settings.enabled, enabled) << name;
    EXPECT_EQ(settings.max_level, max_level) << name;
    EXPECT_EQ(settings.flags, flags) << name;
}

class ESL_Debug_Manager_Test : public ::testing::Test
{
protected:
    // The object manager may or may not run the debug manager; the tests
    // bring it up themselves only when it does not.
    static void SetUpTestSuite()
    {
        started_here_ = !ESL_Debug_Manager::is_running();
        if (started_here_)
            ESL_Debug_Manager::start();
        // The death test fixture inherits this set-up, so it runs once for each of the two suites,
        // while the extension is registered once in the process.
        static std::once_flag registered;
        std::call_once(registered, [] { esl_register_vformatter_extension('K', count_formatting); });
    }
    static void TearDownTestSuite()
    {
        if (started_here_)
            ESL_Debug_Manager::stop();
    }

    void SetUp() override
    {
        // mkdtemp replaces the X's inside pattern, so dir_ is copied from it only after the call.
        std::string pattern = temporary_root() + "/esl_debug_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        reset_trace();
    }

    // Leaves logging switched off for whatever runs next.
    void TearDown() override
    {
        // The order matters: without the factory, the reload cannot make another recording device,
        // and the reload writes its ini file into dir_, so the folder must still be there.
        ESL_Debug_Manager::set_device_factory(nullptr);
        reload("[Debug_Manager]\nenabled = 0\nlog_device = os_debug\n");
        std::filesystem::remove_all(dir_);
    }

    // A fresh manager without a device, as after the object manager's start.
    static void restart_debug_manager()
    {
        // Whoever started the manager has to restart it: this suite directly, or else the object
        // manager, which is taken down and brought up as a whole.
        if (started_here_)
        {
            ESL_Debug_Manager::stop();
            ESL_Debug_Manager::start();
        }
        else
        {
            ESL_Object_Manager::term();
            ESL_Object_Manager::init();
        }
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string log_path() const { return path("test.log"); }

    // A file that cannot be opened reads as empty text, so comparing with "" accepts a missing log
    // as well as an empty one.
    static std::string read(const std::string& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void write(const std::string& file, const std::string& text) const { std::ofstream(file) << text; }

    // Each call overwrites the same debug.ini; the test with several threads relies on that name
    // to reload the file itself.
    void reload(const std::string& config)
    {
        const std::string ini = path("debug.ini");
        write(ini, config);
        ESL_Debug_Manager::reload(ini.c_str());
    }

    // The extra lines come before any group's header, so they still belong to the manager's own
    // section.
    static std::string manager_section(const std::string& device, const std::string& extra = "")
    {
        return "[Debug_Manager]\nenabled = 1\nlog_device = " + device + "\n" + extra + "\n";
    }

    std::string file_config(const std::string& groups = "") const { return manager_section(log_path()) + groups; }

    std::string dir_;
    // True when this suite, not the object manager, started the debug manager; it decides who
    // stops and restarts it.
    static bool started_here_;
};

bool ESL_Debug_Manager_Test::started_here_ = false;

TEST_F(ESL_Debug_Manager_Test, SectionWithOnlyEnabledPrintsLevelZeroWithoutPrefix)
{
    reload(file_config("[only_enabled]\nenabled = 1\n"));
    // A section replaces the defaults as a whole: keys it leaves out count as 0, so the group
    // prints level 0 only, without a prefix.
    ESL_Debug_Group_Base group("only_enabled");
    group.checked_print(0, "zero\n");
    group.checked_print(1, "one\n");
    EXPECT_EQ(read(log_path()), "zero\n");
}

TEST_F(ESL_Debug_Manager_Test, GroupKeepsDefaultsUntilAReloadBringsItsSection)
{
    reload(file_config());
    ESL_Debug_Group_Base early("early");
    // The defaults of a group without a section: enabled, level 1, and flags 35 for thread id,
    // elapsed time and group name.
    expect_settings("early", true, 1, 35);

    reload(file_config("[early]\nenabled = 1\nmax_level = 4\nprint_level = 1\n[late]\nenabled = 1\nmax_level = 2\n"));
    expect_settings("early", true, 4, ESL_PRINT_LEVEL);
    // No group of this name exists yet; its settings wait in the manager and can already be looked
    // up.
    expect_settings("late", true, 2, 0);

    {
        ESL_Debug_Group_Base late("late");
        // The waiting settings go to the first group that registers under the name. A second one
        // of the same name starts from the defaults.
        ESL_Debug_Group_Base second_late("late");
        EXPECT_EQ(late.settings().max_level, 2);
        EXPECT_EQ(second_late.settings().max_level, 1);
        EXPECT_EQ(second_late.settings().flags, 35u);
    }

    reload(file_config("[other]\nenabled = 0\n"));
    // A reload changes only the groups it has sections for, so early keeps what the reload before
    // gave it.
    expect_settings("early", true, 4, ESL_PRINT_LEVEL);
}

TEST_F(ESL_Debug_Manager_Test, SectionWithoutKeysAndBooleansOfTheFile)
{
    // Only a trimmed "1" counts as true, so of the four print keys here just print_ms_time takes
    // effect. A section without keys is not stored at all.
    reload(file_config("[no_keys]\n[blanks]\nenabled =  1 \nmax_level = 3\nprint_gname = true\nprint_tid = 2\n"
                       "print_level = yes\nprint_ms_time =\t1\n"));
    ESL_Debug_Group_Settings settings;
    EXPECT_FALSE(ESL_Debug_Manager::find_group_settings("no_keys", settings));
    expect_settings("blanks", true, 3, ESL_PRINT_MS_TIME);
}

TEST_F(ESL_Debug_Manager_Test, MessageAboveMaxLevelFormatsNothing)
{
    reload(file_config());
    ESL_Debug_Group_Base group("counting");
    const int value = 0;

    formatted_count = 0;
    // The default maximum level is 1, so level 2 must be turned away before the formatter runs, in
    // a dump as well as in a print.
    group.checked_print(2, "%pK\n", &value);
    group.checked_dump(2, &value, sizeof value, "%pK\n", &value);
    EXPECT_EQ(formatted_count, 0);

    group.checked_print(1, "%pK\n", &value);
    EXPECT_EQ(formatted_count, 1);

    // Level 0 would pass a maximum of 5, so it is the disabled group alone that stops the message.
    group.set_settings(make_settings(false, 5, 35));
    group.checked_print(0, "%pK\n", &value);
    EXPECT_EQ(formatted_count, 1);
    EXPECT_THAT(read(log_path()), HasSubstr("[counting] #\n"));
}

TEST_F(ESL_Debug_Manager_Test, SuppressedMacroEvaluatesNoArgument)
{
    reload(file_config("[esl_debug_test]\nenabled = 1\nmax_level = 1\n"));
    side_effects = 0;
    // The level is checked before the arguments are evaluated, so callers may pass costly
    // expressions to messages that are switched off.
    ESL_DEBUG_PRINT(2, "%s\n", with_side_effect());
    EXPECT_EQ(side_effects, 0);
    ESL_DEBUG_PRINT(1, "%s\n", with_side_effect());
    EXPECT_EQ(side_effects, 1);
    EXPECT_EQ(read(log_path()), "evaluated\n");
    // Takes the file's group out of the manager again. Left registered, it would carry this
    // section's settings into the next test, which expects the defaults.
    ESL_Singleton<__ESL_esl_debug_test_debug_group>::close();
}

TEST_F(ESL_Debug_Manager_Test, SourceFileGroupIsOneSharedObjectWithTheDefaults)
{
    reload(file_config());
    ESL_Debug_Group_Base& group = esl_debug_group();
    EXPECT_EQ(&group, &esl_debug_group());
    EXPECT_STREQ(group.name(), "esl_debug_test");
    expect_settings("esl_debug_test", true, 1, 35);
    ESL_Singleton<__ESL_esl_debug_test_debug_group>::close();
    ESL_Debug_Group_Settings settings;
    // Closing the singleton unregisters the group, and its settings go with it.
    EXPECT_FALSE(ESL_Debug_Manager::find_group_settings("esl_debug_test", settings));
}

struct Std_Device_Case
{
    const char* name;
    bool on_stdout;
};

TEST_F(ESL_Debug_Manager_Test, StandardDeviceNamesWriteToTheirStreams)
{
    // os_debug is expected on standard error, like stderr.
    const Std_Device_Case cases[] = {{"stdout", true}, {"stderr", false}, {"os_debug", false}};
    ESL_Debug_Group_Base group("std_device", true, 1, 0);
    for (const Std_Device_Case& c : cases)
    {
        const std::string line = std::string("to ") + c.name + "\n";
        c.on_stdout ? ::testing::internal::CaptureStdout() : ::testing::internal::CaptureStderr();
        reload(manager_section(c.name));
        group.print(1, "%s", line.c_str());
        const std::string captured =
            c.on_stdout ? ::testing::internal::GetCapturedStdout() : ::testing::internal::GetCapturedStderr();
        // Looks for the line inside the captured text because the reload itself also reports to
        // standard error.
        EXPECT_THAT(captured, HasSubstr(line)) << c.name;
    }
    // Replacing the standard device must not have closed the stream.
    ::testing::internal::CaptureStdout();
    reload(file_config());
    std::printf("still open\n");
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "still open\n");
}

TEST_F(ESL_Debug_Manager_Test, LogFileIsPrivateAndAppendKeepsOldLines)
{
    ESL_Debug_Group_Base group("append", true, 1, 0);
    // The file exists before the first reload, so the append setting has an old line to keep and
    // the later reload has lines to drop.
    write(log_path(), "old\n");
    reload(manager_section(log_path(), "log_append = 1"));
    group.print(1, "new\n");
    EXPECT_EQ(read(log_path()), "old\nnew\n");

    reload(manager_section(log_path(), "log_append = 0"));
    group.print(1, "fresh\n");
    EXPECT_EQ(read(log_path()), "fresh\n");

    // A new name, because test.log was made by write() and has the permissions of an ordinary new
    // file; only a file the manager creates shows its own choice of 0600.
    const std::string private_log = path("private.log");
    reload(manager_section(private_log));
    struct stat info;
    ASSERT_EQ(::stat(private_log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ESL_Debug_Manager_Test, DeviceSwitchedOffByTheConfigurationWritesNothing)
{
    // Here the enabled key is missing, and below it is "true", which is not "1". Either way the
    // device stays off, although the group itself is enabled by default.
    reload("[Debug_Manager]\nlog_device = " + log_path() + "\n");
    ESL_Debug_Group_Base group("off");
    group.print(0, "hidden\n");
    reload("[Debug_Manager]\nenabled = true\nlog_device = " + log_path() + "\n");
    group.print(0, "hidden\n");
    EXPECT_EQ(read(log_path()), "");
}

TEST_F(ESL_Debug_Manager_Test, PrefixFollowsTheGroupFlags)
{
    reload(file_config("[ms]\nenabled = 1\nmax_level = 2\nprint_tid = 1\nprint_ms_time = 1\nprint_gname = 1\n"
                       "[local]\nenabled = 1\nmax_level = 2\nprint_time = 1\nprint_level = 1\n"));
    ESL_Debug_Group_Base ms("ms");
    ESL_Debug_Group_Base local("local");
    ms.checked_print(2, "text\n");
    local.checked_print(2, "text\n");

    const std::string text = read(log_path());
    std::smatch match;
    // At least three hex digits, since small thread ids are padded to that width.
    const std::regex ms_line(R"(^\{0x([0-9a-f]{3,})\} \[(\d+)\.\d{3}\] \[ms\] text\n)");
    ASSERT_TRUE(std::regex_search(text, match, ms_line)) << text;
    // The id in the prefix is the kernel's id of the thread that printed.
    EXPECT_EQ(std::stoul(match[1].str(), nullptr, 16), static_cast<unsigned long>(::gettid()));
    const std::regex local_line(
        R"(\n\[(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] 2 text\n$)");
    EXPECT_TRUE(std::regex_search(text, local_line)) << text;
}

TEST_F(ESL_Debug_Manager_Test, GlobalTimeCountsFromTheEpoch)
{
    reload(manager_section(log_path(), "global_time = 1") +
           "[global]\nenabled = 1\nmax_level = 1\nprint_ms_time = 1\n");
    ESL_Debug_Group_Base group("global");
    // The log's clock: time() reads a coarser one, which can still be in the
    // second before.
    const long before = long(ESL_OS::now_ms() / 1000);
    group.print(1, "x\n");
    const long after = long(ESL_OS::now_ms() / 1000);

    std::smatch match;
    const std::string text = read(log_path());
    ASSERT_TRUE(std::regex_match(text, match, std::regex(R"(\[(\d+)\.\d{3}\] x\n)"))) << text;
    const long seconds = std::stol(match[1].str());
    // The printed second must lie between the readings taken just before and after the message;
    // equal values are normal, as all three usually fall in the same second.
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST_F(ESL_Debug_Manager_Test, DumpOfSeventeenBytesWritesTwoLines)
{
    reload(file_config());
    ESL_Debug_Group_Base group("dump", true, 1, 0);
    unsigned char data[17];
    for (int i = 0; i < 17; ++i)
        data[i] = static_cast<unsigned char>('a' + i);
    // 17 bytes are one full line of 16 and a second line with the last byte at offset 0x10. The
    // formatted text comes first, as a heading.
    group.dump(1, data, sizeof data, "%d bytes\n", 17);
    EXPECT_EQ(read(log_path()), "17 bytes\n"
                                "   0000: 61 62 63 64 65 66 67 68-69 6A 6B 6C 6D 6E 6F 70   abcdefghijklmnop\n"
                                "   0010: 71 " +
                                    std::string(47, ' ') + "q\n");
}

TEST_F(ESL_Debug_Manager_Test, FactoryMakesDevicesForPathsOnly)
{
    ESL_Debug_Manager::set_device_factory(recording_factory);
    ESL_Debug_Group_Base group("factory", true, 1, 0);

    reload(file_config());
    group.print(1, "to the factory device\n");
    EXPECT_EQ(recorded_text(), "to the factory device\n");
    // The factory's device takes the place of the file, so the path is never opened.
    EXPECT_FALSE(std::filesystem::exists(log_path()));

    ESL_Debug_Manager::on_stop();
    // The manager passes its on_stop() on to the current device.
    EXPECT_EQ(trace.stopped, 1);

    ::testing::internal::CaptureStdout();
    reload(manager_section("stdout"));
    group.print(1, "to stdout\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to stdout\n");
    EXPECT_EQ(trace.destroyed, 1);
    // The factory is asked for standard names too; its null answer makes the manager open the
    // stream itself.
    EXPECT_EQ(trace.factory_names, (std::vector<std::string>{log_path(), "stdout"}));
}

TEST_F(ESL_Debug_Manager_Test, InvalidDeviceIsMadeOnceMoreThenSwitchedOff)
{
    ESL_Debug_Manager::set_device_factory(recording_factory);
    ESL_Debug_Group_Base group("retry", true, 1, 0);

    // The first device is invalid, so the manager closes it and asks the factory once more; hence
    // one close and two recorded names.
    trace.invalid_devices_to_make = 1;
    reload(file_config());
    group.print(1, "after one retry\n");
    EXPECT_EQ(recorded_text(), "after one retry\n");
    EXPECT_EQ(trace.closed, 1);
    EXPECT_EQ(trace.factory_names.size(), 2u);

    reset_trace();
    // Now the second attempt fails as well. Logging goes off, and the two prints do not lead to
    // further attempts: the factory was called twice in all.
    trace.invalid_devices_to_make = 2;
    reload(file_config());
    group.print(1, "lost\n");
    group.print(1, "lost\n");
    EXPECT_EQ(recorded_text(), "");
    EXPECT_EQ(trace.factory_names.size(), 2u);

    // A later reload starts over and gets a valid device, since the count of invalid ones is used
    // up.
    reload(file_config());
    group.print(1, "back\n");
    EXPECT_EQ(recorded_text(), "back\n");
}

TEST_F(ESL_Debug_Manager_Test, UnopenableLogPathSwitchesLoggingOff)
{
    ESL_Debug_Group_Base group("bad_path", true, 1, 0);
    // The parent folders do not exist, so the log cannot be created. The message is dropped and
    // not kept for the log that the next reload opens.
    reload(manager_section(path("no/such/dir.log")));
    group.print(1, "nowhere\n");
    reload(file_config());
    group.print(1, "somewhere\n");
    EXPECT_EQ(read(log_path()), "somewhere\n");
}

TEST_F(ESL_Debug_Manager_Test, MissingUnreadableOrEmptyConfigurationFallsBackToStandardError)
{
    ESL_Debug_Group_Base group("fallback", true, 1, 0);
    const std::string missing = path("missing.ini");
    ::testing::internal::CaptureStderr();
    // Without a configuration, logging is not off: messages go to standard error, after a line
    // that tells what was wrong.
    ESL_Debug_Manager::reload(missing.c_str());
    group.print(1, "on stderr\n");
    std::string captured = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(captured, HasSubstr("ESL_Debug_Manager, '" + missing + "' is not found\n"));
    EXPECT_THAT(captured, HasSubstr("ESL_File_Debug_Device created for standard device\n"));
    EXPECT_THAT(captured, HasSubstr("on stderr\n"));

    // A named pipe in its place is told and left out, not waited for.
    const std::string pipe = path("pipe.ini");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(ends_without_a_pipe_writer({pipe}, [&] { ESL_Debug_Manager::reload(pipe.c_str()); }));
    captured = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(captured,
                HasSubstr("ESL_Debug_Manager, '" + pipe + "' is not read: Not a regular file: a named pipe (FIFO)\n"));

    const std::string empty = path("empty.ini");
    // A file of blank lines counts as empty.
    write(empty, "\n\n");
    ::testing::internal::CaptureStderr();
    ESL_Debug_Manager::reload(empty.c_str());
    captured = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(captured, HasSubstr("ESL_Debug_Manager, '" + empty + "' is empty\n"));

    ::testing::internal::CaptureStderr();
    reload(file_config("[a]\nenabled = 1\n[b]\nenabled = 1\n[c]\n"));
    captured = ::testing::internal::GetCapturedStderr();
    // Neither the manager's own section nor [c], which has no keys, is counted; that leaves [a]
    // and [b].
    EXPECT_THAT(captured, HasSubstr("ESL_Debug_Manager, '" + path("debug.ini") + "', 2 section(s) read\n"));
    EXPECT_THAT(captured, HasSubstr("ESL_File_Debug_Device created for '" + log_path() + "'\n"));
}

TEST_F(ESL_Debug_Manager_Test, SettingsCanBeReadChangedAndListed)
{
    reload(file_config("[pending]\nenabled = 1\nmax_level = 2\n"));
    ESL_Debug_Group_Base group("registered");

    // The last argument says whether a name the manager does not know is to be stored. With false,
    // "absent" is refused; with true, "created" is kept for a group to come.
    EXPECT_TRUE(ESL_Debug_Manager::set_group_settings("registered", make_settings(false, 3, 1), false));
    EXPECT_FALSE(group.passes(0));
    EXPECT_EQ(group.settings().flags, 1u);
    EXPECT_TRUE(ESL_Debug_Manager::set_group_settings("pending", make_settings(true, 5, 2), false));
    expect_settings("pending", true, 5, 2);
    EXPECT_FALSE(ESL_Debug_Manager::set_group_settings("absent", make_settings(true, 1, 0), false));
    EXPECT_TRUE(ESL_Debug_Manager::set_group_settings("created", make_settings(true, 6, 64), true));

    ESL_String_List names;
    // An entry from before the call must be gone afterwards: the names replace the list's
    // contents.
    names.push("stale");
    ESL_Debug_Manager::get_group_names(names);
    std::vector<std::string> listed;
    for (size_t i = 0; i < names.size(); ++i)
        listed.push_back(names[i].c_str());
    // Groups registered elsewhere in the program may follow the pending names.
    ASSERT_GE(listed.size(), 3u);
    // Names still waiting for their group come first, in the order they arrived, before the
    // registered groups.
    EXPECT_EQ(listed[0], "pending");
    EXPECT_EQ(listed[1], "created");
    EXPECT_THAT(listed, Contains("registered"));
    EXPECT_THAT(listed, Not(Contains("stale")));

    ESL_Debug_Group_Base created("created");
    // The new group takes over the settings stored for its name instead of the defaults.
    expect_settings("created", true, 6, 64);
}

TEST_F(ESL_Debug_Manager_Test, WriteConfigDescribesDeviceAndGroups)
{
    reload(manager_section(log_path(), "global_time = 1\nlog_append = 1") + "[pending]\nenabled = 1\nmax_level = 2\n");
    // No section names this group, so it keeps the settings given to its constructor.
    ESL_Debug_Group_Base group("registered", false, 3, 0x7f);
    const std::string out = path("config.out");
    FILE* stream = std::fopen(out.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    ESL_Debug_Manager::write_config(stream);
    std::fclose(stream);
    const std::string text = read(out);
    // The text ends in an open bracket because any registered group may come next; other parts of
    // the program can have groups of their own.
    EXPECT_THAT(text, StartsWith("[Debug_Manager]\nenabled = 1\nlog_device = " + log_path() +
                                 "\nglobal_time = 1\n\nlog_append = 1\n\n"
                                 "[pending]\nenabled = 1\nmax_level = 2\nprint_tid = 0\nprint_tname = 0\n"
                                 "print_gname = 0\nprint_ms_time = 0\nprint_time = 0\nprint_level = 0\n\n["));
    EXPECT_THAT(text, HasSubstr("\n\n[registered]\nenabled = 0\nmax_level = 3\nprint_tid = 1\nprint_tname = 1\n"
                                "print_gname = 1\nprint_ms_time = 1\nprint_time = 1\nprint_level = 1\n\n"));
}

TEST_F(ESL_Debug_Manager_Test, NothingIsWrittenBeforeTheFirstReload)
{
    // Leaves a manager that has read no configuration and so has no device.
    restart_debug_manager();
    {
        ESL_Debug_Group_Base group("early_bird");
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        // A new group is enabled and lets level 0 through, so only the missing device can keep
        // this message from being written.
        group.checked_print(0, "dropped\n");
        EXPECT_THAT(::testing::internal::GetCapturedStdout(), Not(HasSubstr("dropped")));
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), Not(HasSubstr("dropped")));

        const std::string out = path("config.out");
        FILE* stream = std::fopen(out.c_str(), "w");
        ASSERT_NE(stream, nullptr);
        ESL_Debug_Manager::write_config(stream);
        std::fclose(stream);
        EXPECT_THAT(read(out), HasSubstr("[Debug_Manager]\nenabled = 0\nlog_device = \nglobal_time = 0\n\n"
                                         "log_append = 0\n\n[early_bird]\nenabled = 1\nmax_level = 1\n"));
    }
}

TEST_F(ESL_Debug_Manager_Test, ConcurrentMessagesAreWholeLines)
{
    const std::string config =
        manager_section(log_path(), "log_append = 1") + "[busy]\nenabled = 1\nmax_level = 1\nprint_gname = 1\n";
    reload(config);
    ESL_Debug_Group_Base group("busy");
    const int writers = 4;
    const int messages = 300;
    const std::string padding(100, 'x');

    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t)
        threads.emplace_back([&group, &padding, t] {
            for (int i = 0; i < messages; ++i)
                group.checked_print(1, "thread %d message %d %s\n", t, i, padding.c_str());
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i)
        {
            // Switches between level 1 with the group name only (32) and level 2 with thread id
            // and elapsed time added (35). Level 1 passes in both cases, so no message may be left
            // out, whichever settings it meets.
            ESL_Debug_Manager::set_group_settings("busy", make_settings(true, 1 + i % 2, i % 2 ? 35 : 32), false);
            // Reloads at 0, 5, 10 and 15, each bringing back the settings of the [busy] section.
            if (i % 5 == 0)
                ESL_Debug_Manager::reload(path("debug.ini").c_str());
        }
    });
    for (std::thread& thread : threads)
        thread.join();

    std::istringstream lines(read(log_path()));
    // Thread id and time appear together or not at all, so a message that mixed old and new flags
    // would not match.
    const std::regex whole_line(R"((\{0x[0-9a-f]{3,}\} \[\d+\.\d{3}\] )?\[busy\] thread \d message \d+ x{100})");
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        ASSERT_TRUE(std::regex_match(line, whole_line)) << line;
    // 4 threads with 300 messages each give 1200 lines: none lost, none split.
    EXPECT_EQ(count, writers * messages);
}

// Its statements run in children that die before any tear-down, each after
// its own set-up: a set-up that made a folder would leave it behind.
class ESL_Debug_Manager_Death_Test : public ESL_Debug_Manager_Test
{
protected:
    void SetUp() override {}
    void TearDown() override {}
};

TEST_F(ESL_Debug_Manager_Death_Test, GroupWithoutRunningManagerIsFatal)
{
    // In this style the child runs the test program anew for this one test instead of going on
    // from a fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ESL_Debug_Manager::stop();
            ESL_Debug_Group_Base group("orphan");
        },
        "instance_");
    // The stop above happened only in the child, so the manager still runs here, and starting it a
    // second time is fatal.
    EXPECT_DEATH(ESL_Debug_Manager::start(), "!instance_");
}

} // namespace
