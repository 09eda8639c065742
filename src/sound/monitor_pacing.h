// How the recording's monitor playback keeps a steady distance behind the
// recording: slightly faster when it falls behind, slightly slower when it
// comes too close.
#pragma once

namespace SoundEngine {

// The monitor's frequency for its distance to the recording, in 8 kHz
// samples (played minus written; negative when behind).
int monitorFrequencyForDistance(long distance);

} // namespace SoundEngine
