/*
 * Turns ids, database error codes and counts into text for the user, with every translated word
 * fetched through translateCommon(). An id is the row number in one constant table, whose source
 * and comment are looked up in the current translation. An error code is first mapped to an id by
 * a short list of code ranges, and durations are put together from counted units. Nothing is
 * cached, so each call follows the language installed at that moment. The row order of the table,
 * the order of the enumeration and the descending order of the error codes depend on one another
 * and must be changed together.
 */
#include "support/widgets/translatable_common.h"

#include <QCoreApplication>

#include "esl/esl_assert.h"
#include "ipc/database_records.h"

namespace {

// One row of the table, found by position: the row number is the value of the
// Common_TranslatableString. A text added in the middle needs its enumerator at the same place, or
// each later id shows its neighbour's text. The array has CTS_Total rows, so a surplus row does
// not compile, but a forgotten one does: the rows move up and the last is left with null pointers.
// The fields must stay in this order, because QT_TRANSLATE_NOOP3 expands to the source and the
// comment in braces and drops the context.
struct CommonText
{
    // The English text, which is also the lookup key and what the user sees when no translation is
    // found. Changing its wording therefore orphans the existing translations of that row.
    const char* source;
    // The second half of the key, which keeps equal sources apart: rows 49 to 53 and 56 all read
    // "Database error" but can each be translated differently. Rows 5, 6 and 8 share both "minute"
    // and an empty comment, so they get the same translation.
    const char* comment;
};

// Written out in full, context included, so that lupdate finds every text
// with its comment; a translation file must match source and comment.
const CommonText COMMON_TEXTS[CTS_Total] = {
    /*  0 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", ".", ""),
    /*  1 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "day", ""),
    /*  2 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "days", ""),
    /*  3 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "hour", ""),
    /*  4 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "hours", ""),
    /*  5 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "minute", ""),
    /*  6 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "minute", ""),
    /*  7 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "minutes", ""),
    /*  8 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "minute", ""),
    /*  9 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "second", ""),
    /* 10 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "seconds", ""),
    /* 11 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Sunday", ""),
    /* 12 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Monday", ""),
    /* 13 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Tuesday", ""),
    /* 14 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Wednesday", ""),
    /* 15 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Thursday", ""),
    /* 16 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Friday", ""),
    /* 17 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Saturday", ""),
    /* 18 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Sun", ""),
    /* 19 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Mon", ""),
    /* 20 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Tue", ""),
    /* 21 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Wed", ""),
    /* 22 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Thu", ""),
    /* 23 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Fri", ""),
    /* 24 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Sat", ""),
    /* 25 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "&Next  >", ""),
    /* 26 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "< &Prev", ""),
    /* 27 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "&Finish", ""),
    /* 28 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "", "DBError error code message text (OK_DB)"),
    /* 29 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Unknown error",
                       "DBError error code message text (UnknownDBError)"),
    /* 30 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Connection lost",
                       "DBError error code message text (ConnectionFailure)"),
    /* 31 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Invalid column",
                       "DBError error code message text (InvalidColumn)"),
    /* 32 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Unique ID in use",
                       "DBError error code message text (UniqueIdInUse)"),
    /* 33 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Object not found",
                       "DBError error code message text (NotFound)"),
    /* 34 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Profile in use",
                       "DBError error code message text (ProfileInUse)"),
    /* 35 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Custom field in use",
                       "DBError error code message text (CustomFieldInUse)"),
    /* 36 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "User not found",
                       "DBError error code message text (UserNotFound)"),
    /* 37 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Profile not found",
                       "DBError error code message text (ProfileNotFound)"),
    /* 38 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Custom field not found",
                       "DBError error code message text (CustomFieldNotFound)"),
    /* 39 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Script not found",
                       "DBError error code message text (sc_ScriptNotFound)"),
    /* 40 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Custom field name exists already",
                       "DBError error code message text (CustomFieldNameExistsAlready)"),
    /* 41 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Non registering device",
                       "DBError error code message text (NonRegisteringDevice)"),
    /* 42 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Device not found",
                       "DBError error code message text (DeviceNotFound)"),
    /* 43 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Device profile not found",
                       "DBError error code message text (DeviceProfileNotFound)"),
    /* 44 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Device profile in use",
                       "DBError error code message text (DeviceProfileInUse)"),
    /* 45 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Resident device exist already",
                       "DBError error code message text (ResidentDeviceExistAlready)"),
    /* 46 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Reference is not valid",
                       "DBError error code message text (NonValidReference)"),
    /* 47 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Delete is referenced",
                       "DBError error code message text (DeleteIsReferenced)"),
    /* 48 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Late registration",
                       "DBError error code message text (LateRegistration)"),
    /* 49 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Database error",
                       "DBError error code message text (UpdateNonSync)"),
    /* 50 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Database error",
                       "DBError error code message text (DBSyncDisaster)"),
    /* 51 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Database error",
                       "DBError error code message text (NoDeleteOnDefaultProfile)"),
    /* 52 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Database error",
                       "DBError error code message text (NoRenameOnDefaultProfile)"),
    /* 53 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Database error",
                       "DBError error code message text (sc_NonNullViolation)"),
    /* 54 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__",
                       "All system resources are currently in use. Please try again later.",
                       "DBError error code message text (TrOwerflow)"),
    /* 55 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "System synchronization in progress. Please try again later.",
                       "DBError error code message text (InGroupSync)"),
    /* 56 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Database error",
                       "DBError error code message text (ErrorNeedsDescription)"),
    /* 57 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Provisioning is not running",
                       "DBError error code message text (ProvisioningIsNotRunning)"),
    /* 58 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Service is not found",
                       "DBError error code message text (ServiceNotFound)"),
    /* 59 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Call handling rule is not found",
                       "DBError error code message text (CallHandlingRuleNotFound)"),
    /* 60 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Call handling rule is too long",
                       "DBError error code message text (CallHandlingRuleTooLong)"),
    /* 61 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Backup daemon error",
                       "DBError error code message text (BackupDaemonError)"),
    /* 62 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Cloned data", "DBError error code message text (ClonedData)"),
    /* 63 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Maximum allowable count exceeded",
                       "DBError error code message text (MoreThanLimits)"),
    /* 64 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Transaction already exists", ""),
    /* 65 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "DB login cannot be updated", ""),
    /* 66 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "YDB module reload error", ""),
    /* 67 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "OK", "Dialog button caption"),
    /* 68 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Cancel", "Dialog button caption"),
    /* 69 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Cancelling...", "Dialog button caption"),
    /* 70 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "&Yes", "Dialog button caption"),
    /* 71 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "&No", "Dialog button caption"),
    /* 72 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "&Apply", "Dialog button caption"),
    /* 73 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "&Help", "Dialog button caption"),
    /* 74 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Choose a Folder", ""),
    /* 75 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Choose a File", ""),
    /* 76 */
    QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "%1 already exists.\nDo you want to replace it?",
                       "%1 will be replace with a file name"),
    /* 77 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "&Copy", ""),
    /* 78 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Ctrl+C", ""),
    /* 79 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "&Paste", ""),
    /* 80 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Select &All", ""),
    /* 81 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Ctrl+A", ""),
    /* 82 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "&Open", ""),
    /* 83 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "&Quit", ""),
    /* 84 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "%1 [%2]", ""),
    /* 85 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "Unable to change language to %1.", ""),
    /* 86 */ QT_TRANSLATE_NOOP3("Translation::__CommonStrings__", "All files (*.*)", ""),
};

