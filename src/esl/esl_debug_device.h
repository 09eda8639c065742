// A log device: where the debug manager writes its lines. The manager takes
// the device's own lock around each line, so a device may be shared with code
// that writes to it directly.
#pragma once

#include <cstdarg>

class ESL_Debug_Device
{
public:
    ESL_Debug_Device() = default;
    virtual ~ESL_Debug_Device();
    ESL_Debug_Device(const ESL_Debug_Device&) = delete;
    ESL_Debug_Device& operator=(const ESL_Debug_Device&) = delete;

    // Taken before a line is written and released after it, so lines from
    // several threads never interleave.
    virtual void lock(int level) = 0;
    virtual void flush_and_unlock() = 0;
    // No printf format attribute: formats are the base library formatter's.
    virtual void vprintf(const char* format, va_list args) = 0;
    virtual bool is_enabled() = 0;
    virtual void set_enabled(bool enabled) = 0;
    // Called once when the object manager stops, before the exit queue runs.
    virtual void on_stop() = 0;
    virtual bool valid() const;
    // Releases what the device holds; true when that went well.
    virtual bool close();

    void printf(const char* format, ...);
};
