// Tells whether pemtor would find a sound output device here: it asks the
// same PortAudio output that pemtor's sound engine plays through, and prints
// how many output devices it offers. Exit status 0 with at least one, 1 with
// none (pemtor would then say that there is no audio device).
#include <cstdio>

#include "sound/output/port_audio_output.h"

int main()
{
    SoundOutput::PortAudioOutput output;
    const int devices = output.driverCount();
    std::printf("%d\n", devices);
    return devices > 0 ? 0 : 1;
}
