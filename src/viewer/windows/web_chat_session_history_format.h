// The web chat transcript's message element: its value type, its parser and
// writer, and a readable line for each message.
#pragma once

#include <string_view>

#include "esl/esl_string.h"
#include "esl/esl_types.h"
#include "ipc/common_types.h"

// Every message element starts with this head and ends with this end.
constexpr std::string_view kHistoryMsgHead = "<m v=\"";
constexpr std::string_view kHistoryMsgEnd = "</m>";

enum HistoryMsgType
{
    HMT_Text = 0,
    HMT_SenderState = 1
};

struct HistoryMsg
{
    int senderType = 0; // 0 Customer, 1 Agent, 2 Invite, 3 System
    int senderState = 0;
    ESL_String senderName; // UTF-8
    TID senderId = {0xFFFF, 0};
    int type = HMT_Text;
    ESL_INT64 time = 0; // seconds since 1970, UTC
    ESL_String text;    // UTF-8, text messages only
    int state = 0;      // state changes only: 0 left, 1 monitor, 2 whisper, 3 entered
};

// Parses one element; a malformed one is logged and gives false.
bool str2hmsg(const ESL_String& text, HistoryMsg& msg);
ESL_String hmsg2str(const HistoryMsg& msg);
// str2hmsg(text, msg) when toMessage, else text := hmsg2str(msg) and true.
bool convertHistoryMsg(HistoryMsg& msg, ESL_String& text, bool toMessage);
// "yyyy-mm-dd hh:mm:ss | Agent <name> [idx.hash]: text" in local time.
ESL_String hmsg2line(const HistoryMsg& msg);
