// Tone generators writing G.711 bytes from the sine table: single, dual and
// triple tones at given amplitudes or gains, and a frequency sweep.
#pragma once

#include <cstdint>

// Every generator writes n bytes of the given law (0 mu-law, 1 A-law). A
// frequency in Hz (0..7999) is the sine-table step per sample; a tone's phase
// starts at frequency x startSample modulo 8000. They return false and write
// nothing for a frequency outside 0..7999, a negative n or start sample, or a
// law other than 0 and 1.
bool singleTone(int frequency, int n, int amplitude, uint8_t* output, int law, int startSample);
bool singleToneDb(int frequency, int n, int gainDb, uint8_t* output, int law, int startSample);
bool twoTones(int frequency1, int frequency2, int n, int amplitude1, int amplitude2, uint8_t* output, int law,
              int startSample);
bool twoTonesDb(int frequency1, int frequency2, int n, int gain1Db, int gain2Db, uint8_t* output, int law,
                int startSample);
bool threeTones(int frequency1, int frequency2, int frequency3, int n, int amplitude1, int amplitude2, int amplitude3,
                uint8_t* output, int law, int startSample);
// Sweeps from frequency1 toward frequency2 over n samples.
bool sweepTone(int frequency1, int frequency2, int n, int gainDb, uint8_t* output, int law);
