// The network layer's process-wide settings: the current main server, the
// channel ends' buffer limit, the time quantum that every server gives each
// handle for input and for output in one pass, and the bounds that keep one
// hostile peer from exhausting the process; and the layer's start and stop.
#pragma once

#include <cstddef>

class ESL_INI_File;
class QJN_Srv;

namespace QJN_Net_Settings {

constexpr int default_time_quantum_ms = 5;
// Bounds for the quantum read from "config.ini": at least 1 ms, so that a
// handle always makes progress, and at most 1 s, so that one busy tunnel
// cannot stall the loop's other work.
constexpr int min_time_quantum_ms = 1;
constexpr int max_time_quantum_ms = 1000;
constexpr unsigned long default_buffer_size = 250000;
// Per tunnel: the channels it may hold at once, and the bytes its channels may
// hold together in unfinished RPC records and undelivered input.
constexpr unsigned default_max_channels_per_tunnel = 256;
constexpr size_t default_tunnel_memory_budget = 64u << 20;
// How long an accepted connection may take for its TLS handshake and HELLO.
constexpr int default_handshake_deadline_ms = 10000;

QJN_Srv* current_server();
void set_current_server(QJN_Srv* server);

unsigned long buffer_size();
void set_buffer_size(unsigned long size);

int time_quantum_ms();
void set_time_quantum_ms(int quantum_ms);
// Takes [Net] QJNTimeQuantum from "config.ini" as the program read it at its
// start (leading digits, clamped to the bounds above); a missing section or
// value changes nothing.
void load_time_quantum(const ESL_INI_File& config);

unsigned max_channels_per_tunnel();
void set_max_channels_per_tunnel(unsigned count);
size_t tunnel_memory_budget();
void set_tunnel_memory_budget(size_t bytes);
int handshake_deadline_ms();
void set_handshake_deadline_ms(int deadline_ms);

} // namespace QJN_Net_Settings

// Start and stop the TLS layer under the tunnels. The start takes the
// network's and the TLS layer's settings from "config.ini" as the program
// read it (an empty one: the defaults); it throws ESL_Exception, naming the
// file and the reason, when a file they name cannot be read.
void qjnet_init(bool anonymous_only, const ESL_INI_File& config);
void qjnet_shutdown();
