// The text shown to the user for a login that the QJ system refused.
#pragma once

#include "viewer/translatable_string.h"

namespace Pemtor {

// The text for a refused login result; a value the table does not name is
// logged and treated as a login failure. Login_Ok is never mapped (fatal).
TranslatableString loginResultText(int loginResult);

} // namespace Pemtor
