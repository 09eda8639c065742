// Numbers the handles of the network layer process-wide: ids rise from 0 in
// order of creation and are not given out again until the counter wraps.
#pragma once

#include "esl/esl_hash_map.h"
#include "esl/esl_singleton.h"
#include "esl/esl_sync.h"

class QJN_Handle_ID_Factory
{
public:
    static QJN_Handle_ID_Factory* instance() { return ESL_Singleton<QJN_Handle_ID_Factory>::instance(); }

    // last_id is the id taken to be given out last; tests start near the wrap.
    explicit QJN_Handle_ID_Factory(int last_id = -1);
    QJN_Handle_ID_Factory(const QJN_Handle_ID_Factory&) = delete;
    QJN_Handle_ID_Factory& operator=(const QJN_Handle_ID_Factory&) = delete;

    // The next id above the last one given out that is not in use.
    int allocate();
    // Gives the id back; an id not in use is ignored.
    void release(int id);
    bool in_use(int id);

private:
    ESL_Thread_Mutex mutex_;
    ESL_Hash_Set<int> ids_in_use_;
    int last_id_;
};
