// libFuzzer target: the input is a Magic Shadow Archiver file (".msa").
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunFuzzInput(data, size, ".msa");
    return 0;
}
