// Reads arbitrary bytes as the debug configuration ("PEMTOR.ini" as
// downloaded): the manager takes its devices and group settings from them,
// then logs through a group. Devices other than the standard ones discard
// what they get, so no input makes the fuzzer write files.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "esl/esl_debug_device.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_debug_manager.h"
#include "esl/esl_string_list.h"

ESL_DEBUG_GROUP(fuzz_probe)

namespace {

class Discarding_Device : public ESL_Debug_Device
{
public:
    void lock(int) override {}
    void flush_and_unlock() override {}
    void vprintf(const char*, va_list) override {}
    bool is_enabled() override { return enabled_; }
    void set_enabled(bool enabled) override { enabled_ = enabled; }
    void on_stop() override {}

private:
    bool enabled_ = false;
};

ESL_Debug_Device* discarding_factory(const char* log_device)
{
    return ESL_Debug_Manager::is_std_device_name(log_device) ? nullptr : new Discarding_Device;
}

std::string config_path()
{
    char pattern[] = "/tmp/pemtor-fuzz-debug-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd >= 0)
        ::close(fd);
    return pattern;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        ESL_Debug_Manager::set_device_factory(discarding_factory);
        return config_path();
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ESL_Debug_Manager::reload(path.c_str());
    ESL_DEBUG_PRINT(0, "probe %d\n", 1);
    ESL_DEBUG_PRINT(9, "probe %s\n", "deep");
    ESL_String_List names;
    ESL_Debug_Manager::get_group_names(names);
    ESL_Debug_Group_Settings settings;
    for (size_t i = 0; i < names.size(); ++i)
        ESL_Debug_Manager::find_group_settings(names[i].c_str(), settings);
    return 0;
}
