/*
 * Reads FAT12 directories through a cursor that steps over 32-byte entries, in the fixed root area
 * or along a cluster chain, and resolves backslash paths on top of it. Opening a directory ends in
 * RewindDir, which puts the cursor on entry 0; ReadDir then hands out one live entry per call and
 * moves on. The work is done on CurrentVolume, which must stay the same while a cursor is in use.
 * A currentSector of 0 marks a cursor with nothing left to read.
 */
#include "fat12/directory.h"

#include <cstring>

#include "image/bytes.h"
#include "image/sector_reader.h"

namespace {

constexpr uint8_t kEndOfDirectory = 0x00;
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kEscapedE5 = 0x05;    // a real first byte 0xE5 is stored as 0x05
constexpr uint32_t kEntriesPerSector = 16;
constexpr uint32_t kNameLength = 11;
constexpr uint32_t kLastSegmentFlag = 11;

// Dropping names that begin with a dot removes "." and "..", which would lead a tree walk back to
// the directory itself or its parent.
bool IsLiveEntry(const uint8_t* entry) {
    const uint8_t first = entry[DIR_Name];
    if (first == kEndOfDirectory || first == kDeleted || first == '.') return false;
    return (entry[DIR_Attr] & kAttrVolumeLabel) == 0;
}

// Compares a stored entry with a parsed segment the way the listing names it:
// a stored 0x05 in the name part is the 0xE5 the listing shows, and deleted
// entries never match.
bool EntryMatchesSegment(const uint8_t* entry, const uint8_t* name) {
    // A live name beginning with 0xE5 is stored with 0x05, so without this test a search for such
    // a name could hit a deleted entry.
    if (entry[DIR_Name] == kDeleted) return false;
    for (uint32_t i = 0; i < kNameLength; ++i) {
        uint8_t stored = entry[i];
        if (i < DIR_Ext && stored == kEscapedE5) stored = kDeleted;
        if (stored != name[i]) return false;
    }
    return true;
}

VolumeResult ReadEntryAtCursor(const DirCursor& d, uint8_t* entry) {
    // Entry 37, for example, is number 5 of its sector and starts at byte 160.
    const uint32_t offset = (d.index % kEntriesPerSector) * kDirEntrySize;
    return ReadSectorBytes(entry, d.currentSector, offset, kDirEntrySize) == 0 ? VR_OK
                                                                              : VR_DISK_ERROR;
}

// Each part ends at its first space, so "FOO     TXT" becomes "FOO.TXT", and a blank extension
// gets no dot. The longest result is 8 + 1 + 3 characters and the NUL, 13 bytes, which is the size
// of FileInfo::name.
void FormatEntryName(const uint8_t* entry, char* out) {
    size_t n = 0;
    for (uint32_t i = DIR_Name; i < DIR_Ext && entry[i] != ' '; ++i)
        out[n++] = static_cast<char>(entry[i] == kEscapedE5 ? kDeleted : entry[i]);
    if (entry[DIR_Ext] != ' ') {
        out[n++] = '.';
        for (uint32_t i = DIR_Ext; i < DIR_Attr && entry[i] != ' '; ++i)
            out[n++] = static_cast<char>(entry[i]);
    }
    out[n] = '\0';
}

}  // namespace

bool MarkDirectoryRead(DirectoryMarks& marks, uint16_t cluster) {
    if (cluster == 0) {
        if (marks.root) return false;
        marks.root = true;
        return true;
    }
    // Keeps the index inside the bitmap; callers treat the refusal like a second visit.
    if (cluster >= kFat12ClusterLimit) return false;
    // One bit per cluster: cluster 100 is bit 4 of byte 12.
    const uint8_t bit = static_cast<uint8_t>(1u << (cluster % 8));
    if (marks.clusters[cluster / 8] & bit) return false;
    marks.clusters[cluster / 8] |= bit;
    return true;
}

VolumeResult RewindDir(DirCursor& d) {
    const VolumeState* v = CurrentVolume;
    if (v == nullptr) return VR_NO_VOLUME;
    d.index = 0;
    const uint16_t c = d.startCluster;
    if (c == 1 || c >= v->clusterLimit) return VR_DISK_ERROR;
    // Rewinding counts as a visit, so a cursor with marks can be rewound only once per directory;
    // a second time fails here.
    if (d.marks != nullptr && !MarkDirectoryRead(*d.marks, c)) return VR_NO_FILESYSTEM;
    d.currentCluster = c;
    d.currentSector = (c == 0) ? v->rootStartSector : ClusterToSector(c);
    return VR_OK;
}

