#include "qjnet/server/qjn_ref_count_base.h"

#include "esl/esl_assert.h"

ESL_INT64 QJN_ref_count_base::add_ref()
{
    return ref_count_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ESL_INT64 QJN_ref_count_base::release()
{
    // A release without a reference means an owner gave back more than it took.
    ESL_ASSERT(ref_count_);
    ESL_INT64 left = ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}
