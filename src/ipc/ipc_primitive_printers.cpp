/*
 * Defines a typed printer and a void* printer for each primitive type, both from one macro. The
 * void* form casts and calls the typed one, which checks its arguments before it reads the value
 * and passes it to the matching print method.
 */
#include "ipc/ipc_primitive_printers.h"

#include "esl/esl_assert.h"

void IPC_check_printer_arguments(XRPC_Debug_Printer* printer, const char* name, const void* value)
{
    const void* const xp = printer;
    const void* const p = value;
    ESL_ASSERT(xp && name && p);
}

// For char the pasting yields DP_char and a call to print_char. The cast in the void* form selects
// the typed overload; without it the function would call itself forever.
#define IPC_DEFINE_PRIMITIVE_PRINTER(type_name, c_type)                                                                \
    void DP_##type_name(XRPC_Debug_Printer* printer, const char* name, const c_type* value)                            \
    {                                                                                                                  \
        IPC_check_printer_arguments(printer, name, value);                                                             \
        printer->print_##type_name(name, *value);                                                                      \
    }                                                                                                                  \
    void DP_##type_name(XRPC_Debug_Printer* printer, const char* name, const void* value)                              \
    {                                                                                                                  \
        DP_##type_name(printer, name, static_cast<const c_type*>(value));                                              \
    }

// Each pair must agree with the header: another C type here would define a new overload and leave
// the declared one undefined.
IPC_DEFINE_PRIMITIVE_PRINTER(char, ESL_INT8)
IPC_DEFINE_PRIMITIVE_PRINTER(u_char, ESL_UINT8)
IPC_DEFINE_PRIMITIVE_PRINTER(short, ESL_INT16)
IPC_DEFINE_PRIMITIVE_PRINTER(u_short, ESL_UINT16)
IPC_DEFINE_PRIMITIVE_PRINTER(int32, ESL_INT32)
IPC_DEFINE_PRIMITIVE_PRINTER(u_int32, ESL_UINT32)
IPC_DEFINE_PRIMITIVE_PRINTER(hyper, ESL_INT64)
IPC_DEFINE_PRIMITIVE_PRINTER(u_hyper, ESL_UINT64)
IPC_DEFINE_PRIMITIVE_PRINTER(bool, bool)
IPC_DEFINE_PRIMITIVE_PRINTER(float, float)