VolumeResult AdvanceDir(DirCursor& d) {
    const VolumeState* v = CurrentVolume;
    if (v == nullptr) return VR_NO_VOLUME;
    // The index has 16 bits; stopping at 0xFFFF keeps it from wrapping to entry 0.
    if (d.index == 0xFFFF || d.currentSector == 0) return VR_NO_FILE;
    const uint16_t i = static_cast<uint16_t>(d.index + 1);
    if (i % kEntriesPerSector == 0) {
        // From here a failure leaves the sector moved but the index not, so the cursor no longer
        // names an entry and must not be read again unless it is rewound.
        d.currentSector += 1;
        if (d.currentCluster == 0) {
            // The fixed root area: its size is checked only where a sector begins.
            if (i >= v->rootEntryCount) return VR_NO_FILE;
        } else if (((i / kEntriesPerSector) & (v->sectorsPerCluster - 1u)) == 0) {
            // Reached when a cluster is used up. With 2 sectors per cluster, index 16 gives 1 & 1
            // = 1 and stays, while index 32 gives 2 & 1 = 0 and follows the chain. The mask works
            // only for powers of two.
            const uint16_t n = NextCluster(d.currentCluster);
            if (n < 2) return VR_DISK_ERROR;
            // End-of-chain values lie above the limit too, so this is the normal end of a
            // subdirectory.
            if (n >= v->clusterLimit) return VR_NO_FILE;
            if (d.marks != nullptr && !MarkDirectoryRead(*d.marks, n)) return VR_NO_FILESYSTEM;
            d.currentCluster = n;
            d.currentSector = ClusterToSector(n);
            // The step counts as a success although no sector backs it; callers must look at
            // currentSector as well as the result.
            if (d.currentSector == 0) {
                d.index = i;
                return VR_OK;
            }
        }
    }
    d.index = i;
    return VR_OK;
}

// Leaves the cursor on the entry it found, so a second call returns the same one; ReadDir does the
// advancing. Each failure clears currentSector, which makes later calls report the end.
VolumeResult ReadDirEntry(DirCursor& d, uint8_t* entry) {
    if (d.currentSector == 0) return VR_NO_FILE;
    for (;;) {
        if (ReadEntryAtCursor(d, entry) != VR_OK) {
            d.currentSector = 0;
            return VR_DISK_ERROR;
        }
        if (entry[DIR_Name] == kEndOfDirectory) {
            d.currentSector = 0;
            return VR_NO_FILE;
        }
        if (IsLiveEntry(entry)) return VR_OK;
        const VolumeResult r = AdvanceDir(d);
        if (r != VR_OK) {
            d.currentSector = 0;
            return r;
        }
        // entry still holds the skipped record here, so the caller must test currentSector before
        // using it.
        if (d.currentSector == 0) return VR_OK;
    }
}

// A stored "A B     TXT" is listed as "A.TXT", which parses to "A       TXT" and differs at the B.
// The flag must be 1 as well, since a backslash or an extra dot would end the segment early.
bool ListedNameResolvesTo(const char* listedName, const uint8_t* rawName) {
    uint8_t parsed[12];
    ParseNameSegment(listedName, parsed);
    return parsed[kLastSegmentFlag] == 1 && EntryMatchesSegment(rawName, parsed);
}

VolumeResult ReadDir(DirCursor& d, FileInfo* out, uint8_t* rawEntry) {
    if (CurrentVolume == nullptr) return VR_NO_VOLUME;
    if (out == nullptr) return RewindDir(d);
    uint8_t entry[kDirEntrySize];
    VolumeResult r = ReadDirEntry(d, entry);
    // VR_NO_FILE goes on: the end of a directory is reported as VR_OK with an empty name, and
    // calling again gives the same answer.
    if (r != VR_OK && r != VR_NO_FILE) return r;
    if (d.currentSector != 0) {
        FormatEntryName(entry, out->name);
        out->attributes = entry[DIR_Attr];
        out->size = LoadLe32(entry + DIR_FileSize);
        out->date = LoadLe16(entry + DIR_WrtDate);
        out->time = LoadLe16(entry + DIR_WrtTime);
        if (rawEntry != nullptr) std::memcpy(rawEntry, entry, kDirEntrySize);
    } else {
        out->name[0] = '\0';
    }
    // Advancing now means that a broken chain fails the call that read the last entry before the
    // break, even though out is already filled.
    r = AdvanceDir(d);
    if (r == VR_NO_FILE) {
        // The directory ends after this entry; the next call reports the end.
        d.currentSector = 0;
        return VR_OK;
    }
    return r;
}

// "SUB\A.TXT" yields "SUB" padded to 11 bytes, flag 0, and a pointer to the A. Bytes are copied
// without case conversion. When the flag is 1 the pointer may lie past the NUL and must not be
// read.
const char* ParseNameSegment(const char* p, uint8_t* name) {
    std::memset(name, ' ', kNameLength);
    uint32_t i = 0;
    uint32_t limit = 8;
    uint8_t c;
    for (;;) {
        c = static_cast<uint8_t>(*p++);
        if (c <= 0x20 || c == '\\') break;
        // The first dot jumps to the extension, also after a full eight characters. A second dot,
        // or a character too many, ends the segment with the flag at 0.
        if (c == '.' || i >= limit) {
            if (limit == 8 && c == '.') {
                i = 8;
                limit = 11;
                continue;
            }
            break;
        }
        name[i++] = c;
    }
    name[kLastSegmentFlag] = (c <= 0x20) ? 1 : 0;
    return p;
}

