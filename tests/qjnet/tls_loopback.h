// Loopback plumbing for the TLS tests: a listener on 127.0.0.1, connected
// descriptor pairs, and a pump that drives both TLS ends from one thread.
#pragma once

#include <string>

class SSL_TCP_Socket;

class Loopback_Listener
{
public:
    Loopback_Listener();
    ~Loopback_Listener();
    Loopback_Listener(const Loopback_Listener&) = delete;
    Loopback_Listener& operator=(const Loopback_Listener&) = delete;

    int port() const { return port_; }
    // A connected client descriptor and its accepted partner; false on failure.
    bool connect_pair(int& client, int& server);
    // The next connection (waiting at most kHangBound), or -1.
    int accept_one();

private:
    int listener_ = -1;
    int port_ = 0;
};

// A descriptor connected to 127.0.0.1:port, or -1.
int connect_loopback(int port);

struct Pump_Result
{
    int writer_error = 0;
    int reader_error = 0;
    bool reader_saw_close = false;
    std::string received;
};

// Writes data on one end and reads on the other until everything arrived, an
// end fails, or kHangBound passes. Repeats would-block writes as the socket
// requires. A writer that failed may not have sent an alert: the reader gets
// only a moment more, and a test that needs the reader's failure reads on.
Pump_Result pump(SSL_TCP_Socket& writer, SSL_TCP_Socket& reader, const std::string& data);

// Reads until expected bytes arrived, the end fails or closes, or kHangBound passes.
Pump_Result read_from(SSL_TCP_Socket& reader, size_t expected);
