// Leaks the leak checker leaves alone in every test program that links the
// test support: ones in libraries that are not ours.
//
// fontconfig 2.14 loses a buffer while it reads its configuration when HOME
// is long, as the test homes under a CI runner's long TMPDIR are. fontconfig
// keeps no frame pointers, so the stack shows only its module.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