namespace {

// The first match in directory order wins, so a later entry of the same name is not reachable by
// path.
VolumeResult SearchSegment(DirCursor& d, uint8_t* entry) {
    for (;;) {
        // A chain step onto a cluster without a sector ends the directory.
        if (d.currentSector == 0) return VR_NO_FILE;
        if (ReadEntryAtCursor(d, entry) != VR_OK) return VR_DISK_ERROR;
        if (entry[DIR_Name] == kEndOfDirectory) return VR_NO_FILE;
        if ((entry[DIR_Attr] & kAttrVolumeLabel) == 0 && EntryMatchesSegment(entry, d.name))
            return VR_OK;
        const VolumeResult r = AdvanceDir(d);
        if (r != VR_OK) return r;
    }
}

// Searches the directory starting at d.startCluster for the segment in d.name.
VolumeResult FindSegment(DirCursor& d, uint8_t* entry) {
    if (RewindDir(d) != VR_OK) return VR_DISK_ERROR;
    return SearchSegment(d, entry);
}

// Opens d on the directory whose entry was found.
VolumeResult EnterDirectory(DirCursor& d, const uint8_t* entry) {
    if ((entry[DIR_Attr] & kAttrDirectory) == 0) return VR_NO_FILE;
    d.startCluster = LoadLe16(entry + DIR_FstClus);
    return RewindDir(d);
}

VolumeResult ResolveSegments(DirCursor& d, uint8_t* entry, const char* p) {
    const VolumeState* v = CurrentVolume;
    if (v == nullptr) return VR_NO_VOLUME;
    while (*p == ' ') ++p;
    if (*p == '\\') ++p;
    d.startCluster = 0;
    // A found entry cannot start with 0x00, because the search stops there, so this byte tells
    // callers that the path named the root.
    if (static_cast<uint8_t>(*p) < 0x20) {
        d.index = 0;
        entry[DIR_Name] = kEndOfDirectory;
        if (v->clusterLimit == 0) return VR_DISK_ERROR;
        d.currentCluster = 0;
        d.currentSector = v->rootStartSector;
        return VR_OK;
    }
    for (;;) {
        p = ParseNameSegment(p, d.name);
        const VolumeResult r = FindSegment(d, entry);
        if (r != VR_OK) return r;
        // Tested before the directory check, so the last segment may be a file, while the ones
        // before it must be directories.
        if (d.name[kLastSegmentFlag]) return VR_OK;
        if ((entry[DIR_Attr] & kAttrDirectory) == 0) return VR_NO_FILE;
        d.startCluster = LoadLe16(entry + DIR_FstClus);
    }
}

}  // namespace

VolumeResult ResolvePath(DirCursor& d, uint8_t* entry, const char* path) {
    if (path == nullptr || entry == nullptr) return VR_NO_FILE;
    uint8_t scratch[12];
    uint8_t* savedName = d.name;
    if (d.name == nullptr) d.name = scratch;
    // Resolution rereads ancestors; only the directory finally opened is marked.
    DirectoryMarks* savedMarks = d.marks;
    d.marks = nullptr;
    const VolumeResult r = ResolveSegments(d, entry, path);
    d.marks = savedMarks;
    // d.name may point to scratch, which ends with this call, so the caller's pointer is put back
    // on failure too.
    d.name = savedName;
    return r;
}

VolumeResult OpenSubdirectory(DirCursor& d, uint16_t parentCluster, const char* name) {
    if (CurrentVolume == nullptr) return VR_NO_VOLUME;
    uint8_t scratch[12];
    uint8_t entry[kDirEntrySize];
    ParseNameSegment(name, scratch);
    // Searching the parent rereads it; only the directory opened is marked.
    DirectoryMarks* marks = d.marks;
    d.marks = nullptr;
    d.name = scratch;
    d.startCluster = parentCluster;
    const VolumeResult r = FindSegment(d, entry);
    // Restored before EnterDirectory, whose rewind then marks the subdirectory and refuses one
    // already visited.
    d.marks = marks;
    d.name = nullptr;
    if (r != VR_OK) return r;
    return EnterDirectory(d, entry);
}

VolumeResult OpenDir(DirCursor& d, const char* path) {
    if (CurrentVolume == nullptr) return VR_NO_VOLUME;
    uint8_t entry[kDirEntrySize];
    const VolumeResult r = ResolvePath(d, entry, path);
    if (r != VR_OK) return r;
    // An entry byte 0 of 0x00 means the path named the root, opened as it is.
    if (entry[DIR_Name] == kEndOfDirectory) return RewindDir(d);
    return EnterDirectory(d, entry);
}
