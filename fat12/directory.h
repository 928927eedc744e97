// FAT12 directories: the fixed root area, subdirectory chains, and paths.
#pragma once

#include <cstdint>

#include "fat12/volume.h"

constexpr uint32_t kDirEntrySize = 32;

// Directory entry fields, little-endian.
constexpr uint32_t DIR_Name = 0;        // 8 bytes, space padded
constexpr uint32_t DIR_Ext = 8;         // 3 bytes, space padded
constexpr uint32_t DIR_Attr = 11;       // 1 byte
constexpr uint32_t DIR_WrtTime = 22;    // 2 bytes
constexpr uint32_t DIR_WrtDate = 24;    // 2 bytes
constexpr uint32_t DIR_FstClus = 26;    // 2 bytes
constexpr uint32_t DIR_FileSize = 28;   // 4 bytes

constexpr uint8_t kAttrVolumeLabel = 0x08;  // also set in long-name entries (0x0F)
constexpr uint8_t kAttrDirectory = 0x10;

// One directory entry as the FAT12 layer reports it.
struct FileInfo {
    uint32_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint8_t attributes = 0;
    char name[13] = {};  // NAME.EXT without padding; empty at the end of a directory
};

// Directory clusters (and the root area) already read by one walk of the tree.
// A second visit means the tree loops or shares a directory.
struct DirectoryMarks {
    bool root = false;
    uint8_t clusters[(kFat12ClusterLimit + 7) / 8] = {};
};

struct DirCursor {
    uint16_t index = 0;          // number of the current 32-byte entry
    uint8_t* name = nullptr;     // 12-byte scratch of path resolution: 11 name bytes + last-segment flag
    uint16_t startCluster = 0;   // 0 for the root directory
    uint16_t currentCluster = 0; // 0 in the root directory
    uint32_t currentSector = 0;  // 0 once the cursor has run out of entries
    DirectoryMarks* marks = nullptr;  // when set, revisiting directory data fails
};

// Positions d on entry 0 of the directory starting at d.startCluster.
VolumeResult RewindDir(DirCursor& d);

// Moves d to the next entry, following the cluster chain.
VolumeResult AdvanceDir(DirCursor& d);

// Reads the live entry at or after d into entry (32 bytes), or reports the end.
VolumeResult ReadDirEntry(DirCursor& d, uint8_t* entry);

// Converts the path segment at p into directory form in name (12 bytes) and
// returns the position just past the character that ended the segment.
const char* ParseNameSegment(const char* p, uint8_t* name);

// Walks path from the root. On success entry holds the last segment's
// directory entry, or starts with 0x00 when the path names the root.
VolumeResult ResolvePath(DirCursor& d, uint8_t* entry, const char* path);

// Opens d on the directory named by path.
VolumeResult OpenDir(DirCursor& d, const char* path);

// Opens d on the subdirectory `name` (one path segment) of the directory
// starting at parentCluster: the last step of OpenDir for parent\name, for
// walks that have opened the parent already.
VolumeResult OpenSubdirectory(DirCursor& d, uint16_t parentCluster, const char* name);

// Fills out with the next live entry; an empty name means the directory is
// exhausted. With no out, rewinds d. When rawEntry is given, the entry's 32
// stored bytes are copied there too.
VolumeResult ReadDir(DirCursor& d, FileInfo* out, uint8_t* rawEntry = nullptr);

// True when looking up `listedName` (as ReadDir reports it) compares equal
// to the stored name bytes (the first 11 of rawName): the listed path then
// leads back to this entry.
bool ListedNameResolvesTo(const char* listedName, const uint8_t* rawName);

// Marks the directory data at cluster (0 = root area) as read; returns false
// when it was read before.
bool MarkDirectoryRead(DirectoryMarks& marks, uint16_t cluster);
