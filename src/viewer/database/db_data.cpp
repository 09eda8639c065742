/*
 * Hands out the one DBData object, which ESL_Singleton keeps.
 */
#include "viewer/database/db_data.h"

#include "esl/esl_singleton.h"

namespace Pemtor {

DBData* DBData::instance()
{
    return ESL_Singleton<DBData>::instance();
}

} // namespace Pemtor
