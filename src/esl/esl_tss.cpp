/*
 * Creates and deletes the pthread key behind an adaptor and keeps the adaptor in the thread
 * manager's doubly linked list. Both list operations hold the manager's mutex, which
 * for_each_adaptor also holds while notifying, so the list cannot change during a walk. That mutex
 * must therefore outlive the last adaptor.
 */
#include "esl/esl_tss.h"

#include "esl/esl_assert.h"
#include "esl/esl_exception.h"
#include "esl/esl_os.h"
#include "esl/esl_thread_manager.h"

namespace {

const pthread_key_t invalid_tss_key = pthread_key_t(-1);

} // namespace

ESL_TSS_Adaptor_Base::ESL_TSS_Adaptor_Base() : tss_key_(invalid_tss_key), prev_(nullptr), next_(nullptr), linked_(false)
{
    // No destructor callback: values of ESL_Threads go through thread_stopped,
    // the rest with the adaptor.
    if (::pthread_key_create(&tss_key_, nullptr) != 0 || tss_key_ == invalid_tss_key)
    {
        ESL_OS::warn("Cannot allocate TSS key\n");
        throw ESL_Exception("Cannot allocate TSS key");
    }
}

ESL_TSS_Adaptor_Base::~ESL_TSS_Adaptor_Base()
{
    // Finds linked_ false when the derived destructor has already unlinked, and then leaves the
    // list alone.
    unlink();
    if (::pthread_key_delete(tss_key_) != 0)
        ESL_assert_failed(__FILE__, __LINE__, "ESL_OS::destroy_tss_key(tss_key_)");
}

void ESL_TSS_Adaptor_Base::set_value(void* p, const char* condition)
{
    if (::pthread_setspecific(tss_key_, p) != 0)
        ESL_assert_failed(__FILE__, __LINE__, condition);
}

void ESL_TSS_Adaptor_Base::link()
{
    std::lock_guard<ESL_Thread_Mutex> guard(ESL_Thread_Manager::mutex());
    ESL_TSS_Adaptor_Base*& head_ = ESL_Thread_Manager::adaptor_head();
    next_ = head_;
    if (next_)
        next_->prev_ = this;
    head_ = this;
    linked_ = true;
}

void ESL_TSS_Adaptor_Base::unlink()
{
    std::lock_guard<ESL_Thread_Mutex> guard(ESL_Thread_Manager::mutex());
    if (!linked_)
        return;
    ESL_TSS_Adaptor_Base*& head_ = ESL_Thread_Manager::adaptor_head();
    // With B linked after A the list is B, A; removing B, which has no prev_, moves the head to A.
    if (prev_)
    {
        ESL_ASSERT(prev_->next_ == this);
        prev_->next_ = next_;
    }
    else
    {
        ESL_ASSERT(head_ == this);
        head_ = next_;
    }
    if (next_)
    {
        ESL_ASSERT(next_->prev_ == this);
        next_->prev_ = prev_;
    }
    prev_ = next_ = nullptr;
    linked_ = false;
}