// DBError codes whose messages follow one another in the table.
struct DbErrorRange
{
    int first; // the code of the range's first text; the others count down
    // The lowest code of the range, itself included; equal to first where the range holds a single
    // text.
    int last;
    // The id for the code first. The ids after it must follow the codes downwards without a gap,
    // since only the distance from first is used to find them.
    Common_TranslatableString firstText;
};

// The number of codes in a range must equal the number of its rows. The second range fills rows 29
// to 56, so its codes have to span 28 values for ErrorNeedsDescription to land on row 56; the
// third fills rows 57 to 63 and needs 7. A new error code in the middle of a range needs both an
// enumerator and a table row at the matching place, while a code apart from the others needs a
// range of its own.
const DbErrorRange DB_ERROR_RANGES[] = {
    {OK_DB, OK_DB, CTS_DBError_OK_DB},
    {UnknownDBError, ErrorNeedsDescription, CTS_DBError_UnknownDBError},
    {ProvisioningIsNotRunning, MoreThanLimits, CTS_DBError_ProvisioningIsNotRunning},
    {TransactionAlreadyExists, TransactionAlreadyExists, CTS_DBError_TransactionAlreadyExists},
    {DBLoginChangeError, DBLoginChangeError, CTS_DBError_DBLoginChangeError},
    {YdbModuleReloadError, YdbModuleReloadError, CTS_DBError_YdbModuleReloadError},
};

