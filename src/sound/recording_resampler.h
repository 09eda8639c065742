// Turns 44.1 kHz recorded audio into 8 kHz with a polyphase filter
// (interpolate by 2, decimate by 11); its phase and history carry over from
// one block to the next, so the blocks join seamlessly.
#pragma once

namespace SoundEngine {

class RecordingResampler
{
public:
    static constexpr int interpolation = 2;
    static constexpr int decimation = 11;
    static constexpr int taps = 11;

    RecordingResampler();

    // Back to the start of a recording: phase 2, silent history.
    void reset();

    // Room the output of `count` inputs needs.
    static int outputRoom(int count) { return interpolation * count / decimation + 1; }

    // Writes at most interpolation x count / decimation outputs; returns their number.
    int process(const double* in, int count, double* out, int outAllocated);
    // Both channels through the same filter with one phase.
    int processTwoChannels(const double* inLeft, const double* inRight, int count, double* outLeft, double* outRight,
                           int outAllocated);

private:
    // One history per channel; the newest value first.
    struct History
    {
        double values[taps];

        void push(double value);
        double filter(int phase) const;
    };

    template <int Channels>
    void run(const double* const* in, int count, double* const* out, int num_out_allocated, int* num_out);

    int _phase;
    History _history[2];
};

} // namespace SoundEngine
