// The shared-ownership count under every object that a network server drives:
// the last release destroys the object.
#pragma once

#include <atomic>

#include "esl/esl_types.h"

class QJN_ref_count_base
{
public:
    virtual ~QJN_ref_count_base() = default;
    QJN_ref_count_base(const QJN_ref_count_base&) = delete;
    QJN_ref_count_base& operator=(const QJN_ref_count_base&) = delete;

    // Both return the new count; any thread may call them.
    virtual ESL_INT64 add_ref();
    // Deletes the object when the count reaches 0.
    virtual ESL_INT64 release();

    ESL_INT64 ref_count() const { return ref_count_.load(std::memory_order_acquire); }

protected:
    explicit QJN_ref_count_base(ESL_INT64 initial_count = 1) : ref_count_(initial_count) {}

private:
    std::atomic<ESL_INT64> ref_count_;
};
