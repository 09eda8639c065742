// The receiver of the generated DP_ printers: tools that want to show a
// protocol value implement it; the printers walk the value and call it once
// per field, passing names and values, never formatting anything themselves.
#pragma once

#include "esl/esl_types.h"

class XRPC_Debug_Printer;

// A printer of one value, as print_array receives it for the elements.
typedef void (*IPC_DP_Proc)(XRPC_Debug_Printer* printer, const char* name, const void* value);

class XRPC_Debug_Printer
{
public:
    virtual void print_char(const char* name, ESL_INT8 value) = 0;
    virtual void print_u_char(const char* name, ESL_UINT8 value) = 0;
    virtual void print_short(const char* name, ESL_INT16 value) = 0;
    virtual void print_u_short(const char* name, ESL_UINT16 value) = 0;
    virtual void print_int32(const char* name, ESL_INT32 value) = 0;
    virtual void print_u_int32(const char* name, ESL_UINT32 value) = 0;
    virtual void print_hyper(const char* name, ESL_INT64 value) = 0;
    virtual void print_u_hyper(const char* name, ESL_UINT64 value) = 0;
    virtual void print_bool(const char* name, bool value) = 0;
    virtual void print_float(const char* name, float value) = 0;
    // No generated printer calls it; it keeps the table's order.
    virtual void print_double(const char* name, double value) = 0;
    // text comes from the enumeration's NAME_ function.
    virtual void print_enum(const char* name, const char* text, ESL_INT32 value) = 0;
    // text may be null: an absent text, or a secret withheld.
    virtual void print_string(const char* name, const char* text) = 0;
    virtual void print_fixedstring(const char* name, const char* buffer, ESL_UINT32 capacity) = 0;
    // data may be null with length 0: a secret withheld.
    virtual void print_opaque(const char* name, const void* data, ESL_UINT32 length) = 0;
    virtual void print_array(const char* name, const void* first, ESL_UINT32 count, ESL_UINT32 element_size,
                             IPC_DP_Proc element_printer) = 0;
    virtual void begin_struct(const char* name, const char* type_name, const void* value) = 0;
    virtual void begin_union(const char* name, const char* type_name, const void* value) = 0;
    virtual void end_struct() = 0;
    virtual void end_union() = 0;
    // A union whose discriminator it does not list.
    virtual void print_invalid_union() = 0;
    virtual ~XRPC_Debug_Printer() = default;
};
