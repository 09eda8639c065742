// Brings the base library up once per fuzzer process: the runtime under
// test allocates through it and logs through its debug groups.
#pragma once

void fuzz_start_esl_runtime();
