// The connections report of a network server, written to standard output:
// its tunnels with their channels and buffers, and channel ends that no
// channel names.
#pragma once

#include <cstdio>
#include <map>

#include "esl/esl_string.h"

class QJN_handle;
class QJN_handle_counters;

class QJN_connections_report
{
public:
    // handles: the server's handles by id. Server thread.
    static void print(FILE* out, const ESL_String& own_hop, const QJN_handle_counters& counters,
                      const std::map<int, QJN_handle*>& handles);
};
