// libFuzzer target: the input is a raw sector image (".st").
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunFuzzInput(data, size, ".st");
    return 0;
}
