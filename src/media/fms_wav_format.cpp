/*
 * Maps a conversion number to a complete mono 8000 Hz format, or throws.
 */
#include "media/fms_wav_format.h"

#include "esl/esl_exception.h"

FMS_WavFormat FMS_WavFormat::ofConversion(int conversion)
{
    switch (conversion)
    {
    // 16000 bytes per second is 8000 samples of 2 bytes.
    case kConversionPcm16: return {kTagPcm, 1, 8000, 16000, 2, 16};
    case kConversionMuLaw: return {kTagMuLaw, 1, 8000, 8000, 1, 8};
    default: throw ESL_Exception("unknown conversion %d", conversion);
    }
}
