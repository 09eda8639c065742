// Leaks the leak checker leaves alone, in the sanitized pemtor and in every
// test program that links the test support: ones in system libraries that
// are not ours. The checker reports only at the exit, and its report would
// turn a clean end's 0 into a failure.
//
// libdbus 1.14 loses a buffer when no session bus is set and it tries to
// start one (autolaunch), as on a virtual display (xvfb-run): the X
// platform's accessibility asks for that bus when the first widget is made.
//
// fontconfig 2.14 loses a buffer while it reads its configuration when HOME
// is long, as the test homes under a CI runner's long TMPDIR are.
//
// Neither library keeps frame pointers, so the stack shows only its module.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n";
}
