// Sound disks of every geometry, filled with files, for the benchmarks.
#pragma once

#include <string>
#include <vector>

#include "tests/image_builder.h"

namespace kelvo_bench {

struct FullDisk {
    std::string name;  // "ss360", "dd720", "hd1440", "ed2880"
    kelvo_test::Geometry geometry;
};

const std::vector<FullDisk>& FullDisks();

// A disk of the geometry about 95% full: folders of files from a few bytes
// to tens of kilobytes.
kelvo_test::FatImage FillDisk(const kelvo_test::Geometry& g);

}  // namespace kelvo_bench
