/*
 * Turns one config.ini entry into a byte limit and keeps it in a variable that
 * maxTranscriptBytes() answers from, so a changed entry counts only after another load.
 */
#include "viewer/windows/transcript_limit.h"

#include <QByteArray>

#include "esl/esl_debug_group.h"
#include "esl/esl_ini_file.h"
#include "esl/esl_string.h"

ESL_DEBUG_GROUP(main_window)

namespace Pemtor {

namespace {

constexpr const char* kSection = "Pemtor";
constexpr const char* kKey = "MaxTranscriptBytes";

// The GUI thread alone shows transcripts.
int64_t loadedLimit = kDefaultMaxTranscriptBytes;

int64_t limitIn(const ESL_INI_File& config)
{
    const ESL_INI_File_Section* section = config.find_section(kSection);
    if (!section)
        return kDefaultMaxTranscriptBytes;
    ESL_String value = section->entries().get_value(kKey);
    value.trim();
    // A blank value counts as a missing key and gives the default without a log line.
    if (value.empty())
        return kDefaultMaxTranscriptBytes;
    const QByteArray digits(value.c_str(), static_cast<qsizetype>(value.length()));
    bool isNumber = false;
    const qlonglong limit = digits.toLongLong(&isNumber);
    // "1000" gives 1000; "0", "-5", "16M" and a number too large for 64 bits all fall through to
    // the log line and the default.
    if (isNumber && limit > 0)
        return limit;
    ESL_DEBUG_PRINT(0, "loadMaxTranscriptBytes(): [%s] %s=%s in config.ini is no positive number; %lld is used\n",
                    kSection, kKey, value.c_str(), static_cast<long long>(kDefaultMaxTranscriptBytes));
    return kDefaultMaxTranscriptBytes;
}

} // namespace

int64_t maxTranscriptBytes()
{
    return loadedLimit;
}

void loadMaxTranscriptBytes(const ESL_INI_File& config)
{
    loadedLimit = limitIn(config);
}

} // namespace Pemtor
