/*
 * Opens a file by path and reads it front to back, following its cluster chain across calls.
 * Position, cluster and sector are kept in CurrentVolume, so a volume has one open file at a time
 * and OpenVolumeFile must succeed before ReadVolumeFile. Bit 0 of fileOpen tells whether reading
 * is allowed.
 */
#include "fat12/file_reader.h"

#include "fat12/directory.h"
#include "image/bytes.h"
#include "image/sector_reader.h"

namespace {

// Clearing the bit makes further reads return VR_NOT_OPENED until the file is opened again.
VolumeResult FailRead(VolumeState& v) {
    v.fileOpen &= static_cast<uint8_t>(~1u);
    return VR_DISK_ERROR;
}

}  // namespace

VolumeResult OpenVolumeFile(const char* path) {
    VolumeState* v = CurrentVolume;
    if (v == nullptr) return VR_NO_VOLUME;
    // Cleared first, so a failed open does not leave the previous file readable.
    v->fileOpen &= static_cast<uint8_t>(~1u);
    DirCursor d;
    uint8_t entry[kDirEntrySize];
    const VolumeResult r = ResolvePath(d, entry, path);
    if (r != VR_OK) return r;
    // The root directory and subdirectories are not files.
    if (entry[0] == 0x00 || (entry[DIR_Attr] & kAttrDirectory) != 0) return VR_NO_FILE;
    v->fileStartCluster = LoadLe16(entry + DIR_FstClus);
    v->fileSize = LoadLe32(entry + DIR_FileSize);
    v->filePosition = 0;
    v->fileOpen |= 1;
    return VR_OK;
}

VolumeResult ReadVolumeFile(uint8_t* dest, uint32_t count, uint32_t& delivered) {
    delivered = 0;
    VolumeState* v = CurrentVolume;
    if (v == nullptr) return VR_NO_VOLUME;
    if ((v->fileOpen & 1) == 0) return VR_NOT_OPENED;
    // n is capped by what is left, so the position cannot pass the size and this cannot wrap. At
    // the end of the file the result is VR_OK with delivered at 0.
    const uint32_t left = v->fileSize - v->filePosition;
    uint32_t n = count < left ? count : left;
    if (n == 0) return VR_OK;
    if (dest == nullptr) return FailRead(*v);
    for (;;) {
        const uint32_t within = v->filePosition % kSectorSize;
        if (within == 0) {
            // With 2 sectors per cluster, position 1024 gives 0 and takes the next cluster, while
            // 1536 gives 1 and stays.
            const uint8_t cs = static_cast<uint8_t>((v->filePosition / kSectorSize) &
                                                    (v->sectorsPerCluster - 1u));
            if (cs == 0) {
                const uint16_t c = v->filePosition == 0 ? v->fileStartCluster
                                                        : NextCluster(v->fileCurrentCluster);
                if (c < 2) return FailRead(*v);
                v->fileCurrentCluster = c;
            }
            // A chain that ends before the size is reached has no sector here.
            const uint32_t s = ClusterToSector(v->fileCurrentCluster);
            if (s == 0) return FailRead(*v);
            v->fileCurrentSector = s + cs;
        }
        const uint32_t room = kSectorSize - within;
        // From position 700, a read of 1,000 bytes is split into 324, 512 and 164.
        const uint32_t k = n < room ? n : room;
        if (ReadSectorBytes(dest, v->fileCurrentSector, within, k) != 0) return FailRead(*v);
        v->filePosition += k;
        delivered += k;
        dest += k;
        n -= k;
        if (n == 0) return VR_OK;
    }
}
