/*
 * Turns each decoded tunnel message into one line of text appended to messages, so a test can
 * compare a whole exchange, including its order, with a list of strings. Every handler returns
 * result unchanged, which lets a test choose what the caller sees.
 */
#include "fakes/recording_frame_handler.h"

int Recording_Frame_Handler::on_global_request(const t_msg_global_request& message)
{
    if (message.request_type == TL_GREQUEST_HELLO)
    {
        // Set by a hello and not cleared by later messages.
        hello = true;
        messages.push_back(std::string("hello ") + message.my_hop);
    }
    else
    {
        // Any request type other than hello is written as "hb".
        messages.push_back("hb");
    }
    return result;
}

int Recording_Frame_Handler::on_channel_open(const t_msg_channel_open& message)
{
    // Fields follow in the order channel, window, packet size, addressee: channel 3 with window
    // 1000 and packet size 500 for port:1 gives "open 3 1000 500 port:1".
    messages.push_back("open " + std::to_string(message.sender_channel) + " " +
                       std::to_string(message.initial_window_size) + " " + std::to_string(message.max_packet_size) +
                       " " + message.channel_addressee);
    return result;
}

int Recording_Frame_Handler::on_channel_open_confirm(const t_msg_channel_open_confirm& message)
{
    // The recipient's channel comes first here, then the sender's, so swapped numbers show up in
    // the text.
    messages.push_back("confirm " + std::to_string(message.recipient_channel) + " " +
                       std::to_string(message.sender_channel) + " " + std::to_string(message.initial_window_size) +
                       " " + std::to_string(message.max_packet_size));
    return result;
}

int Recording_Frame_Handler::on_channel_open_failure(const t_msg_channel_open_failure& message)
{
    messages.push_back("failure " + std::to_string(message.recipient_channel) + " " +
                       std::to_string(message.reason_code) + " " + message.description);
    return result;
}

int Recording_Frame_Handler::on_window_adjust(const t_msg_channel_windows_adjust& message)
{
    messages.push_back("adjust " + std::to_string(message.recipient_channel) + " " +
                       std::to_string(message.bytes_to_add));
    return result;
}

int Recording_Frame_Handler::on_channel_data(ESL_UINT32 recipient_channel, const char* payload, size_t length)
{
    // The payload is copied by its length, so it needs no terminator and may contain zero bytes.
    messages.push_back("data " + std::to_string(recipient_channel) + " " + std::string(payload, length));
    return result;
}

int Recording_Frame_Handler::on_channel_close(const t_msg_channel_close& message)
{
    messages.push_back("close " + std::to_string(message.recipient_channel));
    return result;
}
