// A log device over a stdio stream: a log file it opens itself, or a standard
// stream it only borrows. Application devices derive from it.
#pragma once

#include <atomic>
#include <cstdio>

#include "esl/esl_debug_device.h"
#include "esl/esl_sync.h"

class ESL_File_Debug_Device : public ESL_Debug_Device
{
public:
    // Borrows an open stream such as stdout or stderr; closing the device
    // leaves the stream open.
    explicit ESL_File_Debug_Device(FILE* stream);
    // Opens the file for appending or from empty; a new file is readable by
    // its owner only (logs can hold user data). A file that another device,
    // of this program or another, has open is appended to, never emptied.
    // While another program holds the file alone, the open waits for it, ten
    // seconds at most; after that it writes without its lock and warns.
    // A failed open leaves the device not valid.
    ESL_File_Debug_Device(const char* path, bool append);
    ~ESL_File_Debug_Device() override;

    void lock(int level) override;
    void flush_and_unlock() override;
    void vprintf(const char* format, va_list args) override;
    bool is_enabled() override;
    void set_enabled(bool enabled) override;
    void on_stop() override;
    bool valid() const override;
    bool close() override;

protected:
    FILE* stream() const { return stream_; }

private:
    static FILE* open_log_file(const char* path, bool append);

    ESL_Thread_Mutex mutex_;
    FILE* stream_;
    bool owns_stream_;
    std::atomic<bool> enabled_;
};
