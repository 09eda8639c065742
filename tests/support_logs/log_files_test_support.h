// A fixture for the log files' tests: a private log folder, the application's
// device factory installed in the running debug manager, a clock the test
// moves by hand, and a group that writes bare lines. Afterwards logging is
// switched off again and the settings are back at their start values.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <QString>

#include "common/temp_folder.h"
#include "esl/esl_debug_group.h"

class Log_Files_Test : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The log folder and a path inside it.
    QString folder() const;
    QString inFolder(const QString& name) const;

    // Reloads the debug manager with a configuration that logs to the device.
    void reloadWithDevice(const std::string& logDevice);
    // Writes a line through the debug manager.
    void writeLine(const std::string& text);
    // Writes at least the rotation size in lines through the debug manager.
    void writeRotationSize();
    // Moves the size checks' clock forward.
    static void advanceClock(long long milliseconds);

    static std::string readFile(const QString& path);
    static void writeFile(const QString& path, const std::string& text);

    // Section [Debug_Manager] that logs to the device.
    static std::string managerSection(const std::string& logDevice);

private:
    Temp_Folder logFolder_{"pemtor-logs-"};
    Temp_Folder configFolder_{"pemtor-logs-ini-"};
    ESL_Debug_Group_Base group_{"log_files_test", true, 1, 0};
};
