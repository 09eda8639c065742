/*
 * Builds the text in front of a log line from the values in Parts, appending thread, time, level
 * and group in that order, each only when its flag asks for it. Every step takes the length used
 * so far and returns the new one, so the steps have to run one after another on the same buffer.
 */
#include "esl/esl_debug_line_prefix.h"

#include <unistd.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group_settings.h"
#include "esl/esl_formatter.h"

namespace {

const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A cut part fills the buffer (esl_snprintf returns the size), so every
// later part finds no room and the prefix stays cut.
size_t room(size_t used)
{
    return ESL_Debug_Line_Prefix::BUFFER_SIZE - used;
}

} // namespace

size_t ESL_Debug_Line_Prefix::build(char* buffer, const Parts& parts)
{
    buffer[0] = '\0';
    size_t used = append_thread_part(buffer, 0, parts);
    used = append_time_part(buffer, used, parts);
    if (parts.flags & ESL_PRINT_LEVEL)
        used += esl_snprintf(buffer + used, room(used), "%d ", parts.level);
    if (parts.flags & ESL_PRINT_GNAME)
        used += esl_snprintf(buffer + used, room(used), "[%s] ", parts.group_name);
    // After a cut, used has reached 99, while the text itself is 98 characters and a terminator.
    return used < BUFFER_SIZE ? used : BUFFER_SIZE - 1;
}

ESL_UINT32 ESL_Debug_Line_Prefix::current_thread_id()
{
    return static_cast<ESL_UINT32>(::gettid());
}

size_t ESL_Debug_Line_Prefix::append_thread_part(char* buffer, size_t used, const Parts& parts)
{
    const bool name = parts.flags & ESL_PRINT_TNAME;
    const bool id = parts.flags & ESL_PRINT_TID;
    // Printed with at least three hexadecimal digits: 10 becomes 0x00a and 4660 becomes 0x1234.
    const unsigned thread_id = parts.thread_id;
    if (name && id)
        return used + esl_snprintf(buffer + used, room(used), "{%s, 0x%03x} ", parts.thread_name, thread_id);
    if (name)
        return used + esl_snprintf(buffer + used, room(used), "{%s} ", parts.thread_name);
    if (id)
        return used + esl_snprintf(buffer + used, room(used), "{0x%03x} ", thread_id);
    return used;
}

size_t ESL_Debug_Line_Prefix::append_time_part(char* buffer, size_t used, const Parts& parts)
{
    // The millisecond form wins when both time flags are set. 12345 ms is shown as [12.345].
    if (parts.flags & ESL_PRINT_MS_TIME)
    {
        // 64-bit seconds: with global time they count from the epoch.
        const unsigned long long seconds = parts.elapsed_ms / 1000;
        const unsigned milliseconds = unsigned(parts.elapsed_ms % 1000);
        return used + esl_snprintf(buffer + used, room(used), "[%llu.%03u] ", seconds, milliseconds);
    }
    if (parts.flags & ESL_PRINT_TIME)
        return append_local_time(buffer, used, parts.wall_time);
    return used;
}

size_t ESL_Debug_Line_Prefix::append_local_time(char* buffer, size_t used, const timespec& wall_time)
{
    tm local = {};
    ::localtime_r(&wall_time.tv_sec, &local);
    // The month indexes month_names below, so it has to lie in 0 to 11.
    ESL_ASSERT(local.tm_mon >= 0 && local.tm_mon < 12);
    // Truncated, not rounded: 987654321 ns gives 987, and the result never reaches 1000.
    const int milliseconds = int(wall_time.tv_nsec / 1000000);
    return used + esl_snprintf(buffer + used, room(used), "[%s %02d %02d:%02d:%02d.%03d] ", month_names[local.tm_mon],
                               local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
}
