// The version check the viewer asks on plain TCP before it opens the tunnel:
// every client version is compatible unless a fault says otherwise, and no
// file is handed out.
#pragma once

#include "ipc/version_check.h"

struct Peer_Context;

class Version_Check_Servant : public IPC_UI_Update::UI_Update
{
public:
    // Without a context (a listener of its own) every version is compatible.
    explicit Version_Check_Servant(const Peer_Context* context) : context_(context) {}

    // Each dispatcher makes its own and releases it.
    void release() override { delete this; }
    bool is_compatible(IPC_UI_Update::t_client_version* argument) override;
    void ReadFile(IPC_UI_Update::t_read_data* result, IPC_UI_Update::t_read_path* argument) override;

private:
    const Peer_Context* context_;
};
