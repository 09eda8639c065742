// What the application may ask of an RPC client connection over a channel
// besides calling: whether it still reaches the peer, and whether its
// output backs up.
#pragma once

class QJN_IValidation
{
public:
    virtual ~QJN_IValidation() = default;
    // False for good after the first failure on the channel.
    virtual bool is_valid() = 0;
    // True when the channel is gone or its output cache holds half the limit.
    virtual bool output_buffer_above_watermark() = 0;
};
