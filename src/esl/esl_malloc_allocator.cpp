#include "esl/esl_malloc_allocator.h"

#include <cstdlib>
#include <cstring>

#include "esl/esl_exception.h"
#include "esl/esl_os.h"
#include "esl/esl_string_manager.h"

namespace {

void* system_allocate(size_t size)
{
    // A zero-byte request may legally yield null, which is not a failure.
    return std::malloc(size ? size : 1);
}

} // namespace

void* ESL_Malloc_Allocator::allocate(size_t size)
{
    if (void* p = system_allocate(size))
        return p;

    // The pools hold memory that nobody uses right now; give it back and retry.
    // Outside the manager's start and stop there is nothing pooled.
    if (ESL_String_Manager::is_active())
    {
        ESL_String_Manager::purge();
        if (void* p = system_allocate(size))
            return p;
    }

    ESL_OS::warn("ESL_Malloc_Allocator, allocation of %zu bytes failed\n", size);
    ESL_OS::print_backtrace();
    throw ESL_Out_Of_Memory();
}

void* ESL_OS::alloc(size_t size)
{
    return ESL_Malloc_Allocator::allocate(size);
}

void ESL_OS::free(void* p)
{
    std::free(p);
}

char* ESL_OS::strdup(const char* s)
{
    if (!s)
        return nullptr;
    const size_t size = std::strlen(s) + 1;
    char* copy = static_cast<char*>(ESL_Malloc_Allocator::allocate(size));
    std::memcpy(copy, s, size);
    return copy;
}

void ESL_OS::replace_string(char** target, const char* s)
{
    // Copy before freeing: s may be the old copy itself.
    char* copy = strdup(s);
    ESL_OS::free(*target);
    *target = copy;
}
