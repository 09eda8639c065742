/*
 * Holds the table from which the call query takes its column names and expressions, and finds a
 * column's place in it by id.
 */
#include "viewer/database/viewer_columns.h"

#include "esl/esl_assert.h"

namespace Pemtor {

// Rows must stay in id order. The alias in an expression must equal the field, because ORDER BY
// uses the field.
const ViewerColumn viewerColumns[VIEWER_COLUMNS_NUMBER] = {
    {VC_IS_EMERGENCY, "", "IsEmergency", nullptr, true, nullptr},
    {VC_IS_INBOUND, "", "IsInbound", nullptr, false, nullptr},
    {VC_MEDIA_TYPE, "", "MediaType", nullptr, false, nullptr},
    {VC_CALL_TIME, "Date and Time", "CallTime", nullptr, true, nullptr},
    {VC_EXTERNAL_PARTY, "External", "ExternalPartyNo", nullptr, false, "alexandra.wolf@mail.com"},
    {VC_USER_NAME, "User", "UserName", "CONCAT(FirstName, CONVERT(' ' USING latin1), LastName) AS UserName", false,
     "Maximilian Hartmann"},
    {VC_DURATION, "Length", "Duration", nullptr, true, nullptr},
    {VC_GROUP_NAME, "Call Center", "GroupName", nullptr, false, "OperatorsGroup"},
};

int viewerColumnIndex(int id)
{
    // Searching, not indexing, makes an unknown id end in the assertion instead of a read outside
    // the table.
    for (int i = 0; i < VIEWER_COLUMNS_NUMBER; ++i)
    {
        if (viewerColumns[i].id == id)
            return i;
    }
    ESL_ASSERT(!"Unknown viewer column Id");
}

} // namespace Pemtor
