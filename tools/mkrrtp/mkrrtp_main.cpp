// mkrrtp: writes recording captures for tests, benchmarks and sample data.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "mkrrtp/capture_composer.h"
#include "mkrrtp/command_line.h"

// Help is handled first because parse() would reject it as unknown. Errors from parsing and from
// writing both end as one line on stderr and exit status 1.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (CommandLine::asksForHelp(args))
    {
        std::fputs(CommandLine::helpText(), stdout);
        return 0;
    }
    try
    {
        CaptureComposer(CommandLine::parse(args)).write();
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "mkrrtp: %s\n", error.what());
        return 1;
    }
    return 0;
}
