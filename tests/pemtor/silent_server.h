// A QJ system that accepts the version check's connection and never answers:
// a listener on the version check's port of the first free loopback address
// 127.0.0.N of this program's range. The test takes the connection and says
// when it closes.
#pragma once

#include <string>

class Silent_Server
{
public:
    Silent_Server();
    ~Silent_Server();
    Silent_Server(const Silent_Server&) = delete;
    Silent_Server& operator=(const Silent_Server&) = delete;

    // Empty when no address of the range was free.
    const std::string& address() const { return address_; }
    // Takes the first connection and waits until it has sent something, so
    // that the program waits for the answer; false when the safety limit
    // passes first.
    bool await_request();
    // Closes the connection, taken or not, and stops listening: the
    // program's wait ends at once, and a later connect is refused.
    void close();

private:
    int listener_ = -1;
    int connection_ = -1;
    std::string address_;
};
