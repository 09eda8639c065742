// Every test program links this. It keeps what the program makes in TMPDIR
// in a folder of its own, made before main and removed however the program
// ends, killed too: its Temp_Folders, its servers' folders, Qt's temporary
// files, GoogleTest's (TEST_TMPDIR names the folder as well, and the files
// of its captures of stdout and stderr go in the program's folder in /tmp:
// mkstemp below) and whatever the programs it starts make there (they
// inherit TMPDIR). A guard (common/exit_guard.h) removes the folder once
// nothing the program started runs any more, the servers' own guards having
// stopped them, and kills what still does after a bound: the program marks
// all it starts (Exit_Guard::new_mark), and the guard looks at nothing else.
//
// PEMTOR_TEST_FOLDER names the folder, for what the program starts: a
// program that finds TMPDIR to be that folder makes none of its own (a death
// test's child runs in its parent's), and a caller that watches what a
// program leaves in TMPDIR sets it the same way. PEMTOR_TEST_SHORT_FOLDER
// names the program's folder directly in /tmp, for the paths that TMPDIR
// leaves no room for (common/temp_folder.h).
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/exit_guard.h"

namespace {

// Short: the folder lengthens every socket path a test makes below TMPDIR.
const char* const prefix = "pt-";
// Others may pass through, not look in: a test whose socket another user
// must reach (a Root_Condition) still runs; the folders inside keep 0700.
constexpr mode_t folder_mode = 0711;
// $1 the guard library, $2 the program's mark, then the folders. Folders
// that the program's ordinary end removed cost no look at the processes,
// unless a fork of the program still held the guard's channel at its end
// (EXIT_GUARD_CHANNEL): that fork is waited for, and killed after the bound.
const char* const remove_folders = "l=$1; m=$2; shift 2; w=${EXIT_GUARD_CHANNEL:+1}; "
                                   "for f; do [ ! -e \"$f\" ] || w=1; done; "
                                   "[ -z \"$w\" ] || { . \"$l\"; remove_when_free \"$m\" '' \"$@\"; }";

// Absolute: the programs it starts in other working folders find the same
// folder.
std::string absolute_path(const std::string& path)
{
    std::error_code ignored;
    std::string normal = std::filesystem::absolute(path, ignored).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

class Program_Folder
{
public:
    Program_Folder()
    {
        const char* const temporary = std::getenv("TMPDIR");
        const std::string root = absolute_path(temporary && *temporary ? temporary : "/tmp");
        const char* const own = std::getenv("PEMTOR_TEST_FOLDER");
        if (own && *own && root == absolute_path(own))
        {
            // The folder's GoogleTest files too, unless its caller put them
            // somewhere in it already.
            const char* const test_temporary = std::getenv("TEST_TMPDIR");
            const std::string inner = test_temporary && *test_temporary ? absolute_path(test_temporary) : "";
            if (inner != root && inner.rfind(root + "/", 0) != 0)
                ::setenv("TEST_TMPDIR", root.c_str(), 1);
            return;
        }
        // The guard starts before the mark is set, so that its own forks do
        // not carry it; all the program starts later do.
        const std::string mark = Exit_Guard::new_mark();
        guard_.start(remove_folders, {PEMTOR_SOURCE_DIR "/scripts/lib/exit_guard.bash", mark});
        if (!mark.empty())
            ::setenv(mark.c_str(), std::to_string(::getpid()).c_str(), 1);
        const std::string folder = guard_.make_folder(root, prefix, folder_mode);
        if (folder.empty())
        {
            std::fprintf(stderr, "test program: no folder of its own could be made in %s\n", root.c_str());
            return;
        }
        made_.push_back(folder);
        const bool in_tmp = folder.rfind("/tmp/", 0) == 0 && folder.find('/', 5) == std::string::npos;
        const std::string short_folder = in_tmp ? folder : guard_.make_folder("/tmp", prefix, folder_mode);
        if (!in_tmp && !short_folder.empty())
            made_.push_back(short_folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
        // GoogleTest's TempDir() takes it before TMPDIR.
        ::setenv("TEST_TMPDIR", folder.c_str(), 1);
        ::setenv("PEMTOR_TEST_FOLDER", folder.c_str(), 1);
        if (short_folder.empty())
            ::unsetenv("PEMTOR_TEST_SHORT_FOLDER");
        else
            ::setenv("PEMTOR_TEST_SHORT_FOLDER", short_folder.c_str(), 1);
    }

    // The ordinary end: the tests have ended their servers, and the program
    // removes what is left itself, sparing its guard the wait on the
    // processes and itself the wait on the guard. Not in a forked child (a
    // death test's), whose parent goes on.
    ~Program_Folder()
    {
        if (::getpid() != owner_)
            return;
        bool removed = true;
        for (const std::string& folder : made_)
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            removed = removed && !std::filesystem::exists(folder, ignored);
        }
        if (removed)
            guard_.let_go();
    }

private:
    const pid_t owner_ = ::getpid();
    std::vector<std::string> made_;
    Exit_Guard guard_;
};

// First of the program's static objects, so the last to end: the guard
// removes the folders once everything else has.
__attribute__((init_priority(101))) Program_Folder program_folder;

} // namespace

// GoogleTest's CaptureStdout() and CaptureStderr() write to a file they make
// as /tmp/gtest_captured_stream.XXXXXX, whatever TMPDIR or TEST_TMPDIR say,
// and remove it once the capture is read: a program killed meanwhile would
// leave it in /tmp. Their mkstemp comes here and makes the file in the
// program's folder in /tmp, which the guard removes, under a name exactly as
// long as the template's, since GoogleTest goes on naming the file by the
// template's buffer. Every other template goes to mkstemp as it came.
extern "C" int mkstemp(char* name_template)
{
    static const auto next = reinterpret_cast<int (*)(char*)>(::dlsym(RTLD_NEXT, "mkstemp"));
    if (!next)
    {
        errno = ENOSYS;
        return -1;
    }
    static const char captured_stream[] = "/tmp/gtest_captured_stream.XXXXXX";
    const char* const folder = std::getenv("PEMTOR_TEST_SHORT_FOLDER");
    if (std::strcmp(name_template, captured_stream) != 0 || !folder || *folder != '/')
        return next(name_template);
    const std::string in_folder = std::string(folder) + "/";
    const std::string random = ".XXXXXX";
    const size_t length = sizeof captured_stream - 1;
    // No room in a folder of an unusual length: in /tmp, as ever.
    if (in_folder.size() + 1 + random.size() > length)
        return next(name_template);
    std::string stem = "gtest_captured_stream";
    stem.resize(length - in_folder.size() - random.size(), '_');
    const std::string path = in_folder + stem + random;
    std::memcpy(name_template, path.c_str(), length);
    return next(name_template);
}
