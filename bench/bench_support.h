// What the in-process benchmarks share: a scratch folder and the host's
// probe and open+list+close loops through the exports.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "host/wcx.h"
#include "tests/image_builder.h"

namespace kelvo_bench {

inline kelvo_test::TempDir& ScratchDir() {
    static kelvo_test::TempDir dir;
    return dir;
}

inline void Probe(benchmark::State& state, std::string path) {
    for (auto _ : state) benchmark::DoNotOptimize(CanYouHandleThisFile(path.data()));
}

// Opens the archive, hands every header to onEntry (which may call
// ProcessFile on the handle), and closes it, as the host does.
template <typename OnEntry>
void ForEachHeader(std::string& path, OnEntry onEntry) {
    tOpenArchiveData d{};
    d.ArcName = path.data();
    HANDLE h = OpenArchive(&d);
    tHeaderData hd;
    while (h != nullptr && ReadHeader(h, &hd) == 0) onEntry(h, hd);
    CloseArchive(h);
}

inline void OpenListClose(benchmark::State& state, std::string path) {
    int64_t entries = 0;
    for (auto _ : state) ForEachHeader(path, [&](HANDLE, const tHeaderData&) { ++entries; });
    state.counters["entries"] = double(entries) / double(state.iterations());
}

}  // namespace kelvo_bench
