// A named debug group: the handle through which a source file logs. The
// debug manager applies the configured settings to it and writes its lines.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>

#include "esl/esl_debug_group_settings.h"
#include "esl/esl_singleton.h"

class ESL_Debug_Group_Base
{
public:
    // The name is not copied: it must outlive the group (a literal). The
    // group registers with the debug manager, which must be running and may
    // replace the settings with configured ones.
    explicit ESL_Debug_Group_Base(const char* name, bool enabled = true, ESL_INT32 max_level = 1,
                                  unsigned long flags = ESL_PRINT_TID | ESL_PRINT_MS_TIME | ESL_PRINT_GNAME);
    virtual ~ESL_Debug_Group_Base();
    ESL_Debug_Group_Base(const ESL_Debug_Group_Base&) = delete;
    ESL_Debug_Group_Base& operator=(const ESL_Debug_Group_Base&) = delete;

    const char* name() const { return name_; }

    // The caller's test before building any argument. Read without a lock: a
    // reload racing with it may let one message through with old settings.
    bool passes(int level) const
    {
        return enabled_.load(std::memory_order_relaxed) && level <= max_level_.load(std::memory_order_relaxed);
    }

    ESL_Debug_Group_Settings settings() const;
    void set_settings(const ESL_Debug_Group_Settings& settings);

    // Write one message (callers end formats with "\n"); these do not test
    // passes(), the callers have done so.
    void print(int level, const char* format, ...);
    void vprint(int level, const char* format, va_list args);
    // The same, returning at once when the message does not pass.
    void checked_print(int level, const char* format, ...);
    void checked_vprint(int level, const char* format, va_list args);

    // The message, then a hexadecimal dump of size bytes of data.
    void dump(int level, const void* data, size_t size, const char* format, ...);
    void vdump(int level, const void* data, size_t size, const char* format, va_list args);
    void checked_dump(int level, const void* data, size_t size, const char* format, ...);
    void checked_vdump(int level, const void* data, size_t size, const char* format, va_list args);

private:
    const char* name_;
    std::atomic<bool> enabled_;
    std::atomic<ESL_INT32> max_level_;
    std::atomic<unsigned long> flags_;
};

// Declares the calling source file's debug group, created enabled with
// maximum level 1 and print flags 35 on first use and closed by the object
// manager's exit queue. Files that name the same group share one object.
// Use once per source file, outside any namespace.
#define ESL_DEBUG_GROUP(group_name)                                                                                    \
    class __ESL_##group_name##_debug_group : public ESL_Debug_Group_Base                                               \
    {                                                                                                                  \
    public:                                                                                                            \
        __ESL_##group_name##_debug_group() : ESL_Debug_Group_Base(#group_name) {}                                      \
    };                                                                                                                 \
    namespace {                                                                                                        \
    inline ESL_Debug_Group_Base& esl_debug_group()                                                                     \
    {                                                                                                                  \
        return *ESL_Singleton<__ESL_##group_name##_debug_group>::instance();                                           \
    }                                                                                                                  \
    }

// Log through the file's group; the arguments are evaluated only when the
// message passes.
#define ESL_DEBUG_PRINT(level, ...)                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        ESL_Debug_Group_Base& esl_group_ = esl_debug_group();                                                          \
        if (esl_group_.passes(level))                                                                                  \
            esl_group_.print(level, __VA_ARGS__);                                                                      \
    } while (0)

#define ESL_DEBUG_DUMP(level, data, size, ...)                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        ESL_Debug_Group_Base& esl_group_ = esl_debug_group();                                                          \
        if (esl_group_.passes(level))                                                                                  \
            esl_group_.dump(level, data, size, __VA_ARGS__);                                                           \
    } while (0)
