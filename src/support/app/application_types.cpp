/*
 * Turns board and application type numbers into display names, looks a board type up by name, and
 * fills the record that describes this program. The names sit in two constant tables whose row
 * number is the type value, so a number needs a range check and one array read, while the lookup
 * by name walks the board table from row 0. The record borrows its texts from the application
 * table and the build stamp, so its owner frees nothing.
 */
#include "support/app/application_types.h"

#include <iterator>
#include <strings.h>

#include "esl/esl_assert.h"
#include "support/app/build_stamp.h"
#include "ipc/own_application_type.h"

namespace {

// Indexed by t_app_type; the first five rows are also the board names.
// Value 55 has no application.
const char* const kApplicationTypeNames[] = {"SC",           "TDM",          "IpSwitch",
                                             "IpTel",        "DSP",          "VoiceService",
                                             "WWW",          "RTP",          "URM",
                                             "CC",           "DataManager",  "Sample",
                                             "CAS",          "SampleClient", "SampleSrv",
                                             "Provisioning", "Phone",        "FileManager",
                                             "Streamer",     "SipApp",       "ClientGate",
                                             "UTC",          "VM",           "SipTest",
                                             "CasTest",      "ISDN",         "IsdnTest",
                                             "UpdateAgent",  "MP4",          "TdmDsp",
                                             "LogServer",    "BackupDaemon", "FeatServer",
                                             "VMDB",         "Update",       "AdminUI",
                                             "QUIB",         "SWR",          "CDR",
                                             "MCC",          "QJGate",       "Watchdog",
                                             "SwrProxy",     "QJCallQJ",     "Outbound",
                                             "ACD",          "FaxManager",   "TTS",
                                             "SysMon",       "VRM",          "Kelda",
                                             "Morv",         "DataArchive",  "FaxFormat",
                                             "TdmDspGate",   "Reserved",     "RTG",
                                             "Tessel",       "ADS",          "ADSC",
                                             "DataUpdate",   "RtTTS",        "CMGR",
                                             "EMPS",         "QJJRTest",     "DevicePlugin",
                                             "VS2",          "OCC",          "VirtualConsole",
                                             "PlcmService",  "WCS",          "NetLogSrv",
                                             "SmsGate"};

// Rows 0 to 4 agree with the application names, but the tables part after that: 5 is FXS here and
// VoiceService there, so a number of one kind must not be looked up in the other.
const char* const kBoardTypeNames[] = {"SC", "TDM", "IpSwitch", "IpTel", "DSP", "FXS", "FXO"};

// The arrays take their size from their initialisers, so a type added without its name stops the
// build here; two swapped names would still pass.
static_assert(std::size(kApplicationTypeNames) == AT_TOTAL);
static_assert(std::size(kBoardTypeNames) == BT_TOTAL);

} // namespace

const char* applicationTypeName(int app_type)
{
    ESL_ASSERT(app_type >= 0 && app_type < AT_TOTAL);
    return kApplicationTypeNames[app_type];
}

const char* boardTypeName(int b_type)
{
    ESL_ASSERT(b_type >= 0 && b_type < BT_TOTAL);
    return kBoardTypeNames[b_type];
}

bool boardTypeByName(int* index, const char* name)
{
    if (name == nullptr)
        return false;
    for (int type = 0; type < BT_TOTAL; ++type)
    {
        // The whole name must match apart from letter case: "fxs" gives 5, while "FX" matches no
        // row.
        if (::strcasecmp(name, kBoardTypeNames[type]) == 0)
        {
            *index = type;
            return true;
        }
    }
    return false;
}

void fillApplicationInfo(ApplicationInfo* info)
{
    // The program's own type must lie within the table, as applicationTypeName asserts the range
    // before it reads.
    info->appType = applicationTypeName(ownApplicationType());
    info->appName = buildAppName();
    info->version = buildVersion();
    info->buildNumber = buildNumber();
    info->buildDate = buildDate();
    info->buildHost = buildHost();
}
