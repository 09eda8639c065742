// The user-visible words the toolkit's dialogs share (time units, weekdays,
// button captions, edit texts, database error messages), translated once in
// one context for every dialog, and the texts built from them.
#pragma once

#include <QObject>
#include <QString>

namespace Translation {

// Its class name is the translation context of every common text; it has no
// other use.
class __CommonStrings__ : public QObject
{
    Q_OBJECT
};

} // namespace Translation

// A fixed underlying type, so that a stray negative id is a value of the
// enumeration and reaches the range check instead of being undefined.
enum Common_TranslatableString : int
{
    CTS_Period = 0,
    CTS_Day,
    CTS_Days,
    CTS_Hour,
    CTS_Hours,
    CTS_Minute,
    CTS_Minute2,
    CTS_Minutes,
    CTS_Minute3,
    CTS_Second,
    CTS_Seconds,
    CTS_Sunday,
    CTS_Monday,
    CTS_Tuesday,
    CTS_Wednesday,
    CTS_Thursday,
    CTS_Friday,
    CTS_Saturday,
    CTS_Sun,
    CTS_Mon,
    CTS_Tue,
    CTS_Wed,
    CTS_Thu,
    CTS_Fri,
    CTS_Sat,
    CTS_WizardNext,
    CTS_WizardPrev,
    CTS_WizardFinish,
    CTS_DBError_OK_DB,
    CTS_DBError_UnknownDBError,
    CTS_DBError_ConnectionFailure,
    CTS_DBError_InvalidColumn,
    CTS_DBError_UniqueIdInUse,
    CTS_DBError_NotFound,
    CTS_DBError_ProfileInUse,
    CTS_DBError_CustomFieldInUse,
    CTS_DBError_UserNotFound,
    CTS_DBError_ProfileNotFound,
    CTS_DBError_CustomFieldNotFound,
    CTS_DBError_ScriptNotFound,
    CTS_DBError_CustomFieldNameExistsAlready,
    CTS_DBError_NonRegisteringDevice,
    CTS_DBError_DeviceNotFound,
    CTS_DBError_DeviceProfileNotFound,
    CTS_DBError_DeviceProfileInUse,
    CTS_DBError_ResidentDeviceExistAlready,
    CTS_DBError_NonValidReference,
    CTS_DBError_DeleteIsReferenced,
    CTS_DBError_LateRegistration,
    CTS_DBError_UpdateNonSync,
    CTS_DBError_DBSyncDisaster,
    CTS_DBError_NoDeleteOnDefaultProfile,
    CTS_DBError_NoRenameOnDefaultProfile,
    CTS_DBError_NonNullViolation,
    CTS_DBError_TrOwerflow,
    CTS_DBError_InGroupSync,
    CTS_DBError_ErrorNeedsDescription,
    CTS_DBError_ProvisioningIsNotRunning,
    CTS_DBError_ServiceNotFound,
    CTS_DBError_CallHandlingRuleNotFound,
    CTS_DBError_CallHandlingRuleTooLong,
    CTS_DBError_BackupDaemonError,
    CTS_DBError_ClonedData,
    CTS_DBError_MoreThanLimits,
    CTS_DBError_TransactionAlreadyExists,
    CTS_DBError_DBLoginChangeError,
    CTS_DBError_YdbModuleReloadError,
    CTS_ButtonOK,
    CTS_ButtonCancel,
    CTS_ButtonCancelling,
    CTS_ButtonYes,
    CTS_ButtonNo,
    CTS_ButtonApply,
    CTS_ButtonHelp,
    CTS_ChooseFolder,
    CTS_ChooseFile,
    CTS_FileExistsReplace,
    CTS_EditCopy,
    CTS_ShortcutCopy,
    CTS_EditPaste,
    CTS_EditSelectAll,
    CTS_ShortcutSelectAll,
    CTS_FileOpen,
    CTS_FileQuit,
    CTS_NameWithDetail,
    CTS_LanguageChangeFailed,
    CTS_AllFilesFilter,
    CTS_Total
};

// The translated text; an id outside the enumeration is a fatal assertion.
QString translateCommon(Common_TranslatableString id);

// The user message for a database error code of the QJ system; a code
// without a message gives its enumerator's name (or "<Unknown:DBError>"),
// untranslated.
QString dbErrorText(int code);

// "1 second", "0 seconds", "5 seconds" (translated words).
QString secondsText(unsigned count);

// Hours (not folded into days), minutes and seconds, leaving out the parts
// that are zero: 3661 gives "1 hour 1 minute 1 second", 0 "0 seconds".
QString durationText(unsigned seconds);
