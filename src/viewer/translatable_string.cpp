/*
 * Holds the viewer's English texts in one constant table and turns an id into the text to show.
 * translate() finds the entry by a linear search and hands its text and optional comment to Qt,
 * which looks them up at each call, so a translator installed later changes later results but not
 * strings already returned. The macros that fill the table do two jobs: they build the entries and
 * mark the texts for lupdate, so the context written in them and the one in translate() have to
 * stay the same.
 */
#include "viewer/translatable_string.h"

#include <QCoreApplication>

#include "esl/esl_assert.h"

namespace {

// Both pointers refer to string literals, which live as long as the program, so nothing here is
// owned and the struct can sit in a constexpr table. The member order matters: QT_TRANSLATE_NOOP3
// expands to a braced pair of text and comment that fills the struct by position.
struct SourceText
{
    const char* text;
    // Null for a text without a comment. Besides being a hint for the translator it takes part in
    // the lookup, so it must reach Qt just as lupdate extracted it.
    const char* comment;
};

// The id is stored beside its text because the position in the table does not give it: the
// numbering skips 26, so tsNonHomeNode (25) stands at index 25 but tsNoResponse (27) at index 26.
struct TextEntry
{
    TranslatableString id;
    SourceText source;
};

// Marked for lupdate under the context "QObject", where the texts are looked up.
#define PEMTOR_TEXT(id, text)                                                                                          \
    {                                                                                                                  \
        id,                                                                                                            \
        {                                                                                                              \
            QT_TRANSLATE_NOOP("QObject", text), nullptr                                                                \
        }                                                                                                              \
    }
// The text and comment get no braces of their own here, unlike in PEMTOR_TEXT: QT_TRANSLATE_NOOP3
// already yields a braced pair, while QT_TRANSLATE_NOOP yields the bare text. This form suits
// texts whose placeholders or fixed parts a translator could not understand from the words alone.
#define PEMTOR_TEXT_WITH_COMMENT(id, text, comment)                                                                    \
    {                                                                                                                  \
        id, QT_TRANSLATE_NOOP3("QObject", text, comment)                                                               \
    }

// A new enumerator needs an entry here too; the compiler does not notice a missing one. The
// English text is itself the lookup key, so changing even a comma detaches its existing
// translations until they are updated. Placeholder numbers are an agreement with the callers: the
// length is %8 in tsSessionDescriptionGroup, %7 in tsSessionDescriptionUser and %6 in
// tsSessionDescription, as parts before it drop out, so each takes a different number of
// arguments.
constexpr TextEntry kTexts[] = {
    PEMTOR_TEXT(tsConnecting, "Connecting to QJ system..."),
    PEMTOR_TEXT(tsRetrievingData, "Retrieving data from the database..."),
    PEMTOR_TEXT(tsProductCaption, "Automatic recording"),
    PEMTOR_TEXT(tsCannotWriteLocalFile, "Unable to write to local file %1"),
    PEMTOR_TEXT(tsCannotReadLocalFile, "Unable to read from local file %1"),
    PEMTOR_TEXT(tsYes, "&Yes"),
    PEMTOR_TEXT(tsNo, "&No"),
    PEMTOR_TEXT(tsCall, "Call"),
    PEMTOR_TEXT(tsChat, "Chat"),
    PEMTOR_TEXT(tsInbound, "Inbound"),
    PEMTOR_TEXT(tsOutbound, "Outbound"),
    PEMTOR_TEXT(tsEmergency, "Emergency"),
    PEMTOR_TEXT(tsRegular, "Regular"),
    PEMTOR_TEXT(tsDriverNotLoaded, "%1 driver not loaded"),
    PEMTOR_TEXT(tsCannotConnect, "Could not connect to QJ system\n"),
    PEMTOR_TEXT(tsRestrictedMode, "QJ is in restricted mode. Please contact Administrator."),
    PEMTOR_TEXT(tsFirmwareIncompatible,
                "The version of the Pemtor you are running is incompatible with the firmware currently installed on "
                "the QJ system."),
    PEMTOR_TEXT(tsDatabaseIncompatible,
                "The version of the Pemtor you are running is incompatible with the recording database version %1 of "
                "the QJ system."),
    PEMTOR_TEXT(tsMustChangePassword, "You must change your password. You cannot login until you change it."),
    PEMTOR_TEXT(tsPasswordExpired, "Your password has expired. Change it from Quib and try again."),
    PEMTOR_TEXT(tsLoginFailed, "Failed to login to QJ system. Please try again."),
    PEMTOR_TEXT(tsLoggedInElsewhere, "You are currently logged in using another instance of the Quib."),
    PEMTOR_TEXT(tsInvalidLoginName, "Invalid login name. Please correct it and try again."),
    PEMTOR_TEXT(tsInvalidPassword, "Invalid password. Please correct it and try again."),
    PEMTOR_TEXT(tsNotAuthorized,
                "You are not authorized to use Basic Quib.\n\nPlease contact your system administrator."),
    PEMTOR_TEXT(tsNonHomeNode, "You are not allowed to login into a non-home QJ node"),
    PEMTOR_TEXT(tsNoResponse,
                "Failed to get a response from QJ system.\nTry to press the Refresh button or rerun the automatic "
                "recording viewer."),
    PEMTOR_TEXT(tsSomeBoxesAbsent,
                "QJ box storing some of the recordings is absent.\nPlease contact your System Administrator."),
    PEMTOR_TEXT(tsNotArchived, "Cannot delete recordings that are not archived yet"),
    PEMTOR_TEXT_WITH_COMMENT(tsWindowCaption, "%1 - %2 [%3]",
                             "Main window caption template.\n%1 - product name, %2 - user name, %3 is QJ system name "
                             "or URL (Automatic recording - jsmith [qj.example.com])"),
    PEMTOR_TEXT(tsRefreshKey, "Ctrl+R"),
    PEMTOR_TEXT(tsRefreshKeyMac, "Meta+R"),
    PEMTOR_TEXT(tsFilterChanged,
                "You changed the filter of recordings.\nPress the Refresh button to update the table."),
    PEMTOR_TEXT(tsPermissionsChanged,
                "Your permissions to access automatic recordings have been changed by an Administrator.\nPress the "
                "Refresh button to update the table."),
    PEMTOR_TEXT(tsNoAccessPermission,
                "You don't have permission to access automatic recordings.\nPlease contact your System Administrator."),
    PEMTOR_TEXT(tsConnectionLost,
                "Connection with QJ system lost.\nPlease try to rerun the automatic recording viewer after a while."),
    PEMTOR_TEXT(tsLoggedOutElsewhere,
                "You have been automatically logged out as a result of logging in from a different location\n"),
    PEMTOR_TEXT(tsAccountDisabled,
                "Your account has been disabled by an Administrator.\nPlease contact your System Administrator."),
    PEMTOR_TEXT(tsNoPlayPermission, "You don't have permission to play this call recording."),
    PEMTOR_TEXT(tsNoDeletePermission, "You don't have permission to delete some of the selected recordings."),
    PEMTOR_TEXT(tsPlay, "Play"),
    PEMTOR_TEXT(tsDelete, "Delete"),
    PEMTOR_TEXT(tsCopyDescription, "Copy Description"),
    PEMTOR_TEXT(tsSaveToFile, "Save to File..."),
    PEMTOR_TEXT(tsSaveToFiles, "Save to Files..."),
    PEMTOR_TEXT_WITH_COMMENT(tsWavFileFilter, "WAV files (*%1);;All files (*)",
                             "Please translate only words, do not touch the staff in brackets and semicolons"),
    PEMTOR_TEXT(tsConfirmDelete, "Are you sure you want to delete the selected recordings?"),
    PEMTOR_TEXT(tsUnexpectedError, "An unexpected error occured"),
    PEMTOR_TEXT(tsDeleteError, "An error occured while deleting the selected recordings.\n\n%1"),
    PEMTOR_TEXT(tsDownloading, "Downloading..."),
    PEMTOR_TEXT(tsCancel, "Cancel"),
    PEMTOR_TEXT(tsDnsTimeout, "DNS resolve timeout expired for address %1"),
    PEMTOR_TEXT(tsDnsFailed, "DNS failed to resolve address %1"),
    PEMTOR_TEXT(tsBoxAbsent, "QJ box storing this recording is absent.\nPlease contact your System Administrator."),
    PEMTOR_TEXT(tsCannotDownload, "Unable to download file %1 from QJ system"),
    PEMTOR_TEXT(tsCannotUpload, "Unable to upload file %1 to QJ system"),
    PEMTOR_TEXT(tsDecodeFailed,
                "Failed to decode the call recording (file %1 on QJ system):\nit seems to have a bad format"),
    PEMTOR_TEXT(tsCannotReadTempFile, "Unable to read the just written temporary file %1"),
    PEMTOR_TEXT(tsDescription, "%1, Phone number - %2, Agent - %3, %4"),
    PEMTOR_TEXT(tsSessionDescriptionGroup,
                "Session type: %1 %2 %3, Date: %4, Phone number: %5, Agent: %6, Call Center: %7, Length: %8"),
    PEMTOR_TEXT(tsSessionDescriptionUser, "Session type: %1 %2 %3, Date: %4, Phone number: %5, User: %6, Length: %7"),
    PEMTOR_TEXT(tsSessionDescription, "Session type: %1 %2 %3, Date: %4, Phone number: %5, Length: %6"),
    PEMTOR_TEXT(tsPlaybackError, "An unexpected error occured while trying to play the call recording media."),
    PEMTOR_TEXT(tsNoAudioDevice, "There is no audio device available on this computer"),
    PEMTOR_TEXT(tsAudioDriverError,
                "Cannot communicate with audio device driver (%1).\n\nPlease select another driver or try to reboot "
                "your PC.\nIf the problem persists contact your Administrator."),
    PEMTOR_TEXT(tsTranscriptTooLarge, "The transcript is too large to show."),
    PEMTOR_TEXT(tsNoPrivateFolder,
                "There is no folder that only you can use for recordings, logs and certificate pins:\n%1"),
    PEMTOR_TEXT(tsDatabaseProxyFailed, "The connection to the recording database cannot start:\n%1"),
    PEMTOR_TEXT(tsCannotStart, "Pemtor cannot start:\n%1"),
};

#undef PEMTOR_TEXT
#undef PEMTOR_TEXT_WITH_COMMENT

// Returns the first match from the top, so a second entry with the same id would never be used.
// The pointer leads into the static table and stays valid for the whole run.
const TextEntry* findText(TranslatableString id)
{
    for (const TextEntry& entry : kTexts)
        if (entry.id == id)
            return &entry;
    // Reached for a value that no entry carries, such as the unused 26 cast to the enum.
    return nullptr;
}

} // namespace

namespace Pemtor {

QString translate(TranslatableString id)
{
    const TextEntry* entry = findText(id);
    // The entry is dereferenced below without another check, so an id without one has to end here.
    // The negated literal is always false and puts its words into the failed condition.
    if (!entry)
        ESL_ASSERT(!"Unhandled TranslatableString");
    // lupdate cannot read texts passed through variables, so it learns of them from the marks in
    // the table alone. Placeholders come back unfilled.
    return QCoreApplication::translate("QObject", entry->source.text, entry->source.comment);
}

} // namespace Pemtor
