// Debug printers of the tunnel's message bodies: each names its type and
// prints every field under its wire name, enumerations with their value names.
#pragma once

#include "qjnet/wire/qjn_frame_bodies.h"

class XRPC_Debug_Printer;

void DP_t_msg_global_request(XRPC_Debug_Printer* printer, const char* name, const t_msg_global_request* value);
void DP_t_msg_channel_open(XRPC_Debug_Printer* printer, const char* name, const t_msg_channel_open* value);
void DP_t_msg_channel_open_confirm(XRPC_Debug_Printer* printer, const char* name,
                                   const t_msg_channel_open_confirm* value);
void DP_t_msg_channel_open_failure(XRPC_Debug_Printer* printer, const char* name,
                                   const t_msg_channel_open_failure* value);
void DP_t_msg_channel_windows_adjust(XRPC_Debug_Printer* printer, const char* name,
                                     const t_msg_channel_windows_adjust* value);
void DP_t_msg_channel_data(XRPC_Debug_Printer* printer, const char* name, const t_msg_channel_data* value);
void DP_t_msg_channel_eof(XRPC_Debug_Printer* printer, const char* name, const t_msg_channel_eof* value);
void DP_t_msg_channel_close(XRPC_Debug_Printer* printer, const char* name, const t_msg_channel_close* value);
