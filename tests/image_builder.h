// Builds sound FAT12 disk images and MSA files for the tests, so that every
// damaged fixture is a sound image with one fault put in on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo_test {

using Bytes = std::vector<uint8_t>;

struct Geometry {
    uint16_t sectorsPerTrack;
    uint16_t sides;
    uint16_t tracks;
    uint8_t sectorsPerCluster;
    uint16_t reservedSectors;
    uint8_t fatCount;
    uint16_t fatSectors;
    uint16_t rootEntries;

    uint32_t TotalSectors() const { return uint32_t(sectorsPerTrack) * sides * tracks; }
};

Geometry SingleSided360K();  // 9 x 1 x 80, 2 sectors per cluster
Geometry DoubleSided720K();  // 9 x 2 x 80, 2 sectors per cluster
Geometry HighDensity1440K(); // 18 x 2 x 80, 1 sector per cluster
Geometry ExtraDensity2880K();// 36 x 2 x 80, 2 sectors per cluster

// An 11-byte directory-form name from "NAME.EXT".
std::string DirName(const std::string& dotted);

class FatImage {
public:
    explicit FatImage(const Geometry& g);

    const Geometry& geometry() const { return g_; }
    Bytes& bytes() { return bytes_; }
    const Bytes& bytes() const { return bytes_; }

    // A directory is named by its first cluster; 0 is the root.
    static constexpr uint16_t kRoot = 0;

    // Adds a file with the given content; returns its first cluster (0 when empty).
    uint16_t AddFile(uint16_t dir, const std::string& name, const Bytes& content,
                     uint8_t attributes = 0x20, uint16_t date = 0x5A21, uint16_t time = 0x6000);
    // Adds a subdirectory with its dot entries; returns its first cluster.
    uint16_t AddDirectory(uint16_t dir, const std::string& name, uint16_t date = 0x5A21,
                          uint16_t time = 0x6000);
    // Writes a raw 32-byte entry into the next free slot of dir; returns its index.
    int AddRawEntry(uint16_t dir, const uint8_t* entry32);
    // Raw access to entry `index` of dir (null when the slot does not exist).
    uint8_t* Entry(uint16_t dir, int index);

    uint16_t Fat(uint16_t cluster) const;
    void SetFat(uint16_t cluster, uint16_t value);  // in every FAT copy
    uint16_t AllocateChain(uint32_t clusters);      // linked and ended with 0xFFF
    uint8_t* ClusterData(uint16_t cluster);
    uint32_t ClusterBytes() const { return g_.sectorsPerCluster * 512u; }
    uint32_t ClusterCount() const;
    uint32_t RootStart() const { return g_.reservedSectors + g_.fatCount * g_.fatSectors; }
    uint32_t DataStart() const { return RootStart() + g_.rootEntries / 16; }

private:
    int FreeSlot(uint16_t dir);
    Geometry g_;
    Bytes bytes_;
    uint16_t nextFree_ = 2;
    int rootFreeHint_ = 0;  // no free root slot lies below this index
};

// Builds a raw entry from parts.
Bytes MakeEntry(const std::string& name11, uint8_t attributes, uint16_t firstCluster,
                uint32_t size, uint16_t date = 0x5A21, uint16_t time = 0x6000);

enum class MsaCoding { Plain, Coded, Auto };

// An MSA file of the image, track by track, side by side.
Bytes MakeMsa(const Bytes& image, uint16_t sectorsPerTrack, uint16_t sides, uint16_t tracks,
              MsaCoding coding = MsaCoding::Auto);
Bytes MsaHeader(uint16_t spt, uint16_t sidesMinusOne, uint16_t firstTrack, uint16_t lastTrack);
// Appends a coded track record holding exactly `data` (coded bytes).
void AppendTrackRecord(Bytes& msa, const Bytes& data);

// Content of predictable bytes, different for each seed.
Bytes Pattern(size_t size, uint32_t seed);

// A nested tree used across the tests: AUTO folder, nested folders, an empty
// folder, an empty file, many files. Returns the image.
FatImage NestedTree(const Geometry& g);

// A temporary folder removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string Write(const std::string& name, const Bytes& data) const;

private:
    std::string path_;
};

Bytes ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace kelvo_test
