// The one reader of settings files: what it reads, what it refuses and why,
// and that nothing at the path is the only absence.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/pipe_writer_rescue.h"
#include "common/process_memory.h"
#include "common/temp_folder.h"
#include "esl/esl_exception.h"
#include "esl/esl_ini_file.h"
#include "esl/esl_settings_file.h"

namespace {

constexpr const char* too_large = "Larger than 1 MiB, the most a settings file may hold";

void make_sized(const std::string& path, off_t size)
{
    std::ofstream(path).put('x');
    ASSERT_EQ(::truncate(path.c_str(), size), 0) << std::strerror(errno);
}

struct Read_Case
{
    const char* name;
    // Makes what stands at path; folder is the test's own.
    void (*make)(const std::string& folder, const std::string& path);
    // Empty: read. Else the problem; %s is the folder.
    const char* problem;
    size_t size = 0; // when read
    bool absent = false;
    bool needs_permissions = false;
};

std::string exception_text(const ESL_Settings_File& file, const char* what)
{
    try
    {
        file.require(what);
    }
    catch (const ESL_Exception& e)
    {
        return e.message();
    }
    return "no exception";
}

// A pipe or a device gets no wait, a huge file no more than the bound, and a
// link to nothing is no absence.
TEST(ESL_Settings_File, ReadsAPlainFileWithinTheBoundAndRefusesAnythingElse)
{
    const Read_Case cases[] = {
        {"nothing there", [](const std::string&, const std::string&) {}, "No such file or directory", 0, true},
        {"regular", [](const std::string&, const std::string& p) { std::ofstream(p) << "[Net]\nA=1\n"; }, "", 10},
        {"empty", [](const std::string&, const std::string& p) { std::ofstream{p}; }, "", 0},
        {"exactly 1 MiB", [](const std::string&, const std::string& p) { make_sized(p, 1 << 20); }, "", 1 << 20},
        {"one byte more", [](const std::string&, const std::string& p) { make_sized(p, (1 << 20) + 1); }, too_large},
        {"1 GiB, sparse", [](const std::string&, const std::string& p) { make_sized(p, off_t{1} << 30); }, too_large},
        {"folder", [](const std::string&, const std::string& p) { ::mkdir(p.c_str(), 0700); }, "Is a directory"},
        {"named pipe", [](const std::string&, const std::string& p) { ::mkfifo(p.c_str(), 0600); },
         "Not a regular file: a named pipe (FIFO)"},
        {"link to a device without end",
         [](const std::string&, const std::string& p) { ::symlink("/dev/zero", p.c_str()); },
         "Not a regular file: a character device"},
        {"link to nothing",
         [](const std::string& f, const std::string& p) { ::symlink((f + "/gone").c_str(), p.c_str()); },
         "A symbolic link to '%s/gone', which does not exist"},
        {"link to itself", [](const std::string&, const std::string& p) { ::symlink(p.c_str(), p.c_str()); },
         "Too many levels of symbolic links"},
        {"link to a plain file",
         [](const std::string& f, const std::string& p) {
             std::ofstream(f + "/real") << "A=1\n";
             ::symlink((f + "/real").c_str(), p.c_str());
         },
         "", 4},
        {"not readable",
         [](const std::string&, const std::string& p) {
             std::ofstream(p) << "A=1\n";
             ::chmod(p.c_str(), 0);
         },
         "Permission denied", 0, false, true},
    };
    for (const Read_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.needs_permissions && ::geteuid() == 0)
            continue; // the superuser reads any file whatever its mode
        Temp_Folder folder("pemtor-settings-");
        const std::string path = folder.path() + "/file";
        c.make(folder.path(), path);
        std::string problem = c.problem;
        if (const size_t at = problem.find("%s"); at != std::string::npos)
            problem.replace(at, 2, folder.path());

        std::optional<ESL_Settings_File> file;
        std::string error;
        EXPECT_TRUE(ends_without_a_pipe_writer({path}, [&] {
            file.emplace(path.c_str());
            error = exception_text(*file, "the settings file");
        })) << "waited on the pipe";

        EXPECT_EQ(file->absent(), c.absent);
        if (problem.empty())
        {
            EXPECT_TRUE(file->read()) << file->problem();
            EXPECT_EQ(file->text().size(), c.size);
            EXPECT_EQ(error, "no exception");
        }
        else
        {
            EXPECT_FALSE(file->read());
            EXPECT_EQ(file->text(), "");
            EXPECT_EQ(file->problem(), problem);
            EXPECT_EQ(error, "Cannot read the settings file '" + path + "': " + problem);
        }
    }
}

