// pemtor-stamp: fills the build stamp of a linked program in place.
// Usage: pemtor-stamp <program> <name> <version> <build number> <second version>
//        [--date "yyyy/MM/dd hh:mm:ss"] [--builder <host>]
// The date defaults to now (local time), the builder to this host's name.
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

#include "support/app/build_stamp_layout.h"
#include "support/app/build_stamp_writer.h"

namespace {

std::string currentDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&now, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

// Cut to the field, so that a long host name never fails the build.
std::string hostName()
{
    char name[256] = "";
    if (::gethostname(name, sizeof name - 1) != 0)
        return "unknown";
    return std::string(name).substr(0, build_stamp_layout::kFields[4].width - 1);
}

int usage()
{
    std::fprintf(stderr, "usage: pemtor-stamp <program> <name> <version> <build number> <second version>"
                         " [--date \"yyyy/MM/dd hh:mm:ss\"] [--builder <host>]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
        return usage();
    BuildStampValues values{argv[2], argv[3], argv[4], currentDate(), hostName(), argv[5]};
    for (int i = 6; i < argc; i += 2)
    {
        if (i + 1 >= argc)
            return usage();
        const std::string option = argv[i];
        if (option == "--date")
            values.buildDate = argv[i + 1];
        else if (option == "--builder")
            values.builder = argv[i + 1];
        else
            return usage();
    }
    std::string error;
    if (!BuildStampWriter(values).patchFile(argv[1], &error))
    {
        std::fprintf(stderr, "pemtor-stamp: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
