/*
 * Writes an ini text into a temporary folder and has the debug manager load it, once to start
 * logging and once more, overwritten, to stop it.
 */
#include "common/captured_log.h"

#include <fstream>
#include <sstream>

#include "esl/esl_debug_group_settings.h"
#include "esl/esl_debug_manager.h"

Captured_Log::Captured_Log(std::initializer_list<std::pair<const char*, int>> groups)
    : ini_path_(folder_.path() + "/debug.ini"), log_path_(folder_.path() + "/captured.log")
{
    std::ostringstream configuration;
    configuration << "[Debug_Manager]\nenabled = 1\nlog_device = " << log_path_ << "\n";
    for (const auto& [name, max_level] : groups)
    {
        configuration << "\n[" << name << "]\nenabled = 1\nmax_level = " << max_level << "\n";
        groups_.push_back(name);
    }
    reload(configuration.str());
}

Captured_Log::~Captured_Log()
{
    // The folder member outlives this body, so the ini file can still be rewritten here.
    reload("[Debug_Manager]\nenabled = 0\nlog_device = stderr\n");
    for (const std::string& name : groups_)
        ESL_Debug_Manager::set_group_settings(name.c_str(), ESL_Debug_Group_Settings(), false);
}

std::string Captured_Log::text() const
{
    std::ifstream in(log_path_);
    std::stringstream text;
    // A log file that could not be opened adds nothing, so the result is empty.
    text << in.rdbuf();
    return text.str();
}

void Captured_Log::reload(const std::string& configuration) const
{
    // The unnamed stream closes as this statement ends, so the text is flushed before the manager
    // is given the path.
    std::ofstream(ini_path_) << configuration;
    ESL_Debug_Manager::reload(ini_path_.c_str());
}
