// Times log lines written through the debug manager into the application's
// rotating log device, against the base library's plain file device: same
// lines, same folder, same run, alternating which goes first. The rotating
// device adds its size-check clock to every line; the target is a ratio of at
// least 0.9.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "esl/esl_debug_group.h"
#include "esl/esl_debug_manager.h"
#include "esl/esl_object_manager.h"
#include "support/logs/log_files.h"

namespace {

typedef std::chrono::steady_clock Clock;

constexpr int kLinesPerRound = 200000;
constexpr int kRounds = 5;
constexpr char kIniName[] = "bench.ini";

struct Bench_Folder
{
    std::string path;

    std::string file(const std::string& name) const { return path + "/" + name; }

    // Everything but the configuration goes between rounds, so the disk holds one round.
    void removeLogs() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.path().filename() != kIniName)
                std::filesystem::remove(entry.path());
    }
};

void reload(const Bench_Folder& folder, const std::string& logDevice, bool enabled)
{
    const std::string ini = folder.file(kIniName);
    std::ofstream(ini) << "[Debug_Manager]\nenabled = " << (enabled ? 1 : 0) << "\nlog_device = " << logDevice
                       << "\n\n";
    ESL_Debug_Manager::reload(ini.c_str());
}

// Lines like the viewer's: the default prefix (thread, milliseconds, group)
// and a formatted text of varying length.
double writeLines(ESL_Debug_Group_Base& group)
{
    const auto start = Clock::now();
    for (int i = 0; i < kLinesPerRound; ++i)
        group.print(1, "Decoder::onBlockDownloaded: stream %d, %u bytes at %lld ms%s\n", i % 4,
                    unsigned(160 + i % 1000), static_cast<long long>(i) * 20, (i % 8) ? "" : ", concealed");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double timePlain(const Bench_Folder& folder, ESL_Debug_Group_Base& group)
{
    ESL_Debug_Manager::set_device_factory(nullptr);
    reload(folder, folder.file("plain.log"), true);
    const double seconds = writeLines(group);
    reload(folder, "os_debug", false);
    folder.removeLogs();
    return seconds;
}

double timeSplitter(const Bench_Folder& folder, ESL_Debug_Group_Base& group)
{
    ESL_Debug_Manager::set_device_factory(createSplitterFileDebugDevice);
    reload(folder, "splitter", true);
    const double seconds = writeLines(group);
    ESL_Debug_Manager::set_device_factory(nullptr);
    reload(folder, "os_debug", false);
    folder.removeLogs();
    return seconds;
}

} // namespace

int main()
{
    char pattern[] = "/tmp/pemtor-log-bench-XXXXXX";
    if (!::mkdtemp(pattern))
    {
        std::perror("mkdtemp");
        return 1;
    }
    const Bench_Folder folder{pattern};

    ESL_Object_Manager::init();
    setLogDirectory(QString::fromStdString(folder.path));
    double plain = 1e30;
    double splitter = 1e30;
    {
        ESL_Debug_Group_Base group("log_bench");
        for (int round = 0; round < kRounds; ++round)
        {
            if (round % 2 == 0)
            {
                plain = std::min(plain, timePlain(folder, group));
                splitter = std::min(splitter, timeSplitter(folder, group));
            }
            else
            {
                splitter = std::min(splitter, timeSplitter(folder, group));
                plain = std::min(plain, timePlain(folder, group));
            }
        }
    }
    ESL_Object_Manager::term();
    std::filesystem::remove_all(folder.path);

    const double plainRate = kLinesPerRound / plain;
    const double splitterRate = kLinesPerRound / splitter;
    std::printf("log lines through the debug manager, %d lines, best of %d:\n", kLinesPerRound, kRounds);
    std::printf("  plain file device      %10.0f lines/s\n", plainRate);
    std::printf("  splitter file device   %10.0f lines/s\n", splitterRate);
    std::printf("  ratio splitter/plain   %10.3f  (target >= 0.9)\n", splitterRate / plainRate);
    return 0;
}
