// The process-wide debug manager: decides whether a group's message is
// written, puts the configured prefix in front of it and writes it to the one
// log device. Device and group settings come from an ini configuration file.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "esl/esl_debug_group_settings.h"
#include "esl/esl_pointer_vector.h"
#include "esl/esl_string.h"
#include "esl/esl_sync.h"

class ESL_Debug_Device;
class ESL_Debug_Group_Base;
class ESL_String_List;

// Supplies the application's own device for a log_device value; null leaves
// the choice to the manager (the standard names must give null).
typedef ESL_Debug_Device* (*ESL_Debug_Device_Factory)(const char* log_device);

class ESL_Debug_Manager
{
public:
    // Group settings read from the configuration and not yet taken by a group.
    struct Ini_Settings
    {
        ESL_String name;
        ESL_Debug_Group_Settings settings;
        bool loaded = false;
    };

    // Run by the object manager only. The manager has no device until the
    // first reload: messages written before it are dropped.
    static void start();
    static void stop();
    static bool is_running();
    // Passes the object manager's stop on to the device, before the exit queue runs.
    static void on_stop();

    // May be called before start; stays installed across reloads.
    static void set_device_factory(ESL_Debug_Device_Factory factory);
    // "os_debug", "stdout" and "stderr": the devices the manager makes itself.
    static bool is_std_device_name(const char* name);

    // Replaces device and pending settings from the file and applies the
    // settings to the registered groups; the rest wait for later groups.
    static void reload(const char* path);
    // Reads the file (".ini" in the current directory when null) into the
    // pending settings, through ESL_Settings_File: one it refuses is warned
    // of and left out, as a missing one is. Its "Debug_Manager" section counts
    // only while there is no device.
    static void load_ini(const char* path);

    // Registered groups first, then pending settings; true when found.
    static bool find_group_settings(const char* name, ESL_Debug_Group_Settings& settings);
    // Overwrites a registered group's or a pending record's settings, or with
    // create adds a pending record; true when something was set.
    static bool set_group_settings(const char* name, const ESL_Debug_Group_Settings& settings, bool create);
    // Pending names, then registered ones.
    static void get_group_names(ESL_String_List& names);
    static void write_config(FILE* stream);

    // For ESL_Debug_Group_Base.
    static void register_group(ESL_Debug_Group_Base* group);
    static void unregister_group(ESL_Debug_Group_Base* group);
    static void write_message(const ESL_Debug_Group_Base& group, int level, const char* format, va_list args);
    static void write_dump(const ESL_Debug_Group_Base& group, int level, const void* data, size_t size,
                           const char* format, va_list args);

private:
    ESL_Debug_Manager();
    ~ESL_Debug_Manager();

    static ESL_Debug_Manager& instance();

    void read_config(const std::string& text, const char* path);
    void read_manager_section(const ESL_String_List& entries);
    void add_group_section(const char* name, const ESL_String_List& entries);
    void make_device(const char* log_device);
    bool check_device();
    bool ready_to_write();
    void write_prefix(const ESL_Debug_Group_Base& group, int level);
    void write_hex_lines(const unsigned char* data, size_t size);
    void take_pending_settings(ESL_Debug_Group_Base* group);
    Ini_Settings* find_pending(const char* name) const;
    ESL_Debug_Group_Base* find_group(const char* name) const;
    void clear_pending();

    ESL_Thread_Mutex mutex_;
    ESL_Debug_Device* device_;
    ESL_String device_name_;
    bool log_append_;
    bool global_time_;
    ESL_INT64 start_ms_;
    ESL_Pointer_Vector<Ini_Settings> settings_;
    ESL_Pointer_Vector<ESL_Debug_Group_Base, ESL_Null_Destroy> groups_;

    static std::atomic<ESL_Debug_Manager*> instance_;
};
