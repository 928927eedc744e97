// Drives the plug-in's exports over one fuzz input the way a host does, and
// checks what the host relies on: results among the documented codes,
// FileName bounded with plain components, the end reported again after the
// end, nothing written past a host record, extraction only to the target.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs one input stored under a name ending in `extension` (".st" or ".msa").
void RunFuzzInput(const uint8_t* data, size_t size, const char* extension);
