/*
 * Runs the debug log: it holds the output device, the registered groups, and settings that no
 * group has claimed yet. start creates the single instance, reload reads the configuration and
 * opens the device, and stop takes everything down; between them, calls that use this state lock
 * the manager's mutex. A group receives its configured settings when it registers or at a reload,
 * whichever finds a pending record with its name. Messages and dumps both pass through write_dump,
 * which checks the device, locks it for the line, and writes prefix, text and hexadecimal lines.
 */
#include "esl/esl_debug_manager.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "esl/esl_assert.h"
#include "esl/esl_debug_config_values.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_debug_hex_dump.h"
#include "esl/esl_debug_line_prefix.h"
#include "esl/esl_file_debug_device.h"
#include "esl/esl_formatter.h"
#include "esl/esl_ini_parser.h"
#include "esl/esl_os.h"
#include "esl/esl_os_debug_device.h"
#include "esl/esl_settings_file.h"
#include "esl/esl_string_list.h"

std::atomic<ESL_Debug_Manager*> ESL_Debug_Manager::instance_{nullptr};

namespace {

// Outside the manager so that it can be installed before the manager starts.
std::atomic<ESL_Debug_Device_Factory> device_factory{nullptr};

const size_t section_names_size = 10240;
const size_t section_body_size = 512;
const char manager_section[] = "Debug_Manager";

// Releases the device's line lock even when writing throws.
class Device_Line_Guard
{
public:
    Device_Line_Guard(ESL_Debug_Device* device, int level) : device_(device) { device_->lock(level); }
    ~Device_Line_Guard() { device_->flush_and_unlock(); }
    Device_Line_Guard(const Device_Line_Guard&) = delete;
    Device_Line_Guard& operator=(const Device_Line_Guard&) = delete;

private:
    ESL_Debug_Device* device_;
};

} // namespace

// start_ms_ is the zero point of the times shown in log lines unless global_time is set.
ESL_Debug_Manager::ESL_Debug_Manager()
    : device_(nullptr), log_append_(false), global_time_(false), start_ms_(ESL_OS::now_ms()), settings_(true),
      groups_(false)
{}

ESL_Debug_Manager::~ESL_Debug_Manager()
{
    delete device_;
}

void ESL_Debug_Manager::start()
{
    ESL_ASSERT(!instance_);
    instance_.store(new ESL_Debug_Manager, std::memory_order_release);
}

// Takes no lock, so no other thread may be using the manager by now. Groups should be gone too:
// one destroyed later would call unregister_group, whose instance() asserts.
void ESL_Debug_Manager::stop()
{
    ESL_ASSERT(instance_);
    ESL_Debug_Manager* manager = instance_.load(std::memory_order_acquire);
    manager->groups_.compact();
    if (!manager->groups_.empty())
        ESL_OS::warn("ESL_Debug_Manager, groups_ is not empty, %u\n", unsigned(manager->groups_.size()));
    // Cleared before anything is deleted, so is_running() already answers false during the
    // teardown.
    instance_.store(nullptr, std::memory_order_release);
    delete manager->device_;
    // The destructor deletes device_ as well, so the pointer must not stay set.
    manager->device_ = nullptr;
    ESL_OS::warn("ESL_Debug_Manager has been shut down\n");
    delete manager;
}

bool ESL_Debug_Manager::is_running()
{
    return instance_.load(std::memory_order_acquire) != nullptr;
}

ESL_Debug_Manager& ESL_Debug_Manager::instance()
{
    ESL_ASSERT(instance_);
    return *instance_.load(std::memory_order_acquire);
}

void ESL_Debug_Manager::on_stop()
{
    ESL_Debug_Manager& manager = instance();
    std::lock_guard<ESL_Thread_Mutex> guard(manager.mutex_);
    // Before the first reload there is no device to tell.
    if (manager.device_)
        manager.device_->on_stop();
}

void ESL_Debug_Manager::set_device_factory(ESL_Debug_Device_Factory factory)
{
    // Affects only devices made from now on; the current one stays until it is replaced.
    device_factory.store(factory, std::memory_order_release);
}

bool ESL_Debug_Manager::is_std_device_name(const char* name)
{
    return name &&
           (std::strcmp(name, "os_debug") == 0 || std::strcmp(name, "stdout") == 0 || std::strcmp(name, "stderr") == 0);
}

void ESL_Debug_Manager::reload(const char* path)
{
    ESL_Debug_Manager& manager = instance();
    std::lock_guard<ESL_Thread_Mutex> guard(manager.mutex_);
    // Unclaimed settings from an earlier load are dropped. A registered group that the new file
    // does not mention keeps the settings it has.
    manager.clear_pending();
    delete manager.device_;
    // Must be null before loading, since read_config skips the manager section while a device
    // exists.
    manager.device_ = nullptr;
    // load_ini locks the same mutex again, so ESL_Thread_Mutex has to let its owner lock it twice.
    load_ini(path);
    // Groups that already exist claim their records now; what remains waits for groups that
    // register later.
    for (size_t i = 0; i < manager.groups_.size(); ++i)
        manager.take_pending_settings(manager.groups_[i]);
}

