// The printers of the primitive types, typed and in the IPC_DP_Proc form
// that print_array receives, and the element printer of enumerations.
#pragma once

#include "esl/esl_types.h"
#include "ipc/xrpc_debug_printer.h"

// Overload resolution takes these when the argument points to exactly the named type. A pointer to
// another type, such as an enumeration, converts to const void* and selects the overloads below.
void DP_char(XRPC_Debug_Printer* printer, const char* name, const ESL_INT8* value);
void DP_u_char(XRPC_Debug_Printer* printer, const char* name, const ESL_UINT8* value);
void DP_short(XRPC_Debug_Printer* printer, const char* name, const ESL_INT16* value);
void DP_u_short(XRPC_Debug_Printer* printer, const char* name, const ESL_UINT16* value);
void DP_int32(XRPC_Debug_Printer* printer, const char* name, const ESL_INT32* value);
void DP_u_int32(XRPC_Debug_Printer* printer, const char* name, const ESL_UINT32* value);
void DP_hyper(XRPC_Debug_Printer* printer, const char* name, const ESL_INT64* value);
void DP_u_hyper(XRPC_Debug_Printer* printer, const char* name, const ESL_UINT64* value);
void DP_bool(XRPC_Debug_Printer* printer, const char* name, const bool* value);
void DP_float(XRPC_Debug_Printer* printer, const char* name, const float* value);

// The value must point to the type that the typed overload of the same name takes, since the cast
// cannot check it. Where an IPC_DP_Proc is expected, the signature selects this form.
void DP_char(XRPC_Debug_Printer* printer, const char* name, const void* value);
void DP_u_char(XRPC_Debug_Printer* printer, const char* name, const void* value);
void DP_short(XRPC_Debug_Printer* printer, const char* name, const void* value);
void DP_u_short(XRPC_Debug_Printer* printer, const char* name, const void* value);
void DP_int32(XRPC_Debug_Printer* printer, const char* name, const void* value);
void DP_u_int32(XRPC_Debug_Printer* printer, const char* name, const void* value);
void DP_hyper(XRPC_Debug_Printer* printer, const char* name, const void* value);
void DP_u_hyper(XRPC_Debug_Printer* printer, const char* name, const void* value);
void DP_bool(XRPC_Debug_Printer* printer, const char* name, const void* value);
void DP_float(XRPC_Debug_Printer* printer, const char* name, const void* value);

// Asserts that none of the three pointers is null. The template below needs this declaration.
void IPC_check_printer_arguments(XRPC_Debug_Printer* printer, const char* name, const void* value);

// Prints one element of an array of enumerations with its text.
template <class E, const char* (*Name)(ESL_INT32)>
void IPC_dp_enum_proc(XRPC_Debug_Printer* printer, const char* name, const void* value)
{
    // Must run before the next line dereferences value.
    IPC_check_printer_arguments(printer, name, value);
    const E e = *static_cast<const E*>(value);
    // Name is a template argument, so the function keeps the plain printer signature. E must
    // convert to ESL_INT32 implicitly, which a scoped enumeration does not.
    printer->print_enum(name, Name(e), e);
}
