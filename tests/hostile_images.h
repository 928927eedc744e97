// Images built to hurt, each with the exact outcome it must have: the result
// of the open, how many entries are listed, and what extracting a chosen
// entry gives. Every one is a sound image with one fault. Shared by the
// hostile-image tests and the worst-case benchmark.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/image_builder.h"

namespace kelvo_test {

struct Hostile {
    const char* what;
    std::function<Bytes()> build;  // an MSA case may return a disk image: it is stored as MSA
    const char* extension;
    int openResult;
    int listed;               // -1: not checked
    const char* extractPath;  // nullptr: nothing extracted
    int extractResult;
};

const std::vector<Hostile>& HostileCases();

// The bytes of a case as they are written to its file.
Bytes HostileFile(const Hostile& c);

// The sound disk most hostile cases start from, and that they are measured against.
Bytes SoundTwin();

// A 3.6 MB disk whose root directory holds `entries` live file entries, and a
// sound disk of the same geometry holding about 3,000 files in 28 folders.
Bytes WideRoot(uint16_t entries);
Bytes WideRootTwin();

}  // namespace kelvo_test
