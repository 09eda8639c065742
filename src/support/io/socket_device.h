// A blocking TCP connection that the RPC runtime reads and writes as its byte
// socket: every wait is cut into 20 ms steps, each call has one time-out for
// all its waits, and every failure is thrown as an XRPC_Communication_Error.
#pragma once

#include <cstddef>

#include <QHostAddress>

#include "esl/esl_types.h"
#include "ipc/qj_socket_device.h"

class SocketDevice : public QJ_Socket_Device
{
public:
    static constexpr ESL_INT64 kDefaultTimeoutMs = 30000;

    // The time-out bounds the connect and each read, read_exact and write;
    // only tests choose a shorter one.
    explicit SocketDevice(ESL_INT64 timeoutMs = kDefaultTimeoutMs);
    ~SocketDevice() override;
    SocketDevice(const SocketDevice&) = delete;
    SocketDevice& operator=(const SocketDevice&) = delete;

    // Connects to the address and the port cut to 16 bits, dropping any
    // earlier connection. False on failure; error() then tells why.
    virtual bool connect(const QHostAddress& address, unsigned int port);
    bool connect(const IP_Addr& host, ESL_UINT16 port) override;
    void close();
    // True while a connection is open.
    bool isValid() const { return fd_ >= 0; }
    // The system error number of the last failed connect, 0 after a good one.
    int error() const override { return error_; }
    // This end's address of the connection; null when not connected.
    QHostAddress localAddress() const;
    // The other end's address; version 0 when not connected.
    IP_Addr peer_address() const override;

    size_t read(void* destination, size_t n) override;
    void read_exact(void* destination, size_t n) override;
    void write(const void* source, size_t n) override;

private:
    enum class Step
    {
        timed_out,
        ready,
        failed
    };
    // The where texts of one reading operation's failures.
    struct Read_Texts
    {
        const char* timed_out;
        const char* io;
    };

    Step waitStep(short events) const;
    // Adds one empty step to the call's waiting time; true when the time-out is used up.
    bool stepTimedOut(ESL_INT64* waited) const;
    void waitForData(ESL_INT64* waited, const Read_Texts& texts) const;
    void waitWritable(ESL_INT64* waited) const;
    int connectResult() const;
    size_t bytesAvailable() const;
    int pendingError() const;

    const ESL_INT64 timeoutMs_;
    int fd_ = -1;
    int error_ = 0;
};
