// A test that fails on an exception GoogleTest does not know says which one:
// its type and, for the base library's exceptions, its message.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/owned_child.h"
#include "esl/esl_exception.h"

// The test program runs itself again as a child, with a filter that picks the one throwing test
// and an environment variable that chooses what it throws. The child's output and wait status come
// back to the parent, which looks there for the text expected of each case. In an ordinary run the
// variable is unset, so the throwing test skips itself.
extern char** environ;

namespace {

// Set in the helper's program alone: what its test throws.
const char* const throw_variable = "PEMTOR_EXCEPTION_NAMES_THROW";

TEST(ExceptionNamesTest, HelperThrows)
{
    const char* const what = std::getenv(throw_variable);
    if (!what)
        GTEST_SKIP() << "the helper of ExceptionNamesTest.AFailureNamesTheExceptionAndItsMessage";
    const std::string kind = what;
    if (kind == "rpc")
        throw XRPC_Communication_Error("BlockRecv");
    if (kind == "base")
        throw ESL_Exception("disk %s", "full");
    throw 42;
}

// The helper's whole output and its exit status.
std::pair<std::string, int> runHelper(const std::string& what)
{
    // Goes ahead of the inherited entries, so that getenv finds it before one of the same name.
    std::vector<std::string> environment{std::string(throw_variable) + "=" + what};
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    // Points into the strings above, so it is filled only once that vector has stopped growing.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=ExceptionNamesTest.HelperThrows";
    char* argv[] = {program, filter, nullptr};

    int output[2];
    // The copies dup2 makes lack O_CLOEXEC: they outlive execve, the originals do not.
    if (::pipe2(output, O_CLOEXEC) != 0)
        return {"no pipe", -1};
    Owned_Child helper(::fork());
    if (helper.pid() == 0)
    {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    std::string said;
    char buffer[4096];
    // Read to the end before the wait: a child with more output than the pipe holds would
    // otherwise block for ever.
    for (;;)
    {
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got > 0)
            said.append(buffer, size_t(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(output[0]);
    int status = -1;
    helper.wait(status);
    return {said, status};
}

TEST(ExceptionNamesTest, AFailureNamesTheExceptionAndItsMessage)
{
    const struct
    {
        const char* what;
        const char* named;
    } cases[] = {
        {"rpc", "The exception: XRPC_Communication_Error: \"communication_error\" in BlockRecv\n"},
        {"base", "The exception: ESL_Exception: \"disk full\"\n"},
        {"other", "The exception: int\n"},
    };
    for (const auto& c : cases)
    {
        const auto [said, status] = runHelper(c.what);
        // A failed test exits with 1, a skipped one with 0, a failed execve with 127.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << ": " << status << "\n" << said;
        EXPECT_NE(std::string::npos, said.find("Unknown C++ exception thrown in the test body.")) << said;
        EXPECT_NE(std::string::npos, said.find(c.named)) << c.what << ":\n" << said;
    }
}

} // namespace
