/*
 * Keeps a table of four disk shapes and packs a blank image of a given shape with numbered folders
 * of files. Names, sizes and pattern seeds come from counters alone, with no clock or random
 * source.
 */
#include "bench/full_disks.h"

namespace kelvo_bench {

using namespace kelvo_test;

const std::vector<FullDisk>& FullDisks() {
    static const std::vector<FullDisk> disks = {{"ss360", SingleSided360K()},
                                                {"dd720", DoubleSided720K()},
                                                {"hd1440", HighDensity1440K()},
                                                {"ed2880", ExtraDensity2880K()}};
    return disks;
}

FatImage FillDisk(const Geometry& g) {
    FatImage img(g);
    const uint64_t capacity = uint64_t(img.ClusterCount()) * img.ClusterBytes();
    uint64_t used = 0;
    uint32_t seed = 1;
    for (int folder = 0; used < capacity * 95 / 100; ++folder) {
        const uint16_t dir = img.AddDirectory(FatImage::kRoot, "FOLDER" + std::to_string(folder));
        used += img.ClusterBytes();
        for (int file = 0; file < 40 && used < capacity * 95 / 100; ++file, ++seed) {
            // Sizes from 100 bytes to 40 KB, most of them small.
            const size_t size = (seed % 7 == 0) ? 40000 : (seed % 3 == 0) ? 9000 : 100 + (seed * 37) % 3000;
            // Rounds up to whole clusters: with 1,024-byte clusters a 9,000-byte file counts as 9
            // clusters, or 9,216 bytes.
            const uint64_t clusters = (size + img.ClusterBytes() - 1) / img.ClusterBytes();
            // Tested before AddFile, so a file that would eat into the last four clusters is not
            // added; filling can thus stop short of 95%.
            if (used + clusters * img.ClusterBytes() > capacity - 4 * img.ClusterBytes()) return img;
            img.AddFile(dir, "FILE" + std::to_string(file) + ".DAT", Pattern(size, seed));
            used += clusters * img.ClusterBytes();
        }
    }
    return img;
}

}  // namespace kelvo_bench