// The ini loader that settings come from tells absence from a fault; the
// quiet loader takes a fault for an empty file, but never waits on it.
TEST(ESL_Settings_File, IniFilesLoadThroughTheReader)
{
    Temp_Folder folder("pemtor-settings-");
    const std::string ini_path = folder.path() + "/config.ini";
    ESL_INI_File ini;
    EXPECT_FALSE(ini.load_settings(ini_path.c_str(), "the settings file", ESL_INI_File::LEADING_KEYS_NEVER));
    EXPECT_EQ(ini.section_count(), 0u);

    std::ofstream(ini_path) << "[Net]\nQJNTimeQuantum=7\n";
    EXPECT_TRUE(ini.load_settings(ini_path.c_str(), "the settings file", ESL_INI_File::LEADING_KEYS_NEVER));
    ASSERT_NE(ini.find_section("Net"), nullptr);
    EXPECT_STREQ(ini.find_section("Net")->entries().get_value("QJNTimeQuantum").c_str(), "7");

    ASSERT_EQ(::unlink(ini_path.c_str()), 0);
    ASSERT_EQ(::mkfifo(ini_path.c_str(), 0600), 0);
    std::string error;
    EXPECT_TRUE(ends_without_a_pipe_writer({ini_path}, [&] {
        try
        {
            ini.load_settings(ini_path.c_str(), "the settings file", ESL_INI_File::LEADING_KEYS_NEVER);
        }
        catch (const ESL_Exception& e)
        {
            error = e.message();
        }
    }));
    EXPECT_EQ(error, "Cannot read the settings file '" + ini_path + "': Not a regular file: a named pipe (FIFO)");
    EXPECT_EQ(ini.section_count(), 0u);

    EXPECT_TRUE(
        ends_without_a_pipe_writer({ini_path}, [&] { ini.load(ini_path.c_str(), ESL_INI_File::LEADING_KEYS_NEVER); }));
    EXPECT_EQ(ini.section_count(), 0u);
}

// This program is linked with --wrap=lstat: the reader's look after an open
// that found nothing comes here first, so that a test can change what stands
// at the path between the two looks, as another process would, on purpose.
std::atomic<bool> between_armed{false};
std::string between_path;
std::function<void()> before_look;
std::function<void()> after_look;

} // namespace

extern "C" int __real_lstat(const char* path, struct stat* info);
extern "C" int __wrap_lstat(const char* path, struct stat* info)
{
    if (!between_armed.load() || between_path != path)
        return __real_lstat(path, info);
    before_look();
    const int looked = __real_lstat(path, info);
    const int reason = errno;
    after_look();
    errno = reason;
    return looked;
}

namespace {

// What another process puts at the path each time the reader looks again
// after its open found nothing.
class Between_Looks
{
public:
    Between_Looks(const std::string& path, std::function<void()> before, std::function<void()> after)
    {
        between_path = path;
        before_look = [this, before] {
            ++count_;
            before();
        };
        after_look = after ? after : [] {};
        between_armed = true;
    }
    ~Between_Looks()
    {
        between_armed = false;
        before_look = nullptr;
        after_look = nullptr;
    }
    Between_Looks(const Between_Looks&) = delete;
    Between_Looks& operator=(const Between_Looks&) = delete;

    int count() const { return count_; }

private:
    int count_ = 0;
};

// A file renamed into place between the open and the look after it (as
// another connection stores its first pin) is read as it now stands; only a
// path that is still empty, or a link to nothing, keeps its answer. A file
// that keeps coming and going is looked for a bounded number of times.
TEST(ESL_Settings_File, AFileThatAppearsBetweenTheLooksIsReadAsItNowStands)
{
    Temp_Folder folder("pemtor-settings-");
    const std::string path = folder.path() + "/file";
    const std::string spare = folder.path() + "/spare";
    const auto rename_into_place = [&] {
        std::ofstream(spare) << "A=1\n";
        ASSERT_EQ(::rename(spare.c_str(), path.c_str()), 0) << std::strerror(errno);
    };
    const struct
    {
        const char* name;
        std::function<void()> before_look;
        std::function<void()> after_look;
        const char* problem; // empty: read; %s is the folder
        int looks;
    } cases[] = {
        {"file renamed into place", rename_into_place, nullptr, "", 1},
        {"link to a file made",
         [&] {
             std::ofstream(spare) << "A=1\n";
             ASSERT_EQ(::symlink(spare.c_str(), path.c_str()), 0);
         },
         nullptr, "", 1},
        {"link to nothing made", [&] { ASSERT_EQ(::symlink((folder.path() + "/gone").c_str(), path.c_str()), 0); },
         nullptr, "A symbolic link to '%s/gone', which does not exist", 1},
        {"file that comes and goes", rename_into_place, [&] { ::unlink(path.c_str()); }, "No such file or directory",
         ESL_Settings_File::max_looks},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        ::unlink(spare.c_str());
        std::string problem = c.problem;
        if (const size_t at = problem.find("%s"); at != std::string::npos)
            problem.replace(at, 2, folder.path());
        Between_Looks between(path, c.before_look, c.after_look);
        const ESL_Settings_File file(path.c_str());
        EXPECT_FALSE(file.absent());
        EXPECT_EQ(file.read(), problem.empty());
        EXPECT_EQ(file.problem(), problem);
        EXPECT_EQ(file.text(), problem.empty() ? "A=1\n" : "");
        EXPECT_EQ(between.count(), c.looks);
    }
}

} // namespace

