#include "version_check_servant.h"

#include <cstdio>

bool Version_Check_Servant::is_compatible(IPC_UI_Update::t_client_version* argument)
{
    std::printf("version check: %s\n", argument->version ? argument->version : "(none)");
    std::fflush(stdout);
    return true;
}

void Version_Check_Servant::ReadFile(IPC_UI_Update::t_read_data* result, IPC_UI_Update::t_read_path*)
{
    result->ok = false;
}

XRPC_Interface* IPC_UI_Update::UI_Update::create_server(XRPC_Server_Dispatcher*)
{
    return new Version_Check_Servant;
}
