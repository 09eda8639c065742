// How a channel end's output is buffered, chosen by the first hop of the
// channel's address.
#pragma once

enum QJN_out_buffering_rule
{
    QJN_OBR_UNDEFINED = 0,
    // Waits while the end is held.
    QJN_OBR_NO_BUFFER = 1,
    // Caches; waits when the cache reaches the buffer limit.
    QJN_OBR_BUFFER = 2,
    // Caches; fails when the cache reaches the buffer limit.
    QJN_OBR_BUFFER_OR_DISCONNECT = 3
};

// "undefined", "no-buffer", "buffer" or "buffer_or_disconnect".
const char* qjn_buffering_rule_name(int rule);
// The rule a first hop names, or QJN_OBR_UNDEFINED when it names none.
QJN_out_buffering_rule qjn_buffering_rule_of(const char* hop);
