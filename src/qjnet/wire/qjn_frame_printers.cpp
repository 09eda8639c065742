/*
 * Prints message bodies through an XRPC_Debug_Printer. A DP_ function brackets its fields between
 * a begin and an end call, handing the printer the field name and value. Enumerations go through
 * the NAME_ functions first, so the printer receives the name and the number together. The bodies
 * printed with nothing but recipient_channel share one helper. The values are read and not
 * changed.
 */
#include "qjnet/wire/qjn_frame_printers.h"

#include "ipc/xrpc_debug_printer.h"

void DP_t_msg_global_request(XRPC_Debug_Printer* printer, const char* name, const t_msg_global_request* value)
{
    printer->begin_union(name, "t_msg_global_request", value);
    // Name and number are both passed, so a value without an enumerator, such as 7, still shows as
    // a number beside "<Unknown:eTL_Global_Request_Type>".
    printer->print_enum("request_type", NAME_eTL_Global_Request_Type(value->request_type), value->request_type);
    // The request type selects the arm, and my_hop is read for HELLO alone because it has no
    // meaning for the other values.
    switch (value->request_type)
    {
    case TL_GREQUEST_HELLO: printer->print_string("my_hop", value->my_hop); break;
    // A heartbeat carries nothing after its type, so there is no field to print.
    case TL_GREQUEST_HB: break;
    // An unknown type still falls through to end_union(), which keeps the begin and end calls
    // paired.
    default: printer->print_invalid_union(); break;
    }
    printer->end_union();
}

void DP_t_msg_channel_open(XRPC_Debug_Printer* printer, const char* name, const t_msg_channel_open* value)
{
    printer->begin_struct(name, "t_msg_channel_open", value);
    printer->print_u_int32("sender_channel", value->sender_channel);
    printer->print_u_int32("initial_window_size", value->initial_window_size);
    printer->print_u_short("max_packet_size", value->max_packet_size);
    printer->print_string("channel_addressee", value->channel_addressee);
    printer->end_struct();
}

void DP_t_msg_channel_open_confirm(XRPC_Debug_Printer* printer, const char* name,
                                   const t_msg_channel_open_confirm* value)
{
    printer->begin_struct(name, "t_msg_channel_open_confirm", value);
    printer->print_u_int32("recipient_channel", value->recipient_channel);
    printer->print_u_int32("sender_channel", value->sender_channel);
    printer->print_u_int32("initial_window_size", value->initial_window_size);
    printer->print_u_short("max_packet_size", value->max_packet_size);
    printer->end_struct();
}

void DP_t_msg_channel_open_failure(XRPC_Debug_Printer* printer, const char* name,
                                   const t_msg_channel_open_failure* value)
{
    printer->begin_struct(name, "t_msg_channel_open_failure", value);
    printer->print_u_int32("recipient_channel", value->recipient_channel);
    // For example, reason 2 arrives as "TL_RC_OPEN_CONNECT_FAILED" with the number 2.
    printer->print_enum("reason_code", NAME_eTL_Reason_Code(value->reason_code), value->reason_code);
    printer->print_string("description", value->description);
    printer->end_struct();
}

void DP_t_msg_channel_windows_adjust(XRPC_Debug_Printer* printer, const char* name,
                                     const t_msg_channel_windows_adjust* value)
{
    printer->begin_struct(name, "t_msg_channel_windows_adjust", value);
    printer->print_u_int32("recipient_channel", value->recipient_channel);
    printer->print_u_int32("bytes_to_add", value->bytes_to_add);
    printer->end_struct();
}

namespace {

// Since value is untyped here and serves only to identify the struct to begin_struct(), the caller
// must read recipient_channel itself and pass it along with the type's name.
void print_recipient_only(XRPC_Debug_Printer* printer, const char* name, const char* type_name, const void* value,
                          ESL_UINT32 recipient_channel)
{
    printer->begin_struct(name, type_name, value);
    printer->print_u_int32("recipient_channel", recipient_channel);
    printer->end_struct();
}

} // namespace

void DP_t_msg_channel_data(XRPC_Debug_Printer* printer, const char* name, const t_msg_channel_data* value)
{
    // The payload does not appear in this output; the frame reader hands it to the handler
    // separately from this struct.
    print_recipient_only(printer, name, "t_msg_channel_data", value, value->recipient_channel);
}

void DP_t_msg_channel_eof(XRPC_Debug_Printer* printer, const char* name, const t_msg_channel_eof* value)
{
    print_recipient_only(printer, name, "t_msg_channel_eof", value, value->recipient_channel);
}

void DP_t_msg_channel_close(XRPC_Debug_Printer* printer, const char* name, const t_msg_channel_close* value)
{
    print_recipient_only(printer, name, "t_msg_channel_close", value, value->recipient_channel);
}
