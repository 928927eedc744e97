// The plug-in in process, through its eight exports: probe, open+list+close
// and extract-all of a full disk of every geometry, as .st and as .msa; the
// MSA decoder alone; and, in the same run, the floors they are held to: one
// fread of the whole image file, and memcpy of the expanded image's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "bench/full_disks.h"
#include "host/wcx.h"
#include "image/msa_decoder.h"

using namespace kelvo_test;
using namespace kelvo_bench;

namespace {

using kelvo_bench::ForEachHeader;
using kelvo_bench::OpenListClose;
using kelvo_bench::Probe;

TempDir& Dir() { return kelvo_bench::ScratchDir(); }

// The counter i restarts with each pass, so later passes overwrite the same targets f0, f1 and so
// on instead of filling the folder. Creating the folder stays outside the timed loop.
void ExtractAll(benchmark::State& state, std::string path) {
    const std::string out = Dir().File("out");
    std::filesystem::create_directories(out);
    int64_t bytes = 0;
    for (auto _ : state) {
        int i = 0;
        ForEachHeader(path, [&](HANDLE h, const tHeaderData& hd) {
            // The benchmarks drive the Linux build: folders carry a Unix mode.
            if ((hd.FileAttr & 0170000) == 0040000) {
                // A folder has no data to write; it is passed over without taking a number from i.
                ProcessFile(h, PK_SKIP, nullptr, nullptr);
                return;
            }
            std::string target = out + "/f" + std::to_string(i++);
            ProcessFile(h, PK_EXTRACT, nullptr, target.data());
            // Counts unpacked file sizes, so the rates for .st and .msa describe the same amount
            // of data.
            bytes += hd.UnpSize;
        });
    }
    state.SetBytesProcessed(bytes);
}

// The 4 MiB buffer takes the largest image of the table, 2,949,120 bytes, in one fread. An image
// above 4,194,304 bytes would be read only in part, and the floor would be too low.
void FreadWholeFile(benchmark::State& state, std::string path) {
    std::vector<char> buffer(4u << 20);
    size_t n = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        n = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(n) * state.iterations());
}

// Allocation and release are both inside the timed loop, and freeing in each pass keeps the images
// from piling up. The rate uses the expanded size, which makes it comparable with the memcpy
// floor.
void DecodeMsa(benchmark::State& state, Bytes msa) {
    uint32_t size = 0;
    for (auto _ : state) {
        ExpandedImage image = ExpandMsaBytes(msa.data(), uint32_t(msa.size()));
        size = image.size;
        benchmark::DoNotOptimize(image.bytes);
        FreeExpandedImage(image);
    }
    state.SetBytesProcessed(int64_t(size) * state.iterations());
}

// Both buffers are filled beforehand, so first-touch page faults stay out of the timing.
// DoNotOptimize and ClobberMemory keep the compiler from dropping a copy whose result is not read.
void MemcpyImage(benchmark::State& state, size_t size) {
    std::vector<char> from(size, 1), to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(size) * state.iterations());
}

}  // namespace

// The benchmarks depend on the disk table, so they are registered at run time, and main has to
// make the three library calls itself. Each image is written once and shared by the benchmarks
// that take its path; registration keeps its own copy of the arguments, so the loop's locals may
// go away.
int main(int argc, char** argv) {
    for (const FullDisk& disk : FullDisks()) {
        const Geometry& g = disk.geometry;
        const Bytes raw = FillDisk(g).bytes();
        const Bytes msa = MakeMsa(raw, g.sectorsPerTrack, g.sides, g.tracks);
        const std::string st = Dir().Write(disk.name + ".st", raw);
        const std::string ms = Dir().Write(disk.name + ".msa", msa);
        for (const auto& [kind, path] : {std::pair<std::string, std::string>{"st", st}, {"msa", ms}}) {
            const std::string n = disk.name + "." + kind;
            benchmark::RegisterBenchmark(("probe/" + n).c_str(), Probe, path)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("open+list+close/" + n).c_str(), OpenListClose, path)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("extract-all/" + n).c_str(), ExtractAll, path)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("floor: fread whole file/" + n).c_str(), FreadWholeFile, path)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(("msa decode/" + disk.name).c_str(), DecodeMsa, msa)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("floor: memcpy image size/" + disk.name).c_str(), MemcpyImage, raw.size())
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