void ESL_Debug_Manager::load_ini(const char* path)
{
    ESL_Debug_Manager& manager = instance();
    std::lock_guard<ESL_Thread_Mutex> guard(manager.mutex_);
    // Declared at function level because path may point into it until the end.
    const ESL_String default_path = ESL_String::formatted("%s.ini", ESL_OS::get_app_path());
    if (!path)
        path = default_path.c_str();

    const ESL_Settings_File file(path);
    if (file.read())
        manager.read_config(file.text(), path);
    else if (file.absent())
        ESL_OS::warn("ESL_Debug_Manager, '%s' is not found\n", path);
    else
        ESL_OS::warn("ESL_Debug_Manager, '%s' is not read: %s\n", path, file.problem().c_str());
    // Reached without a device when the file was absent, unreadable, empty, or had no manager
    // section.
    if (!manager.device_)
        manager.make_device("os_debug");
}

void ESL_Debug_Manager::read_config(const std::string& text, const char* path)
{
    std::vector<char> names(section_names_size);
    if (esl_ini_read_section_names(text.data(), text.size(), names.data(), names.size()) == 0)
    {
        ESL_OS::warn("ESL_Debug_Manager, '%s' is empty\n", path);
        return;
    }
    ESL_String_List section_names;
    section_names.from_multi_string(names.data(), names.size());

    char body[section_body_size];
    ESL_String_List entries;
    for (size_t i = 0; i < section_names.size(); ++i)
    {
        const char* name = section_names[i].c_str();
        const bool is_manager_section = std::strcmp(name, manager_section) == 0;
        // Loading without reload's clean-up therefore adds group settings but leaves the current
        // device and its options alone.
        if (is_manager_section && device_)
            continue;
        // The list is reused from one section to the next, so a section without a body has to
        // clear it, or it would inherit the previous entries.
        if (esl_ini_read_section(text.data(), text.size(), name, body, sizeof body) == 0)
            entries.clear();
        else
            entries.from_multi_string(body, sizeof body);
        if (is_manager_section)
            read_manager_section(entries);
        else
            add_group_section(name, entries);
    }
    // Counts the pending records, so the manager section and group sections without entries are
    // not included.
    ESL_OS::warn("ESL_Debug_Manager, '%s', %d section(s) read\n", path, int(settings_.size()));
}

void ESL_Debug_Manager::read_manager_section(const ESL_String_List& entries)
{
    global_time_ = ESL_Debug_Config_Values::is_true(entries, "global_time");
    // Set before make_device, which passes it on when it opens a log file.
    log_append_ = ESL_Debug_Config_Values::is_true(entries, "log_append");
    make_device(entries.get_value("log_device").c_str());
    ESL_ASSERT(device_);
    // A manager section that lacks enabled = 1 switches the device off.
    device_->set_enabled(ESL_Debug_Config_Values::is_true(entries, "enabled"));
}

// A section without entries leaves the group as it is.
void ESL_Debug_Manager::add_group_section(const char* name, const ESL_String_List& entries)
{
    if (entries.empty())
        return;
    Ini_Settings* record = new Ini_Settings;
    record->name = name;
    record->settings = ESL_Debug_Config_Values::group_settings(entries);
    record->loaded = true;
    settings_.push_back(record);
}

// Overwrites device_ without deleting it, so callers make sure that it is null or already deleted.
void ESL_Debug_Manager::make_device(const char* log_device)
{
    ESL_Debug_Device* device = nullptr;
    // An installed factory is asked first; by returning null it leaves the name to the built-in
    // devices, where anything but the three standard names is taken as a file name.
    if (ESL_Debug_Device_Factory factory = device_factory.load(std::memory_order_acquire))
        device = factory(log_device);
    if (!device)
    {
        if (std::strcmp(log_device, "os_debug") == 0)
            device = new ESL_OS_Debug_Device;
        else if (std::strcmp(log_device, "stdout") == 0)
            device = new ESL_File_Debug_Device(stdout);
        else if (std::strcmp(log_device, "stderr") == 0)
            device = new ESL_File_Debug_Device(stderr);
        else
            device = new ESL_File_Debug_Device(log_device, log_append_);
    }
    device_ = device;
    // Remembered so that check_device can make the same device again.
    device_name_ = log_device;
}

