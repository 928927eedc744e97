#include "fat12/volume.h"

#include "image/bytes.h"
#include "image/sector_reader.h"

VolumeState* CurrentVolume = nullptr;

namespace {

// Boot record fields, as offsets within logical sector 0. The mount reads the
// 36 bytes from BPB_SecPerClus to the end of BPB_FATSz32 in one call.
constexpr uint32_t kBootReadOffset = 13;
constexpr uint32_t kBootReadSize = 36;
constexpr uint32_t BPB_SecPerClus = 13;  // 1 byte
constexpr uint32_t BPB_RsvdSecCnt = 14;  // 2 bytes
constexpr uint32_t BPB_NumFATs = 16;     // 1 byte
constexpr uint32_t BPB_RootEntCnt = 17;  // 2 bytes
constexpr uint32_t BPB_TotSec16 = 19;    // 2 bytes; 0 means use BPB_TotSec32
constexpr uint32_t BPB_FATSz16 = 22;     // 2 bytes; 0 means use BPB_FATSz32
constexpr uint32_t BPB_TotSec32 = 32;    // 4 bytes
constexpr uint32_t BPB_FATSz32 = 36;     // 4 bytes

constexpr uint32_t kEntriesPerSector = 16;

}  // namespace

VolumeResult MountVolume(VolumeState& v) {
    CurrentVolume = nullptr;
    uint8_t boot[kBootReadSize];
    if (ReadSectorBytes(boot, 0, kBootReadOffset, kBootReadSize) != 0) return VR_DISK_ERROR;
    auto field = [&](uint32_t offset) { return boot + (offset - kBootReadOffset); };

    const uint8_t sectorsPerCluster = *field(BPB_SecPerClus);
    const uint32_t reserved = LoadLe16(field(BPB_RsvdSecCnt));
    const uint32_t fatCount = *field(BPB_NumFATs);
    const uint16_t rootEntryCount = LoadLe16(field(BPB_RootEntCnt));
    uint32_t fatSize = LoadLe16(field(BPB_FATSz16));
    if (fatSize == 0) fatSize = LoadLe32(field(BPB_FATSz32));
    uint32_t totalSectors = LoadLe16(field(BPB_TotSec16));
    if (totalSectors == 0) totalSectors = LoadLe32(field(BPB_TotSec32));

    // Every step below is 32-bit unsigned and wraps, as the geometry is defined.
    const uint32_t fatSectors = fatSize * fatCount;
    // Atari boot records sometimes say 0 reserved sectors; the FAT is then at sector 1.
    const uint32_t fatStart = reserved == 0 ? 1 : reserved;
    const uint32_t rootSectors = rootEntryCount / kEntriesPerSector;

    // No cluster count without a cluster size: refuse before dividing.
    if (sectorsPerCluster == 0) return VR_NO_FILESYSTEM;
    const uint32_t limit =
        (totalSectors - reserved - rootSectors - fatSectors) / sectorsPerCluster + 2;
    if (limit >= kFat12ClusterLimit) return VR_NO_FILESYSTEM;

    v.type = 1;
    v.fileOpen = 0;
    v.sectorsPerCluster = sectorsPerCluster;
    v.rootEntryCount = rootEntryCount;
    v.clusterLimit = static_cast<uint16_t>(limit);
    v.fatStartSector = fatStart;
    v.rootStartSector = fatStart + fatSectors;
    v.dataStartSector = fatStart + fatSectors + rootSectors;
    CurrentVolume = &v;
    return VR_OK;
}

uint32_t ClusterToSector(uint16_t c) {
    const VolumeState* v = CurrentVolume;
    if (v == nullptr) return 0;
    const uint16_t d = static_cast<uint16_t>(c - 2);
    // Compared as signed: a limit below 2 leaves no data cluster at all.
    if (static_cast<int32_t>(d) >= static_cast<int32_t>(v->clusterLimit) - 2) return 0;
    return static_cast<uint32_t>(d) * v->sectorsPerCluster + v->dataStartSector;
}

uint16_t NextCluster(uint16_t c) {
    const VolumeState* v = CurrentVolume;
    if (v == nullptr || v->type != 1 || c < 2 || c >= v->clusterLimit) return 1;
    const uint32_t byte = c + c / 2u;
    const uint32_t sector = v->fatStartSector + byte / kSectorSize;
    const uint32_t within = byte % kSectorSize;
    uint8_t entry[2];
    if (within == kSectorSize - 1) {
        // The 12-bit entry straddles two table sectors.
        if (ReadSectorBytes(&entry[0], sector, within, 1) != 0) return 1;
        if (ReadSectorBytes(&entry[1], sector + 1, 0, 1) != 0) return 1;
    } else if (ReadSectorBytes(entry, sector, within, 2) != 0) {
        return 1;
    }
    const uint16_t value = LoadLe16(entry);
    return (c & 1) ? static_cast<uint16_t>(value >> 4) : static_cast<uint16_t>(value & 0x0FFF);
}
