// Single-sample G.711 mu-law conversions used by the WAV helpers and the WAV
// stream.
#pragma once

#include <cstdint>

// The linear value of a mu-law byte, as in the G.711 decode table.
int16_t ulawDecodeSample(uint8_t code);
// The mu-law byte of a linear sample; the all-zero code is never produced
// (0x02 stands for it).
uint8_t ulawEncodeSample(int16_t sample);
