/*
 * Passes a viewer's removal request to the remover once the login check admits the call, and
 * creates servants from the current call's context.
 */
#include "recording_manager_servant.h"

#include "peer_context.h"
#include "qjnet/rpc/xrpc_upcall_context.h"

bool Recording_Manager_Servant::removeRecording(ESL_INT64 argument)
{
    return context_->logins.admit_current_call("removeRecording") && remover_.remove(argument);
}

XRPC_Interface* IPC_VRManager::IVRManager::create_server(XRPC_Server_Dispatcher*)
{
    const auto* context = static_cast<const Peer_Context*>(t_xrpc_upcall_context::current()->user_value);
    return context ? new Recording_Manager_Servant(context) : nullptr;
}
