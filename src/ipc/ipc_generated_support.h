// Everything the generated protocol code includes: the XDR runtime, the
// call and dispatch interfaces, and the helpers of the generated coders and
// printers.
#pragma once

#include <type_traits>

#include "esl/esl_assert.h"
#include "esl/esl_types.h"
#include "ipc/ipc_counted.h"
#include "ipc/text/ipc_enum_text.h"
#include "ipc/ipc_free_guard.h"
#include "ipc/ipc_primitive_coders.h"
#include "ipc/ipc_primitive_printers.h"
#include "ipc/xrpc_debug_printer.h"
#include "xrpc/xdr_stream.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_client_connection.h"
#include "xrpc/xrpc_errors.h"
#include "xrpc/xrpc_module_def.h"
#include "xrpc/xrpc_server_connection.h"

class XRPC_Server_Dispatcher;

// What a printer receives in place of a secret fixed string.
inline constexpr char IPC_SECRET_TEXT[] = "*****";