// A device that is no longer valid gets one chance to be made again.
bool ESL_Debug_Manager::check_device()
{
    if (device_->valid())
        return true;
    device_->close();
    delete device_;
    device_ = nullptr;
    // A copy, because make_device assigns to device_name_ from the pointer it receives, which must
    // not point into that same string.
    const ESL_String name = device_name_;
    make_device(name.c_str());
    return device_->valid();
}

// Before the first reload there is no device and the message is dropped: the
// groups are not configured yet, and standard error is kept for the base
// library's own messages.
bool ESL_Debug_Manager::ready_to_write()
{
    if (!device_ || !device_->is_enabled())
        return false;
    if (check_device())
        return true;
    // Remaking has failed, so the device is switched off. Later messages then stop at the
    // is_enabled test above instead of trying to reopen it each time.
    device_->set_enabled(false);
    return false;
}

void ESL_Debug_Manager::write_message(const ESL_Debug_Group_Base& group, int level, const char* format, va_list args)
{
    // A message is a dump of no bytes.
    write_dump(group, level, nullptr, 0, format, args);
}

void ESL_Debug_Manager::write_dump(const ESL_Debug_Group_Base& group, int level, const void* data, size_t size,
                                   const char* format, va_list args)
{
    ESL_Debug_Manager& manager = instance();
    std::lock_guard<ESL_Thread_Mutex> guard(manager.mutex_);
    if (!manager.ready_to_write())
        return;
    // Created after ready_to_write, which may replace the device. It is destroyed before the mutex
    // guard, so the device's line lock is released while the manager still protects the device.
    Device_Line_Guard line(manager.device_, level);
    manager.write_prefix(group, level);
    manager.device_->vprintf(format, args);
    // With size 0 the loop does not run, so the null data of a plain message is never read.
    manager.write_hex_lines(static_cast<const unsigned char*>(data), size);
}

void ESL_Debug_Manager::write_prefix(const ESL_Debug_Group_Base& group, int level)
{
    ESL_Debug_Line_Prefix::Parts parts;
    parts.flags = group.settings().flags;
    parts.level = level;
    parts.group_name = group.name();
    parts.thread_id = ESL_Debug_Line_Prefix::current_thread_id();
    const ESL_INT64 now = ESL_OS::now_ms();
    // With a start at 1000 ms and now at 3500 ms, global time passes on 3500 and the default 2500,
    // shown as [2.500].
    parts.elapsed_ms = ESL_UINT64(global_time_ ? now : now - start_ms_);
    parts.wall_time = ESL_OS::now();

    char prefix[ESL_Debug_Line_Prefix::BUFFER_SIZE];
    // Even an empty prefix is sent, so the device gets one prefix call ahead of every message.
    // Passing the text through "%s" keeps a percent sign in a group name from being read as a
    // format.
    if (ESL_Debug_Line_Prefix::build(prefix, parts) == 0)
        device_->printf("");
    else
        device_->printf("%s", prefix);
}

void ESL_Debug_Manager::write_hex_lines(const unsigned char* data, size_t size)
{
    char line[ESL_Debug_Hex_Dump::LINE_SIZE];
    // For 20 bytes the offsets are 0 and 16. The first call passes a count of 20, which
    // format_line cuts to 16, and the second passes the remaining 4.
    for (size_t offset = 0; offset < size; offset += ESL_Debug_Hex_Dump::BYTES_PER_LINE)
    {
        ESL_Debug_Hex_Dump::format_line(line, offset, data + offset, size - offset);
        device_->printf("%s", line);
    }
}

void ESL_Debug_Manager::register_group(ESL_Debug_Group_Base* group)
{
    ESL_Debug_Manager& manager = instance();
    std::lock_guard<ESL_Thread_Mutex> guard(manager.mutex_);
    // Applies a section that was read before this group existed, under the same lock that adds the
    // group to the list.
    manager.take_pending_settings(group);
    manager.groups_.push_back(group);
}

// The list is kept without gaps, so reloads apply settings in registration order.
void ESL_Debug_Manager::unregister_group(ESL_Debug_Group_Base* group)
{
    ESL_Debug_Manager& manager = instance();
    std::lock_guard<ESL_Thread_Mutex> guard(manager.mutex_);
    manager.groups_.remove(group);
    manager.groups_.compact();
}

// Called with the mutex held. A record is used up by the first group that claims it; without a
// match the group keeps its own settings.
void ESL_Debug_Manager::take_pending_settings(ESL_Debug_Group_Base* group)
{
    Ini_Settings* record = find_pending(group->name());
    if (!record)
        return;
    group->set_settings(record->settings);
    // Taken off the list before it is deleted, so the list never holds a dangling pointer.
    settings_.remove(record);
    settings_.compact();
    delete record;
}

// The caller holds the mutex. If several records share the name, the earliest one is returned.
ESL_Debug_Manager::Ini_Settings* ESL_Debug_Manager::find_pending(const char* name) const
{
    for (size_t i = 0; i < settings_.size(); ++i)
        if (settings_[i]->name.compare(name) == 0)
            return settings_[i];
    return nullptr;
}

