// The QJ system's voice-recording manager ("app:AT_VRM") as far as the viewer
// uses it: removing recordings. The rest answers neutrally.
#pragma once

#include "ipc/vrm.h"
#include "recording_remover.h"

struct Peer_Context;

class Recording_Manager_Servant : public IPC_VRManager::IVRManager
{
public:
    explicit Recording_Manager_Servant(const Peer_Context* context) : context_(context), remover_(context) {}

    // Each channel's dispatcher makes its own and releases it.
    void release() override { delete this; }
    void processMsg(IPC_VRManager::TVRMessage* argument) override {}
    void setLastPacket(IPC_VRManager::TVRLastPacket* argument) override {}
    // Only for a tunnel that has logged in.
    bool removeRecording(ESL_INT64 argument) override;
    ESL_INT32 getActiveSessions() override { return 0; }
    void getVRMid(DB_ID* result) override { *result = DB_ID{1, 0}; }
    ESL_INT64 getMaxMessageStorageSize() override { return 0; }
    void setMaxMessageStorageSize(ESL_INT64 argument) override {}
    void DropSession(ESL_INT32 argument) override {}

private:
    const Peer_Context* context_;
    Recording_Remover remover_;
};
