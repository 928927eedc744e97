// Probe and open+list costs of sound images and of the worst shapes a
// directory tree can take, through the plug-in's exports.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "host/wcx.h"
#include "tests/image_builder.h"

using namespace kelvo_test;

namespace {

TempDir& Dir() {
    static TempDir dir;
    return dir;
}

// A disk whose root directory holds `entries` live file entries.
std::string WideRoot(uint16_t entries) {
    // The geometry is the same for each count, so timings differ by the number of live entries and
    // not by the shape of the disk.
    Geometry g{18, 2, 200, 1, 1, 2, 12, 65535};
    FatImage img(g);
    for (uint32_t i = 0; i < entries; ++i) {
        const Bytes e = MakeEntry(DirName("F" + std::to_string(i)), 0x20, 0, 0);
        img.AddRawEntry(FatImage::kRoot, e.data());
    }
    return Dir().Write("wide" + std::to_string(entries) + ".st", img.bytes());
}

// Ten folders of 40 files make 400 files and 1,320,000 bytes of content, close to what a 1.44 MB
// disk holds once sizes are rounded up to clusters; raising a count may overrun it.
std::string FullHighDensity() {
    FatImage img(HighDensity1440K());
    for (int d = 0; d < 10; ++d) {
        const uint16_t dir = img.AddDirectory(FatImage::kRoot, "DIR" + std::to_string(d));
        for (int f = 0; f < 40; ++f)
            img.AddFile(dir, "FILE" + std::to_string(f) + ".DAT", Pattern(3300, d * 100 + f));
    }
    return Dir().Write("full-hd.st", img.bytes());
}

// The local copy supplies the mutable char* that the open structure takes.
void OpenAndList(const std::string& path, benchmark::State& state) {
    std::string name = path;
    int64_t entries = 0;
    for (auto _ : state) {
        tOpenArchiveData d{};
        d.ArcName = name.data();
        HANDLE h = OpenArchive(&d);
        tHeaderData hd;
        while (h != nullptr && ReadHeader(h, &hd) == 0) ++entries;
        CloseArchive(h);
    }
    // The total spans all iterations, so it is divided back to entries per listing.
    state.counters["entries"] = benchmark::Counter(double(entries) / double(state.iterations()));
}

void Probe(const std::string& path, benchmark::State& state) {
    std::string name = path;
    for (auto _ : state) benchmark::DoNotOptimize(CanYouHandleThisFile(name.data()));
}

// The library may call this function several times while it settles on an iteration count; the
// static path builds the image once, ahead of the timed loop.
void BM_ProbeFullHighDensity(benchmark::State& s) {
    static const std::string p = FullHighDensity();
    Probe(p, s);
}
void BM_OpenListFullHighDensity(benchmark::State& s) {
    static const std::string p = FullHighDensity();
    OpenAndList(p, s);
}
void BM_OpenListWideRoot(benchmark::State& s) {
    static std::map<int64_t, std::string> paths;
    // A count met again reuses the image already written. The cast loses nothing as long as the
    // registered arguments stop at 65535.
    if (!paths.count(s.range(0))) paths[s.range(0)] = WideRoot(uint16_t(s.range(0)));
    OpenAndList(paths[s.range(0)], s);
    s.SetComplexityN(s.range(0));
}

}  // namespace

BENCHMARK(BM_ProbeFullHighDensity)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenListFullHighDensity)->Unit(benchmark::kMicrosecond);
// The counts grow fourfold from 1,024 up to 65,535, the most a uint16_t holds. Complexity() fits
// the times against the N set in the function.
BENCHMARK(BM_OpenListWideRoot)->RangeMultiplier(4)->Range(1024, 65535)->Arg(65535)
    ->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
