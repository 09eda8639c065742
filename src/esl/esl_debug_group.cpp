/*
 * Keeps a debug group's switches in atomics and hands its messages to the debug manager. A group
 * enrols itself when constructed and withdraws when destroyed, so the manager has to be running at
 * both moments. The printing calls all end in vprint or vdump; the checked forms test passes()
 * first.
 */
#include "esl/esl_debug_group.h"

#include "esl/esl_debug_manager.h"

ESL_Debug_Group_Base::ESL_Debug_Group_Base(const char* name, bool enabled, ESL_INT32 max_level, unsigned long flags)
    : name_(name), enabled_(enabled), max_level_(max_level), flags_(flags)
{
    // Comes after the fields are set, because the manager reads the name and may call set_settings
    // on this object before the call returns.
    ESL_Debug_Manager::register_group(this);
}

ESL_Debug_Group_Base::~ESL_Debug_Group_Base()
{
    ESL_Debug_Manager::unregister_group(this);
}

ESL_Debug_Group_Settings ESL_Debug_Group_Base::settings() const
{
    ESL_Debug_Group_Settings settings;
    // Three separate loads, not one snapshot: a set_settings running at the same time can yield a
    // mix of old and new values.
    settings.enabled = enabled_.load(std::memory_order_relaxed);
    settings.max_level = max_level_.load(std::memory_order_relaxed);
    settings.flags = flags_.load(std::memory_order_relaxed);
    return settings;
}

void ESL_Debug_Group_Base::set_settings(const ESL_Debug_Group_Settings& settings)
{
    enabled_.store(settings.enabled, std::memory_order_relaxed);
    max_level_.store(settings.max_level, std::memory_order_relaxed);
    flags_.store(settings.flags, std::memory_order_relaxed);
}

void ESL_Debug_Group_Base::print(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprint(level, format, args);
    va_end(args);
}

void ESL_Debug_Group_Base::vprint(int level, const char* format, va_list args)
{
    ESL_Debug_Manager::write_message(*this, level, format, args);
}

void ESL_Debug_Group_Base::checked_print(int level, const char* format, ...)
{
    // Tested before va_start, so the early return leaves no argument list open.
    if (!passes(level))
        return;
    va_list args;
    va_start(args, format);
    vprint(level, format, args);
    va_end(args);
}

void ESL_Debug_Group_Base::checked_vprint(int level, const char* format, va_list args)
{
    if (passes(level))
        vprint(level, format, args);
}

void ESL_Debug_Group_Base::dump(int level, const void* data, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vdump(level, data, size, format, args);
    va_end(args);
}

void ESL_Debug_Group_Base::vdump(int level, const void* data, size_t size, const char* format, va_list args)
{
    ESL_Debug_Manager::write_dump(*this, level, data, size, format, args);
}

void ESL_Debug_Group_Base::checked_dump(int level, const void* data, size_t size, const char* format, ...)
{
    if (!passes(level))
        return;
    va_list args;
    va_start(args, format);
    vdump(level, data, size, format, args);
    va_end(args);
}

void ESL_Debug_Group_Base::checked_vdump(int level, const void* data, size_t size, const char* format, va_list args)
{
    if (passes(level))
        vdump(level, data, size, format, args);
}
