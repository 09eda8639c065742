// pemtor as a user starts it, against the test peer that the test program
// starts once: each test gets its own home, working and runtime folders, and
// the message boxes go to a file of its own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/temp_folder.h"
#include "common/wait_until.h"
#include "peer_process.h"

class PemtorProgramFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    std::string home() const { return folder_.path() + "/home"; }
    std::string work() const { return folder_.path() + "/work"; }
    std::string messageLog() const { return folder_.path() + "/messages"; }
    // Where the instance folders of the runs are.
    std::string temporaryFolder() const { return home() + "/.Yorvel/Temp"; }
    static std::vector<std::string> signInArguments(const std::string& address)
    {
        return {"address=" + address, "login=demo", "password=demo"};
    }

    // pemtor on the offscreen platform with the test's folders, its message
    // boxes written to the message log.
    std::unique_ptr<Child_Process> startPemtor(const std::vector<std::string>& arguments);
    std::unique_ptr<Child_Process> startPemtor(const std::vector<std::string>& arguments,
                                               Child_Process::Options options);
    Child_Process::Options defaultOptions() const;

    static Peer_Process* peer_;
    // Also the runtime folder: room for the single-instance socket,
    // "qtsingleapp-" and a digest of 32 characters, the longest name in it.
    Short_Temp_Folder folder_{"pemtor-run-", 44};
};

std::vector<std::string> fileLines(const std::string& path);
// The names in the folder, sorted; none when it does not exist.
std::vector<std::string> instanceFolders(const std::string& temporary);
