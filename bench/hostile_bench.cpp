// The worst case: probe and open+list of every hostile image next to the
// sound image it was made from (or one of the same size).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/wcx.h"
#include "tests/hostile_images.h"

using namespace kelvo_test;

namespace {

using kelvo_bench::OpenListClose;
using kelvo_bench::Probe;

kelvo_test::TempDir& Dir() { return kelvo_bench::ScratchDir(); }

// Registering only stores the function and the path; the file is opened later, inside
// RunSpecifiedBenchmarks, so it has to stay on disk until then.
void Register(const std::string& name, const std::string& path) {
    benchmark::RegisterBenchmark(("probe/" + name).c_str(), Probe, path)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("open+list/" + name).c_str(), OpenListClose, path)->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    Register("sound twin (720 KB nested tree)", Dir().Write("twin.st", SoundTwin()));
    // 9 sectors of 512 bytes on 2 sides of 80 tracks make 737,280 bytes, the 720 KB of the twin.
    Register("sound twin as MSA", Dir().Write("twin.msa", MakeMsa(SoundTwin(), 9, 2, 80)));
    int i = 0;
    for (const Hostile& c : HostileCases()) {
        // The counter keeps the names unique: the first case is h0, the next h1, whatever their
        // descriptions say.
        const std::string file = "h" + std::to_string(i++) + "." + c.extension;
        Register(std::string(c.what) + " (" + c.extension + ")", Dir().Write(file, HostileFile(c)));
    }
    Register("sound twin (3.6 MB, 2,800 files in 28 folders)", Dir().Write("widetwin.st", WideRootTwin()));
    Register("root of 65,535 entries (3.6 MB)", Dir().Write("wide.st", WideRoot(65535)));
    // The images are written before the options are parsed, so a filter shortens the run but not
    // this preparation.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
