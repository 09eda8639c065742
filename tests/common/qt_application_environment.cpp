// Test programs that make widgets, pixmaps or Qt objects run with the object
// manager up (singletons, debug groups) and one QApplication on the offscreen
// platform, so no display is needed. Under ThreadSanitizer, the child
// processes Qt starts leave the sanitizer's view of the starting thread whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "esl/esl_tsan.h"

#if defined(ESL_THREAD_SANITIZER)
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#endif

#include "common/base_library_stop_hooks.h"
#include "esl/esl_object_manager.h"

#if defined(ESL_THREAD_SANITIZER)
// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): the child runs
// in the parent's memory until it execs. The sanitizer's clone wrapper takes
// every clone for a fork and runs its after-fork bookkeeping in the child as
// well as in the parent; with the memory shared, the starting thread's ignore
// counters end up at -1, and from then on the sanitizer neither sees that
// thread's locks (false races on everything it hands over) nor reports races
// found on it. Without CLONE_VM the child works on a copy, as the sanitizer
// itself turns vfork into fork; CLONE_VFORK still holds the parent until the
// child has exec'd. This definition comes before the C library's and the
// sanitizer's, and hands every call on to the sanitizer's wrapper.
extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...) noexcept
{
    using Clone_Function = int (*)(int (*)(void*), void*, int, void*, pid_t*, void*, pid_t*);
    static const auto next_clone = reinterpret_cast<Clone_Function>(::dlsym(RTLD_NEXT, "clone"));
    if (!next_clone)
    {
        errno = ENOSYS;
        return -1;
    }
    // The optional arguments, read as the C library's own clone reads them.
    va_list optional;
    va_start(optional, argument);
    pid_t* const parent_tid = va_arg(optional, pid_t*);
    void* const tls = va_arg(optional, void*);
    pid_t* const child_tid = va_arg(optional, pid_t*);
    va_end(optional);

    const int vfork_like = CLONE_VM | CLONE_VFORK;
    if ((flags & vfork_like) == vfork_like && !(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return next_clone(function, stack, flags, argument, parent_tid, tls, child_tid);
}
#endif

namespace {

class QtApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ESL_Object_Manager::init();
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    // Singletons that are QObjects go with the object manager, before the
    // application.
    void TearDown() override
    {
        run_base_library_stop_hooks();
        ESL_Object_Manager::term();
        application_.reset();
    }

private:
    int argc_ = 1;
    char name_[16] = "pemtor_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

const ::testing::Environment* const qt_application_environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
