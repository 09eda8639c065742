/*
 * Puts logging into a known state before each test and takes it out again afterwards. The clock,
 * the device factory and the settings are global to the process, so TearDown has to undo what
 * SetUp installs. Configurations live in a folder of their own, which keeps listings of the log
 * folder free of them.
 */
#include "log_files_test_support.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include <QFile>

#include "esl/esl_debug_manager.h"
#include "support/logs/log_files.h"
#include "support/logs/splitter_file_debug_device.h"

namespace {

// Atomic because tests may advance and read the clock on a worker thread.
std::atomic<long long> clock_ms{0};

Splitter_File_Debug_Device::Clock::time_point testClock()
{
    return Splitter_File_Debug_Device::Clock::time_point(std::chrono::milliseconds(clock_ms.load()));
}

const char kConfigName[] = "debug.ini";

} // namespace

void Log_Files_Test::SetUp()
{
    ASSERT_FALSE(logFolder_.path().empty());
    ASSERT_FALSE(configFolder_.path().empty());
    resetLogSettings();
    setLogDirectory(folder());
    ASSERT_EQ(logDirectory(), folder());
    clock_ms = 0;
    Splitter_File_Debug_Device::setClock(testClock);
    // Installed last, so a file device made from here on finds the folder and the test clock in
    // place.
    ESL_Debug_Manager::set_device_factory(createSplitterFileDebugDevice);
}

void Log_Files_Test::TearDown()
{
    ESL_Debug_Manager::set_device_factory(nullptr);
    const QString config = QString::fromStdString(configFolder_.path()) + "/" + kConfigName;
    writeFile(config, "[Debug_Manager]\nenabled = 0\nlog_device = os_debug\n");
    // Logging is switched off before the clock and the settings go back, so no line is written
    // under half restored settings.
    ESL_Debug_Manager::reload(QFile::encodeName(config).constData());
    Splitter_File_Debug_Device::setClock(nullptr);
    resetLogSettings();
}

QString Log_Files_Test::folder() const
{
    return QString::fromStdString(logFolder_.path());
}

QString Log_Files_Test::inFolder(const QString& name) const
{
    return folder() + "/" + name;
}

std::string Log_Files_Test::managerSection(const std::string& logDevice)
{
    return "[Debug_Manager]\nenabled = 1\nlog_device = " + logDevice + "\n\n";
}

void Log_Files_Test::reloadWithDevice(const std::string& logDevice)
{
    const QString config = QString::fromStdString(configFolder_.path()) + "/" + kConfigName;
    writeFile(config, managerSection(logDevice));
    ESL_Debug_Manager::reload(QFile::encodeName(config).constData());
}

void Log_Files_Test::writeLine(const std::string& text)
{
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    group_.print(1, "%s\n", text.c_str());
}

void Log_Files_Test::writeRotationSize()
{
    // 1023 characters and the line break make 1024 bytes, the step of the loop.
    const std::string line(1023, 'x');
    for (qint64 written = 0; written < Splitter_File_Debug_Device::kRotationSize; written += 1024)
        writeLine(line);
}

void Log_Files_Test::advanceClock(long long milliseconds)
{
    clock_ms += milliseconds;
}

std::string Log_Files_Test::readFile(const QString& path)
{
    std::ifstream in(QFile::encodeName(path).constData());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Log_Files_Test::writeFile(const QString& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is in the file on
    // return.
    std::ofstream(QFile::encodeName(path).constData()) << text;
}
