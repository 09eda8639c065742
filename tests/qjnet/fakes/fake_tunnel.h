// A tunnel whose delivery operations record what the channel ends ask:
// deliver takes up to a settable window, unlink is recorded and passed on. Its real channel operations
// (new_channel, find_channel) stay, queuing frames that are never written.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "qjnet/tunnel/qjn_tunnel.h"

class Fake_Tunnel : public QJN_tunnel
{
public:
    // Over one end of a connected loopback pair: a connecting tunnel that is
    // never driven. The TLS context must exist.
    explicit Fake_Tunnel(int descriptor);

    int deliver(int channel_id, const void* data, size_t length) override;
    void window_adjust(int channel_id, ESL_UINT32 bytes_consumed) override;
    void unlink(int channel_id) override;

    std::string sent();
    std::vector<ESL_UINT32> adjustments();
    std::vector<int> unlinked();
    // How much deliver still takes; a negative error makes deliver fail with it.
    void set_window(long window);
    void fail_with(int error);
    // Runs once, just after the next deliver took its bytes (the channel
    // closing meanwhile, for example).
    void after_next_deliver(std::function<void()> action);

private:
    std::mutex mutex_;
    std::string sent_;
    std::vector<ESL_UINT32> adjustments_;
    std::vector<int> unlinked_;
    long window_ = 1L << 40;
    int error_ = 0;
    std::function<void()> after_deliver_;
};
