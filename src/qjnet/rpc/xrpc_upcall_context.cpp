/*
 * Finds the calling thread's context through a process-wide singleton of thread-specific storage.
 */
#include "qjnet/rpc/xrpc_upcall_context.h"

#include "esl/esl_singleton.h"
#include "esl/esl_tss.h"

t_xrpc_upcall_context* t_xrpc_upcall_context::current()
{
    return ESL_Singleton<ESL_TSS_Adaptor<t_xrpc_upcall_context>>::instance()->ptr();
}