// Names are compared as text, so groups need not share the same literal. The caller holds the
// mutex, and the result is null when no group matches.
ESL_Debug_Group_Base* ESL_Debug_Manager::find_group(const char* name) const
{
    for (size_t i = 0; i < groups_.size(); ++i)
        if (std::strcmp(groups_[i]->name(), name) == 0)
            return groups_[i];
    return nullptr;
}

void ESL_Debug_Manager::clear_pending()
{
    settings_.clear();
}

// A registered group is asked before the pending records, since its settings are the ones in
// force. When neither is found, settings is left untouched.
bool ESL_Debug_Manager::find_group_settings(const char* name, ESL_Debug_Group_Settings& settings)
{
    ESL_Debug_Manager& manager = instance();
    std::lock_guard<ESL_Thread_Mutex> guard(manager.mutex_);
    if (const ESL_Debug_Group_Base* group = manager.find_group(name))
    {
        settings = group->settings();
        return true;
    }
    if (const Ini_Settings* record = manager.find_pending(name))
    {
        settings = record->settings;
        return true;
    }
    return false;
}

// Changes the registered group if there is one, otherwise the pending record. With create set, an
// unknown name gets a new record that waits for its group to register; without it the answer is
// false.
bool ESL_Debug_Manager::set_group_settings(const char* name, const ESL_Debug_Group_Settings& settings, bool create)
{
    ESL_Debug_Manager& manager = instance();
    std::lock_guard<ESL_Thread_Mutex> guard(manager.mutex_);
    if (ESL_Debug_Group_Base* group = manager.find_group(name))
    {
        group->set_settings(settings);
        return true;
    }
    Ini_Settings* record = manager.find_pending(name);
    if (!record && create)
    {
        record = new Ini_Settings;
        record->name = name;
        record->loaded = true;
        manager.settings_.push_back(record);
    }
    if (!record)
        return false;
    record->settings = settings;
    return true;
}

// Pending names come first, then registered groups. A name present in both lists appears twice.
void ESL_Debug_Manager::get_group_names(ESL_String_List& names)
{
    ESL_Debug_Manager& manager = instance();
    std::lock_guard<ESL_Thread_Mutex> guard(manager.mutex_);
    names.clear();
    for (size_t i = 0; i < manager.settings_.size(); ++i)
        names.push(manager.settings_[i]->name);
    for (size_t i = 0; i < manager.groups_.size(); ++i)
        names.push(manager.groups_[i]->name());
}

namespace {

// Uses the keys and the 0 or 1 values that group_settings reads, so a written section can be
// loaded again. Flags 35, which is 32 + 2 + 1, come out as print_gname, print_ms_time and
// print_tid set to 1.
void write_group_config(FILE* stream, const char* name, const ESL_Debug_Group_Settings& settings)
{
    const auto bit = [&settings](unsigned long flag) { return (settings.flags & flag) ? 1 : 0; };
    esl_fprintf(stream,
                "[%s]\nenabled = %d\nmax_level = %d\nprint_tid = %d\nprint_tname = %d\nprint_gname = %d\n"
                "print_ms_time = %d\nprint_time = %d\nprint_level = %d\n\n",
                name, settings.enabled ? 1 : 0, int(settings.max_level), bit(ESL_PRINT_TID), bit(ESL_PRINT_TNAME),
                bit(ESL_PRINT_GNAME), bit(ESL_PRINT_MS_TIME), bit(ESL_PRINT_TIME), bit(ESL_PRINT_LEVEL));
}

} // namespace

// Before the first reload there is no device: the section says so with
// enabled 0 and an empty log_device.
void ESL_Debug_Manager::write_config(FILE* stream)
{
    ESL_Debug_Manager& manager = instance();
    std::lock_guard<ESL_Thread_Mutex> guard(manager.mutex_);
    const bool enabled = manager.device_ && manager.device_->is_enabled();
    esl_fprintf(stream, "[Debug_Manager]\nenabled = %d\nlog_device = %s\nglobal_time = %d\n\nlog_append = %d\n\n",
                enabled ? 1 : 0, manager.device_name_.c_str(), manager.global_time_ ? 1 : 0,
                manager.log_append_ ? 1 : 0);
    // Pending records are written too, so settings for groups that have not registered yet are
    // kept in the output.
    for (size_t i = 0; i < manager.settings_.size(); ++i)
        write_group_config(stream, manager.settings_[i]->name.c_str(), manager.settings_[i]->settings);
    for (size_t i = 0; i < manager.groups_.size(); ++i)
        write_group_config(stream, manager.groups_[i]->name(), manager.groups_[i]->settings());
}
