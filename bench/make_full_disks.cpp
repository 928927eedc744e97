// Writes the full disks of every geometry, as .st and .msa, for bench/compare.sh.
#include <cstdio>
#include <string>

#include "bench/full_disks.h"

int main(int argc, char** argv) {
    // The exit code is 2 for wrong usage, 1 when a file could not be written in full and 0
    // otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_full_disks OUTDIR\n");
        return 2;
    }
    bool ok = true;
    for (const kelvo_bench::FullDisk& d : kelvo_bench::FullDisks()) {
        const kelvo_test::Geometry& g = d.geometry;
        const kelvo_test::Bytes raw = kelvo_bench::FillDisk(g).bytes();
        const kelvo_test::Bytes msa = kelvo_test::MakeMsa(raw, g.sectorsPerTrack, g.sides, g.tracks);
        for (const auto& [ext, bytes] : {std::pair<const char*, const kelvo_test::Bytes*>{"st", &raw}, {"msa", &msa}}) {
            const std::string path = std::string(argv[1]) + "/" + d.name + "." + ext;
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ok = ok && f != nullptr && std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
            // Closing flushes buffered data, so a write error may show only here. The fclose
            // stands left of && so that it runs even when ok is already false.
            if (f != nullptr) ok = std::fclose(f) == 0 && ok;
        }
    }
    return ok ? 0 : 1;
}
