/*
 * Compares DB_IDs by their fields; only the ordering checks validity.
 */
#include "ipc/db_id_order.h"

#include "ipc/text/ipc_id_text.h"

bool operator<(const DB_ID& a, const DB_ID& b)
{
    const bool a_valid = DB_ID_is_valid(a);
    const bool b_valid = DB_ID_is_valid(b);
    // Two invalid ids give false both ways, so they form one map key.
    if (!a_valid || !b_valid)
        return !a_valid && b_valid;
    if (a.boxID != b.boxID)
        return a.boxID < b.boxID;
    return a.dbID < b.dbID;
}

bool operator==(const DB_ID& a, const DB_ID& b)
{
    return a.boxID == b.boxID && a.dbID == b.dbID;
}
