// Interfaces whose module tables share a generated file with one the peer
// serves, but which the peer itself does not serve: a call to them gets the
// dispatcher's error reply.
#include "ipc/version_check.h"

XRPC_Interface* IPC_SC::Application_Management::create_server(XRPC_Server_Dispatcher*)
{
    return nullptr;
}
