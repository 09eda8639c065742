/*
 * Shares one peer among the tests of a suite, while each test runs pemtor as a child process with
 * folders of its own. SetUp() makes the home and work folders that the default options name, so it
 * comes before any startPemtor().
 */
#include "pemtor_program_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

Peer_Process* PemtorProgramFixture::peer_ = nullptr;

void PemtorProgramFixture::SetUpTestSuite()
{
    // A peer that fails to start is noticed only in SetUp(), which then fails each test.
    peer_ = new Peer_Process;
}

void PemtorProgramFixture::TearDownTestSuite()
{
    delete peer_;
    peer_ = nullptr;
}

void PemtorProgramFixture::SetUp()
{
    if (!folder_.why_not().empty())
        GTEST_SKIP() << folder_.why_not();
    ASSERT_TRUE(peer_->ready());
    // The peer serves the whole suite: a line an earlier test did not wait
    // for, such as its run's subscription, must not pass for this test's.
    peer_->output().skip_available();
    ASSERT_FALSE(folder_.path().empty());
    std::filesystem::create_directory(home());
    std::filesystem::create_directory(work());
}

std::unique_ptr<Child_Process> PemtorProgramFixture::startPemtor(const std::vector<std::string>& arguments)
{
    return startPemtor(arguments, defaultOptions());
}

std::unique_ptr<Child_Process> PemtorProgramFixture::startPemtor(const std::vector<std::string>& arguments,
                                                                 Child_Process::Options options)
{
    // Replaces any arguments already in the options.
    options.arguments = arguments;
    auto pemtor = std::make_unique<Child_Process>(PEMTOR_PROGRAM, options);
    // A failed start fails the test but still returns the object, so callers never get null.
    EXPECT_TRUE(pemtor->started());
    return pemtor;
}

Child_Process::Options PemtorProgramFixture::defaultOptions() const
{
    Child_Process::Options options;
    options.working_folder = work();
    // XDG_CONFIG_HOME is set beside HOME because, where set, it takes precedence over HOME's
    // .config.
    options.environment = {{"HOME", home()},
                           {"QT_QPA_PLATFORM", "offscreen"},
                           {"PEMTOR_MESSAGE_LOG", messageLog()},
                           {"XDG_RUNTIME_DIR", folder_.path()},
                           {"XDG_CONFIG_HOME", home() + "/.config"}};
    return options;
}

// A missing file gives no lines, just as an empty one does, so a log never written reads as no
// messages.
std::vector<std::string> fileLines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> instanceFolders(const std::string& temporary)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(temporary, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets results be compared.
    std::sort(names.begin(), names.end());
    return names;
}
