// The caller's side of the RPC runtime as the generated client stubs see it:
// a connection that makes one remote call at a time, and the base of every
// generated stub and servant.
#pragma once

#include "esl/esl_types.h"
#include "xrpc/xdr_stream.h"

class XRPC_Client_Connection
{
public:
    // Call flag: send the request and return without waiting for a reply.
    static constexpr ESL_UINT32 ONE_WAY = 0x01;
    // Call flag: the arguments or the results can hold a secret, so every
    // buffer they pass through is wiped once used.
    static constexpr ESL_UINT32 SENSITIVE = 0x02;

    // Makes one remote call: encodes arguments with argument_coder, and
    // unless flags has ONE_WAY decodes the reply's results into result with
    // result_coder (the caller frees them with XDR_Free, also after a
    // decoding error). Returns 0; every failure is thrown as an XRPC_Error.
    virtual ESL_INT32 call(ESL_INT32 call_id, ESL_UINT32 hash, void* result, XDR_Proc result_coder, void* arguments,
                           XDR_Proc argument_coder, ESL_UINT32 flags) = 0;
    virtual ~XRPC_Client_Connection() = default;
};

class XRPC_Interface
{
public:
    // Gives up the caller's hold on a stub or servant.
    virtual void release() = 0;
    virtual ~XRPC_Interface() = default;
};
