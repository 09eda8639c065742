// The numbered texts the viewer shows to the user, kept in one table and
// translated at the moment of use.
#pragma once

#include <QString>

enum TranslatableString
{
    tsConnecting = 0,
    tsRetrievingData = 1,
    tsProductCaption = 2,
    tsCannotWriteLocalFile = 3,
    tsCannotReadLocalFile = 4,
    tsYes = 5,
    tsNo = 6,
    tsCall = 7,
    tsChat = 8,
    tsInbound = 9,
    tsOutbound = 10,
    tsEmergency = 11,
    tsRegular = 12,
    tsDriverNotLoaded = 13,
    tsCannotConnect = 14,
    tsRestrictedMode = 15,
    tsFirmwareIncompatible = 16,
    tsDatabaseIncompatible = 17,
    tsMustChangePassword = 18,
    tsPasswordExpired = 19,
    tsLoginFailed = 20,
    tsLoggedInElsewhere = 21,
    tsInvalidLoginName = 22,
    tsInvalidPassword = 23,
    tsNotAuthorized = 24,
    tsNonHomeNode = 25,
    tsNoResponse = 27,
    tsSomeBoxesAbsent = 28,
    tsNotArchived = 29,
    tsWindowCaption = 30,
    tsRefreshKey = 31,
    tsRefreshKeyMac = 32,
    tsFilterChanged = 33,
    tsPermissionsChanged = 34,
    tsNoAccessPermission = 35,
    tsConnectionLost = 36,
    tsLoggedOutElsewhere = 37,
    tsAccountDisabled = 38,
    tsNoPlayPermission = 39,
    tsNoDeletePermission = 40,
    tsPlay = 41,
    tsDelete = 42,
    tsCopyDescription = 43,
    tsSaveToFile = 44,
    tsSaveToFiles = 45,
    tsWavFileFilter = 46,
    tsConfirmDelete = 47,
    tsUnexpectedError = 48,
    tsDeleteError = 49,
    tsDownloading = 50,
    tsCancel = 51,
    tsDnsTimeout = 52,
    tsDnsFailed = 53,
    tsBoxAbsent = 54,
    tsCannotDownload = 55,
    tsCannotUpload = 56,
    tsDecodeFailed = 57,
    tsCannotReadTempFile = 58,
    tsDescription = 59,
    tsSessionDescriptionGroup = 60,
    tsSessionDescriptionUser = 61,
    tsSessionDescription = 62,
    tsPlaybackError = 63,
    tsNoAudioDevice = 64,
    tsAudioDriverError = 65,
    tsTranscriptTooLarge = 66,
    tsNoPrivateFolder = 67,
    tsDatabaseProxyFailed = 68,
    tsCannotStart = 69,
};

namespace Pemtor {

// The text of the id in the installed translation (context "QObject"), or
// the English text without one; the caller fills %1..%8 with QString::arg.
// An id outside the table is fatal.
QString translate(TranslatableString id);

} // namespace Pemtor
