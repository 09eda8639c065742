#include "fuzz_esl_runtime.h"

#include "esl/esl_object_manager.h"

// Never stopped: the process ends when the fuzzer does.
void fuzz_start_esl_runtime()
{
    ESL_Object_Manager::init();
}
