// The XDR bodies of the tunnel's messages and their coders: one coder per
// body encodes, decodes (every length checked against the bytes left in the
// frame before anything is allocated) and frees.
#pragma once

#include "esl/esl_types.h"
#include "qjnet/wire/qjn_frame_types.h"

class XDR_Stream;

struct t_msg_global_request
{
    ESL_INT32 request_type = TL_GREQUEST_HB; // eTL_Global_Request_Type
    char* my_hop = nullptr;                  // TL_GREQUEST_HELLO only
};

struct t_msg_channel_open
{
    ESL_UINT32 sender_channel = 0;
    ESL_UINT32 initial_window_size = 0;
    ESL_UINT16 max_packet_size = 0;
    char* channel_addressee = nullptr;
};

struct t_msg_channel_open_confirm
{
    ESL_UINT32 recipient_channel = 0;
    ESL_UINT32 sender_channel = 0;
    ESL_UINT32 initial_window_size = 0;
    ESL_UINT16 max_packet_size = 0;
};

struct t_msg_channel_open_failure
{
    ESL_UINT32 recipient_channel = 0;
    ESL_INT32 reason_code = TL_RC_SUCCESS; // eTL_Reason_Code
    char* description = nullptr;
};

struct t_msg_channel_windows_adjust
{
    ESL_UINT32 recipient_channel = 0;
    ESL_UINT32 bytes_to_add = 0;
};

// Only the prefix: the payload follows raw, to the end of the frame.
struct t_msg_channel_data
{
    ESL_UINT32 recipient_channel = 0;
};

struct t_msg_channel_eof
{
    ESL_UINT32 recipient_channel = 0;
};

struct t_msg_channel_close
{
    ESL_UINT32 recipient_channel = 0;
};

// An unknown request_type throws the invalid-union error naming "t_msg_global_request".
void XDR_t_msg_global_request(XDR_Stream* stream, void* value);
void XDR_t_msg_channel_open(XDR_Stream* stream, void* value);
void XDR_t_msg_channel_open_confirm(XDR_Stream* stream, void* value);
void XDR_t_msg_channel_open_failure(XDR_Stream* stream, void* value);
void XDR_t_msg_channel_windows_adjust(XDR_Stream* stream, void* value);
void XDR_t_msg_channel_data(XDR_Stream* stream, void* value);
void XDR_t_msg_channel_eof(XDR_Stream* stream, void* value);
void XDR_t_msg_channel_close(XDR_Stream* stream, void* value);
