// The base library's path to the system allocator: when the system runs out of
// memory it returns the string manager's pooled blocks, tries once more, and
// only then throws ESL_Out_Of_Memory.
#pragma once

#include <cstddef>

class ESL_Malloc_Allocator
{
public:
    // Never returns null. Free the result with ESL_OS::free.
    static void* allocate(size_t size);
};
