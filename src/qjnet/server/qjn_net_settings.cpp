/*
 * Holds process-wide network settings, each in an atomic of its own, so that threads may read them
 * while another sets them. qjnet_init loads the time quantum and the TLS settings from the
 * configuration before it initialises the TLS library; qjnet_shutdown waits for the disconnect
 * notifiers before it shuts that library down. The other numbers keep their defaults until a
 * setter is called.
 */
#include "qjnet/server/qjn_net_settings.h"

#include <atomic>
#include <chrono>

#include "esl/esl_ini_file.h"
#include "esl/esl_string_list.h"
#include "qjnet/server/qjn_disconnect_notify_thread.h"
#include "qjnet/tls/ssl_tcp_socket.h"

namespace {

// Long enough for a callback that posts an event; the thread manager's own
// wait for self-deleting threads follows.
constexpr std::chrono::milliseconds disconnect_notify_wait{5000};

std::atomic<QJN_Srv*> current_main_server{nullptr};
// Relaxed order is enough for the numbers from here on, as each stands alone; a reader may see one
// new value beside an old one.
std::atomic<unsigned long> channel_buffer_size{QJN_Net_Settings::default_buffer_size};
std::atomic<int> time_quantum{QJN_Net_Settings::default_time_quantum_ms};
std::atomic<unsigned> channels_per_tunnel{QJN_Net_Settings::default_max_channels_per_tunnel};
std::atomic<size_t> memory_per_tunnel{QJN_Net_Settings::default_tunnel_memory_budget};
std::atomic<int> handshake_deadline{QJN_Net_Settings::default_handshake_deadline_ms};

// The leading decimal digits, saturated at the upper bound.
int leading_number(const char* text)
{
    // Text such as 25ms gives 25 if the bound allows it; text without a leading digit gives 0,
    // which the setter then clamps.
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + (*text - '0');
        // Checked after each digit, so value cannot overflow however long the row of digits is.
        if (value > QJN_Net_Settings::max_time_quantum_ms)
            return QJN_Net_Settings::max_time_quantum_ms;
    }
    return static_cast<int>(value);
}

} // namespace

QJN_Srv* QJN_Net_Settings::current_server()
{
    return current_main_server.load(std::memory_order_acquire);
}

void QJN_Net_Settings::set_current_server(QJN_Srv* server)
{
    // Pairs with the acquire in current_server: a thread that gets the pointer also sees what was
    // written to the server before this store.
    current_main_server.store(server, std::memory_order_release);
}

unsigned long QJN_Net_Settings::buffer_size()
{
    return channel_buffer_size.load(std::memory_order_relaxed);
}

void QJN_Net_Settings::set_buffer_size(unsigned long size)
{
    channel_buffer_size.store(size, std::memory_order_relaxed);
}

int QJN_Net_Settings::time_quantum_ms()
{
    return time_quantum.load(std::memory_order_relaxed);
}

void QJN_Net_Settings::set_time_quantum_ms(int quantum_ms)
{
    if (quantum_ms < min_time_quantum_ms)
        quantum_ms = min_time_quantum_ms;
    if (quantum_ms > max_time_quantum_ms)
        quantum_ms = max_time_quantum_ms;
    time_quantum.store(quantum_ms, std::memory_order_relaxed);
}

void QJN_Net_Settings::load_time_quantum(const ESL_INI_File& config)
{
    ESL_String_List entries;
    // A missing section, like an empty value below, leaves the current quantum as it is.
    if (!config.get_entries("Net", entries))
        return;
    ESL_String value = entries.get_value("QJNTimeQuantum");
    if (!value.empty())
        set_time_quantum_ms(leading_number(value.c_str()));
}

unsigned QJN_Net_Settings::max_channels_per_tunnel()
{
    return channels_per_tunnel.load(std::memory_order_relaxed);
}

void QJN_Net_Settings::set_max_channels_per_tunnel(unsigned count)
{
    channels_per_tunnel.store(count, std::memory_order_relaxed);
}

size_t QJN_Net_Settings::tunnel_memory_budget()
{
    return memory_per_tunnel.load(std::memory_order_relaxed);
}

void QJN_Net_Settings::set_tunnel_memory_budget(size_t bytes)
{
    memory_per_tunnel.store(bytes, std::memory_order_relaxed);
}

int QJN_Net_Settings::handshake_deadline_ms()
{
    return handshake_deadline.load(std::memory_order_relaxed);
}

void QJN_Net_Settings::set_handshake_deadline_ms(int deadline_ms)
{
    handshake_deadline.store(deadline_ms, std::memory_order_relaxed);
}

void qjnet_init(bool anonymous_only, const ESL_INI_File& config)
{
    QJN_Net_Settings::load_time_quantum(config);
    // The configuration is applied to a copy, which replaces the current settings only when
    // loading is done.
    TLS_Settings settings = TLS_Settings::current();
    settings.load_config(config);
    TLS_Settings::set_current(settings);
    SSL_TCP_Socket::init_library(anonymous_only);
}

void qjnet_shutdown()
{
    // A tunnel lost during shut-down may still be reporting it.
    QJN_disconnect_notify_thread::join_all(disconnect_notify_wait);
    // The wait above for callbacks is bounded at 5 s, so one that does not return cannot keep
    // shut-down from getting here.
    SSL_TCP_Socket::shutdown_library();
}
