// What the peer's servants share: its options and its users. The RPC server
// hands it to each servant through the call's upcall context.
#pragma once

#include "peer_users.h"
#include "testpeer_options.h"

struct Peer_Context
{
    Testpeer_Options options;
    Peer_Users users;
};
