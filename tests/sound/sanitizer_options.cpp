// Settings for the sanitizers over the audio libraries that PortAudio loads,
// which are not built with them.
//
// ALSA's plug-ins (JACK, PulseAudio), loaded while PortAudio looks for
// devices, keep allocations from their initialisers for good: not ours. Their
// stacks pass through unloaded modules, which only the slow unwinder follows
// far enough to see ALSA.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libasound.so\n"
           "leak:libportaudio.so\n";
}

extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

// The PulseAudio client library synchronises its own threads in ways the
// thread sanitizer cannot see.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libpulsecommon\n"
           "race:libpulse.so\n"
           "race:libasound.so\n"
           "race:libportaudio.so\n";
}