namespace {

// Whether the process's memory holds unit twice in a row anywhere, freed
// memory and the sanitizers' quarantine included. Only a copy of a text of
// unit repeated holds that: the test holds unit once.
bool memory_holds_twice(const std::string& unit)
{
    const size_t overlap = 2 * unit.size();
    return any_memory_chunk(writable_memory(), overlap, [&](uintptr_t, const char* bytes, size_t size) {
        const char* const last = bytes + size;
        for (const char* hit = bytes;; ++hit)
        {
            hit = std::search(hit, last, unit.begin(), unit.end());
            if (last - hit < static_cast<ptrdiff_t>(overlap))
                return false;
            if (std::equal(unit.begin(), unit.end(), hit + unit.size()))
                return true;
        }
    });
}

} // namespace

// A file that grows while it is read (here one under /proc, whose size says
// 0) makes the text move as it grows: no copy it leaves behind holds what was
// read, since the file may hold a secret. The text is another process's
// environment, made of one random unit over and over.
TEST(ESL_Settings_File, ATextThatGrowsLeavesNoCopyOfWhatWasRead)
{
    std::random_device random;
    std::string unit = "secret-";
    for (int i = 0; i < 4; ++i)
        unit += std::to_string(random());
    unit += ';';
    constexpr int variables = 8;
    constexpr int units_each = 160;
    std::vector<std::vector<char>> environment(variables);
    std::vector<char*> envp;
    for (int i = 0; i < variables; ++i)
    {
        std::vector<char>& variable = environment[i];
        variable.resize(3 + units_each * unit.size() + 1);
        variable[0] = 'S';
        variable[1] = static_cast<char>('0' + i);
        variable[2] = '=';
        for (int u = 0; u < units_each; ++u)
            std::memcpy(variable.data() + 3 + u * unit.size(), unit.data(), unit.size());
        variable.back() = '\0';
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // posix_spawn returns once the new program replaces the child's memory,
    // before the kernel has noted where its environment lies: the child says
    // when it runs, then stops itself (a sleep it started would outlive it).
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
    char shell_name[] = "sh";
    char command_flag[] = "-c";
    char command[] = "echo running; kill -STOP $$";
    char* argv[] = {shell_name, command_flag, command, nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    for (std::vector<char>& variable : environment)
        ::explicit_bzero(variable.data(), variable.size());
    struct Child_End
    {
        pid_t pid;
        int ready;
        ~Child_End()
        {
            ::close(ready);
            if (pid <= 0)
                return;
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
                ;
        }
    } child_end{spawned == 0 ? child : -1, ready[0]};
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);
    std::string said;
    char byte = 0;
    for (ssize_t got; said.find('\n') == std::string::npos && (got = ::read(ready[0], &byte, 1)) != 0;)
        if (got == 1)
            said += byte;
        else
            ASSERT_EQ(errno, EINTR) << std::strerror(errno);
    ASSERT_EQ(said, "running\n");
    ASSERT_FALSE(memory_holds_twice(unit)) << "the test's own copy was not wiped";

    ESL_Settings_File file(("/proc/" + std::to_string(child) + "/environ").c_str());
    ASSERT_TRUE(file.read()) << file.problem();
    ASSERT_EQ(file.text().size(), variables * (3 + units_each * unit.size() + 1));
    ASSERT_EQ(file.text().compare(3 + unit.size(), unit.size(), unit), 0);
    file.wipe();

    EXPECT_FALSE(memory_holds_twice(unit));
}
