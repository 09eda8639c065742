/*
 * Resamples by 2/11, computing the low-pass filter only at the positions that become outputs.
 * process() and processTwoChannels() wrap their buffers in pointer arrays and share run(), which
 * pushes each input into its channel's History and calls filter() when _phase says an output is
 * due. _phase and _history persist between calls, so reset() must come before an unrelated
 * recording.
 */
#include "sound/recording_resampler.h"

#include <algorithm>
#include <iterator>

#include "esl/esl_assert.h"

namespace SoundEngine {

namespace {

// A low-pass for the 88.2 kHz intermediate rate; symmetric, so both phases
// have the same gain.
const double coefficients[2 * RecordingResampler::taps] = {
    0.004787658958, 0.010804668634, 0.015983309922, 0.026582164855, 0.036512771554, 0.049410190211,
    0.061336763617, 0.073490663935, 0.083248396359, 0.090706434009, 0.094480206245, 0.094480206245,
    0.090706434009, 0.083248396359, 0.073490663935, 0.061336763617, 0.049410190211, 0.036512771554,
    0.026582164855, 0.015983309922, 0.010804668634, 0.004787658958};

} // namespace

RecordingResampler::RecordingResampler()
{
    reset();
}

void RecordingResampler::reset()
{
    // The first input then brings the phase to 0 and yields an output at once.
    _phase = interpolation;
    for (History& history : _history)
        std::fill(std::begin(history.values), std::end(history.values), 0.0);
}

void RecordingResampler::History::push(double value)
{
    // The ranges overlap, so the copy runs from the back; the oldest value drops out.
    std::copy_backward(values, values + taps - 1, values + taps);
    values[0] = value;
}

// Takes every second coefficient, the even ones for phase 0 and the odd ones for phase 1. The
// phase must be 0 or 1: the highest index is then 1 + 2 * 10 = 21, the last coefficient.
double RecordingResampler::History::filter(int phase) const
{
    double sum = 0.0;
    for (int k = 0; k < taps; ++k)
        sum += coefficients[phase + interpolation * k] * values[k];
    return sum;
}

int RecordingResampler::process(const double* in, int count, double* out, int outAllocated)
{
    const double* ins[] = {in};
    double* outs[] = {out};
    int produced = 0;
    run<1>(ins, count, outs, outAllocated, &produced);
    // run() can write one output more than this bound, so the buffer needs outputRoom() even
    // though the returned count may be smaller.
    return std::min(produced, interpolation * count / decimation);
}

int RecordingResampler::processTwoChannels(const double* inLeft, const double* inRight, int count, double* outLeft,
                                           double* outRight, int outAllocated)
{
    const double* ins[] = {inLeft, inRight};
    double* outs[] = {outLeft, outRight};
    int produced = 0;
    run<2>(ins, count, outs, outAllocated, &produced);
    return std::min(produced, interpolation * count / decimation);
}

// The phase counts positions of the interpolated signal up to the next
// output: each input moves it `interpolation` closer, each output sets it
// `decimation` further away.
template <int Channels>
void RecordingResampler::run(const double* const* in, int count, double* const* out, int num_out_allocated,
                             int* num_out)
{
    *num_out = 0;
    for (int i = 0; i < count; ++i)
    {
        for (int c = 0; c < Channels; ++c)
            _history[c].push(in[c][i]);
        // After an output at phase 0 the phase is 11; five inputs bring it to 1, the next output
        // sets it to 12, and six inputs bring it back to 0. That makes 2 outputs for 11 inputs.
        _phase -= interpolation;
        while (_phase < interpolation)
        {
            ++*num_out;
            ESL_ASSERT(*num_out <= num_out_allocated);
            for (int c = 0; c < Channels; ++c)
                out[c][*num_out - 1] = _history[c].filter(_phase);
            _phase += decimation;
        }
    }
    ESL_ASSERT(*num_out >= 0);
}

} // namespace SoundEngine
