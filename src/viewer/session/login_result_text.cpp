/*
 * Maps the numeric result of a refused login to the translatable text for the user, with several
 * results sharing the general failure text.
 */
#include "viewer/session/login_result_text.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "ipc/login_types.h"

ESL_DEBUG_GROUP(qj_connection)

namespace Pemtor {

TranslatableString loginResultText(int loginResult)
{
    switch (loginResult)
    {
    case Login_ForceChangePassword: return tsMustChangePassword;
    case Login_PasswordExpired: return tsPasswordExpired;
    // These four share their text with the default branch, so only the log tells an unknown value
    // from them.
    case Login_Failed:
    case Login_InvalidCredentials:
    case Login_SecondLogon:
    case Login_TryAgain: return tsLoginFailed;
    case Login_InvalidLogonID: return tsInvalidLoginName;
    case Login_InvalidPassword: return tsInvalidPassword;
    case Login_UserAlreadyLoggedIn: return tsLoggedInElsewhere;
    case Login_Disabled: return tsNotAuthorized;
    case Login_NonHomeQJNode: return tsNonHomeNode;
    default:
        // Login_Ok has no case above and would land here, where it must stop instead of being
        // shown as a failure.
        ESL_ASSERT(loginResult != Login_Ok);
        ESL_DEBUG_PRINT(0, "QJConnection::analyzeLoginResult(): Unknown login result = %d. Treated as login failure.\n",
                        loginResult);
        return tsLoginFailed;
    }
}

} // namespace Pemtor
