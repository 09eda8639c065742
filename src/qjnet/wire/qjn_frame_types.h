// The tunnel's frame layout constants and the enumerations that travel in its
// frames, with their value-name functions for log lines.
#pragma once

#include <cstddef>

#include "esl/esl_types.h"

// No frame, its 4-byte header included, is longer.
constexpr size_t MAX_TUNNEL_PACKET_SIZE = 4128;
// Length and type, both 2-byte big-endian.
constexpr size_t TL_FRAME_HEADER_SIZE = 4;
// Header and recipient_channel in front of every data frame's payload.
constexpr size_t TL_DATA_FRAME_PREFIX_SIZE = 8;
// The most body bytes a frame can carry.
constexpr size_t TL_MAX_BODY_SIZE = MAX_TUNNEL_PACKET_SIZE - TL_FRAME_HEADER_SIZE;

// What this side announces in CHANNEL_OPEN and CHANNEL_OPEN_CONFIRMATION.
constexpr ESL_UINT32 TL_INITIAL_WINDOW_SIZE = 32768;
constexpr ESL_UINT16 TL_MAX_PACKET_SIZE = MAX_TUNNEL_PACKET_SIZE;

enum eTL_MSG
{
    TL_MSG_GLOBAL_REQUEST = 0,
    TL_MSG_REQUEST_SUCCESS = 1,
    TL_MSG_REQUEST_FAILURE = 2,
    TL_MSG_CHANNEL_OPEN = 3,
    TL_MSG_CHANNEL_OPEN_CONFIRMATION = 4,
    TL_MSG_CHANNEL_OPEN_FAILURE = 5,
    TL_MSG_CHANNEL_WINDOW_ADJUST = 6,
    TL_MSG_CHANNEL_DATA = 7,
    TL_MSG_CHANNEL_EXTENDED_DATA = 8,
    TL_MSG_CHANNEL_EOF = 9,
    TL_MSG_CHANNEL_CLOSE = 10,
    TL_MSG_CHANNEL_REQUEST = 11,
    TL_MSG_CHANNEL_SUCCESS = 12,
    TL_MSG_CHANNEL_FAILURE = 13
};
constexpr int TL_MSG_LAST = TL_MSG_CHANNEL_FAILURE;

enum eTL_Global_Request_Type
{
    TL_GREQUEST_HELLO = 0,
    TL_GREQUEST_HB = 1
};

enum eTL_Reason_Code
{
    TL_RC_SUCCESS = 0,
    TL_RC_OPEN_ADMINISTRATIVELY_PROHIBITIED = 1,
    TL_RC_OPEN_CONNECT_FAILED = 2,
    TL_RC_UNKNOWN_CHANNEL_TYPE = 3,
    TL_RC_OPEN_RESOURCE_SHORTAGE = 4
};

// The enumerator's name, or "<Unknown:type>" for other values.
const char* NAME_eTL_MSG(ESL_INT32 value);
const char* NAME_eTL_Global_Request_Type(ESL_INT32 value);
const char* NAME_eTL_Reason_Code(ESL_INT32 value);
