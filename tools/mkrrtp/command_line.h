// Turns mkrrtp's command-line arguments into a capture description and
// holds the help text that documents every option.
#pragma once

#include <string>
#include <vector>

#include "mkrrtp/capture_options.h"

class CommandLine
{
public:
    // Arguments without the program name. Throws std::invalid_argument with a
    // message naming the option at fault.
    static CaptureOptions parse(const std::vector<std::string>& args);

    static bool asksForHelp(const std::vector<std::string>& args);
    static const char* helpText();
};
