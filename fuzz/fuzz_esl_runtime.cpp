// Linked into every fuzzer: brings the base library up once, before the
// first input, since the code under test allocates through it and logs
// through its debug groups. Never stopped: the process ends with the fuzzer.
#include "esl/esl_object_manager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ESL_Object_Manager::init();
    return 0;
}
