// The size-class block pool beneath ESL_String: descriptors and text blocks of
// up to 312 bytes are recycled through free lists, larger ones go to the system.
#pragma once

#include <cstddef>

#include "esl/esl_types.h"

class ESL_String_Manager
{
public:
    // What a hook is told about a block.
    enum Hook_Operation
    {
        BLOCK_FROM_POOL = 0,
        BLOCK_TO_POOL = 1,
        BLOCK_FROM_SYSTEM = 2,
        BLOCK_TO_SYSTEM = 3,
    };
    // Observes every block movement; pool movements are reported with the
    // manager's mutex held, so a hook must not take locks of its own.
    typedef void (*Hook)(int operation, void* block, size_t size);

    // Called by the object manager after the sync objects exist.
    static void start();
    // Writes the statistics, gives every pooled block back and becomes inactive.
    static void stop();
    static bool is_active();

    // size must be a non-zero multiple of 8.
    static void* alloc_block(size_t size);
    // size exactly as given to alloc_block; a damaged block ends the process.
    static void free_block(void* block, size_t size);
    // Gives every pooled free block back to the system.
    static void purge();
    // Installs hook (null removes it) and returns the previous one.
    static Hook set_hook(Hook hook);
};
