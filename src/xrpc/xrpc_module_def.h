// The static tables that describe a served module to the dispatcher: its
// interfaces by id, and each interface's members by id. The protocol
// generator emits them; an entry with no members or no stub marks an unused id.
#pragma once

#include "esl/esl_types.h"

class XRPC_Interface;
class XRPC_Server_Connection;
class XRPC_Server_Dispatcher;
struct XRPC_Interface_Def;

// "XMD" in memory order; registration refuses a table without it.
constexpr ESL_UINT32 XRPC_MODULE_DEF_MAGIC = 0x444D58;

// Decodes the arguments, calls the servant and sends the reply (if any).
typedef void (*XRPC_Member_Stub)(XRPC_Server_Connection* connection, XRPC_Interface* servant,
                                 const XRPC_Interface_Def* interface);
// Makes the interface's servant on its first call; null is an error.
typedef XRPC_Interface* (*XRPC_Servant_Factory)(XRPC_Server_Dispatcher* dispatcher);

struct XRPC_Member_Def
{
    XRPC_Member_Stub stub_;
    // The generator's own word; the dispatcher does not read it.
    ESL_UINT32 flags_;
    const char* name_;
};

struct XRPC_Interface_Def
{
    ESL_UINT32 member_count_;
    XRPC_Servant_Factory factory_;
    const XRPC_Member_Def* members_;
    ESL_UINT32 hash_;
    const char* name_;
};

struct XRPC_Module_Def
{
    ESL_UINT32 magic_;
    // The top byte of the call ids that reach this module.
    ESL_INT32 id_;
    ESL_UINT32 interface_count_;
    const XRPC_Interface_Def* interfaces_;
    const char* name_;
};