// Picks between two word forms by the count alone: exactly 1 takes the singular, everything else,
// 0 included, the plural.
QString unitText(unsigned count, Common_TranslatableString one, Common_TranslatableString many)
{
    // The number goes in first because it holds digits only and cannot bring in a new place
    // marker; the translated word comes last, so a percent sign in it is not taken for one.
    return QStringLiteral("%1 %2").arg(count).arg(translateCommon(count == 1 ? one : many));
}

} // namespace

QString translateCommon(Common_TranslatableString id)
{
    // The cast to unsigned folds both limits into one comparison: -1 becomes the largest unsigned
    // value and fails like CTS_Total itself, which is 87 and one past the last row. The check has
    // to stay ahead of the table access below.
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(CTS_Total))
        ESL_ASSERT(!"Unhandled Common_TranslatableString");
    const CommonText& text = COMMON_TEXTS[id];
    // tr() on the meta-object uses the class name as the context, so the class and its namespace
    // must be named exactly as the context string written in the table's rows. Renaming either
    // without the other leaves the lookups without a match, and the English sources appear.
    return Translation::__CommonStrings__::staticMetaObject.tr(text.source, text.comment);
}

// Finds the range that holds the code and turns the distance from its top into an offset from its
// first id. The code three below UnknownDBError, for example, gives 29 + 3 = 32, the row "Unique
// ID in use", and the code one below ProvisioningIsNotRunning gives 57 + 1 = 58, "Service is not
// found".
QString dbErrorText(int code)
{
    // The first range that fits wins, so the ranges must not overlap.
    for (const DbErrorRange& range : DB_ERROR_RANGES)
    {
        // Codes fall as ids rise, hence first is the upper limit and last the lower one. Swapped
        // limits in a row would match no code, and its messages would give way to enumerator
        // names.
        if (code <= range.first && code >= range.last)
            return translateCommon(static_cast<Common_TranslatableString>(range.firstText + (range.first - code)));
    }
    return QString::fromLatin1(NAME_DBError(code));
}

QString secondsText(unsigned count)
{
    return unitText(count, CTS_Second, CTS_Seconds);
}

// Splits the seconds by whole division: 7384 gives 7384 / 3600 = 2 hours, 7384 / 60 = 123 and 123
// % 60 = 3 minutes, and 7384 % 60 = 4 seconds. Hours have no upper limit, so 90000 reads "25
// hours".
QString durationText(unsigned seconds)
{
    // Zero needs its own answer, because all three parts below would be left out and the result
    // would be an empty text.
    if (seconds == 0)
        return secondsText(0);
    const unsigned hours = seconds / 3600;
    const unsigned minutes = seconds / 60 % 60;
    const unsigned rest = seconds % 60;
    // A part that is zero becomes an empty string but keeps its place in the pattern, which leaves
    // spare blanks for the last step to remove.
    const QString hoursPart = hours ? unitText(hours, CTS_Hour, CTS_Hours) : QString();
    const QString minutesPart = minutes ? unitText(minutes, CTS_Minute, CTS_Minutes) : QString();
    const QString secondsPart = rest ? secondsText(rest) : QString();
    // The three parts are filled in by a single arg() call, so nothing inside a translated part is
    // taken for a place marker. simplified() then trims the ends and shrinks inner runs of blanks:
    // 3605 first gives "1 hour", two blanks and "5 seconds", then "1 hour 5 seconds"; 60 loses the
    // blanks on both sides of "1 minute".
    return QStringLiteral("%1 %2 %3").arg(hoursPart, minutesPart, secondsPart).simplified();
}
