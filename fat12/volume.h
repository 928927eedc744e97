// FAT12 volume: boot record geometry and the allocation table.
#pragma once

#include <cstdint>

// Result of every FAT12-layer operation.
enum VolumeResult : int {
    VR_OK = 0,
    VR_DISK_ERROR = 1,     // a sector cannot be read or a cluster chain is broken
    VR_NO_FILE = 3,        // no such entry, or the end of a directory
    VR_NOT_OPENED = 4,     // no file is open
    VR_NO_VOLUME = 5,      // no volume is mounted
    VR_NO_FILESYSTEM = 6,  // not a FAT12 volume; also a damaged directory tree
};

// Largest cluster limit of a FAT12 volume: 0xFF7 and up are reserved values.
constexpr uint32_t kFat12ClusterLimit = 0xFF7;

struct VolumeState {
    uint8_t type = 0;               // 1 once mounted as FAT12
    uint8_t fileOpen = 0;           // bit 0 set while a file is open
    uint8_t sectorsPerCluster = 0;
    uint16_t rootEntryCount = 0;
    uint16_t clusterLimit = 0;      // data clusters + 2; valid clusters are 2 .. limit - 1
    uint32_t fatStartSector = 0;
    uint32_t rootStartSector = 0;
    uint32_t dataStartSector = 0;   // first sector of cluster 2
    uint32_t filePosition = 0;
    uint32_t fileSize = 0;
    uint16_t fileStartCluster = 0;
    uint16_t fileCurrentCluster = 0;
    uint32_t fileCurrentSector = 0;
};

// The mounted volume the FAT12 layer works on; empty when none is mounted.
extern VolumeState* CurrentVolume;

// Reads the boot record of the current archive into v and makes v current.
VolumeResult MountVolume(VolumeState& v);

// Returns the 12-bit table entry of cluster c, or 1 when c is out of range or
// the table cannot be read. Below 2 means broken; at or above the limit, end.
uint16_t NextCluster(uint16_t c);

// Returns the first sector of data cluster c, or 0 when c is not a data cluster.
uint32_t ClusterToSector(uint16_t c);
