// The version check the viewer asks on plain TCP before it opens the tunnel:
// every client version is compatible here, and no file is handed out.
#pragma once

#include "ipc/version_check.h"

class Version_Check_Servant : public IPC_UI_Update::UI_Update
{
public:
    // Each dispatcher makes its own and releases it.
    void release() override { delete this; }
    bool is_compatible(IPC_UI_Update::t_client_version* argument) override;
    void ReadFile(IPC_UI_Update::t_read_data* result, IPC_UI_Update::t_read_path* argument) override;
};
