#include "qjnet/server/qjn_handle_id_factory.h"

#include <climits>
#include <mutex>

QJN_Handle_ID_Factory::QJN_Handle_ID_Factory(int last_id) : ids_in_use_(100), last_id_(last_id) {}

int QJN_Handle_ID_Factory::allocate()
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    // Counting restarts at 0 after the largest int; ids still held by live
    // handles after a wrap are skipped.
    do
        last_id_ = last_id_ < 0 || last_id_ == INT_MAX ? 0 : last_id_ + 1;
    while (ids_in_use_.contains(last_id_));
    ids_in_use_.bind(last_id_);
    return last_id_;
}

void QJN_Handle_ID_Factory::release(int id)
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    ids_in_use_.remove(id);
}

bool QJN_Handle_ID_Factory::in_use(int id)
{
    std::lock_guard<ESL_Thread_Mutex> guard(mutex_);
    return ids_in_use_.contains(id);
}
