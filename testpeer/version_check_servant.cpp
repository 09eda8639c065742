/*
 * Answers version checks with the verdict of the shared fault settings, prints each one, and
 * refuses every file read; create_server takes the context from the upcall being served.
 */
#include "version_check_servant.h"

#include <cstdio>

#include "peer_context.h"
#include "qjnet/rpc/xrpc_upcall_context.h"

bool Version_Check_Servant::is_compatible(IPC_UI_Update::t_client_version* argument)
{
    const bool compatible = !context_ || !context_->faults.versions_refused();
    std::printf("version check: %s%s\n", argument->version ? argument->version : "(none)",
                compatible ? "" : " (refused)");
    // Flushed so that a reader on a pipe sees the line at once.
    std::fflush(stdout);
    return compatible;
}

void Version_Check_Servant::ReadFile(IPC_UI_Update::t_read_data* result, IPC_UI_Update::t_read_path*)
{
    result->ok = false;
}

XRPC_Interface* IPC_UI_Update::UI_Update::create_server(XRPC_Server_Dispatcher*)
{
    return new Version_Check_Servant(static_cast<const Peer_Context*>(t_xrpc_upcall_context::current()->user_value));
}
