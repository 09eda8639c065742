/*
 * Builds the stamp blocks and temporary files used by the build stamp tests. Values are patched
 * into a copy, so the stamp inside the running program keeps its unfilled state for later tests.
 */
#include "stamp_test_support.h"

#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/app/build_stamp_layout.h"

BuildStampValues sampleStampValues()
{
    return {"pemtor", "4.2.17", "1234", "2024/03/09 07:05:01", "builder-01", "4.2.0"};
}

std::vector<char> unfilledStamp()
{
    const char* own = reinterpret_cast<const char*>(ownBuildStamp());
    return std::vector<char>(own, own + build_stamp_layout::kBlockSize);
}

std::vector<char> filledStamp(const BuildStampValues& values)
{
    std::vector<char> block = unfilledStamp();
    std::string error;
    EXPECT_TRUE(BuildStampWriter(values).patchBytes(block.data(), block.size(), &error)) << error;
    return block;
}

std::string tempPath(const std::string& name)
{
    // The process id keeps test programs running side by side apart; within one process the same
    // name gives the same path again.
    return ::testing::TempDir() + "pemtor_stamp_" + std::to_string(::getpid()) + "_" + name;
}

void writeFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
