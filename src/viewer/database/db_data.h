// The process-wide home of the call list's query state and of the user and
// ACD group lists of its filter.
#pragma once

#include "viewer/database/db_attribute_data.h"
#include "viewer/database/db_call_data.h"

namespace Pemtor {

class DBData
{
public:
    // Made on first use (by the main window), destroyed by the object manager
    // at program end.
    static DBData* instance();

    DBUserData userData;
    DBACDGroupData groupData;
    DBCallData callData;
};

} // namespace Pemtor
