#include "host/extraction.h"

#include <cstdio>
#include <cstdlib>

#include "fat12/file_reader.h"

namespace {

// Bytes the data area of the current volume can hold. A listed size above it
// belongs to a damaged entry, and no chain could supply it.
uint64_t DataAreaBytes(const VolumeState& v) {
    if (v.clusterLimit <= 2) return 0;
    return static_cast<uint64_t>(v.clusterLimit - 2) * v.sectorsPerCluster * 512u;
}

// Joins destPath and destName as the host's paths are joined; false when the
// result does not fit the host's path buffer.
bool BuildTargetName(char* target, const char* destPath, const char* destName, char separator) {
    const int n = destPath == nullptr
                      ? std::snprintf(target, kHostPathSize, "%s", destName)
                      : std::snprintf(target, kHostPathSize, "%s%c%s", destPath, separator, destName);
    return n >= 0 && static_cast<size_t>(n) < kHostPathSize;
}

int WriteTarget(const char* target, const uint8_t* data, uint32_t size) {
    std::FILE* out = std::fopen(target, "wb");
    if (out == nullptr) return E_EWRITE;
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    // A full disk may only show when the stream's buffer is flushed at close.
    const bool closed = std::fclose(out) == 0;
    return written && closed ? E_SUCCESS : E_EWRITE;
}

int ExtractEntry(ArchiveHandle& h, const char* destPath, const char* destName,
                 HostDialect dialect) {
    const EntryNode* node = h.lastReported;
    if (node == nullptr) return E_BAD_DATA;
    if (OpenVolumeFile(node->path) != VR_OK) return E_EREAD;
    // Two entries of one name exist only on damaged disks; the path finds the
    // first, and the second's data is not there to be read.
    if (h.volume.fileStartCluster != node->firstCluster) return E_EREAD;
    const uint32_t size = node->info.size;
    if (size > DataAreaBytes(h.volume)) return E_EREAD;

    auto* buffer = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (buffer == nullptr) return E_NO_MEMORY;
    uint32_t delivered = 0;
    // An earlier entry of the same name and first cluster may hold less:
    // bytes the volume did not deliver are never written out.
    if (ReadVolumeFile(buffer, size, delivered) != VR_OK || delivered != size) {
        std::free(buffer);
        return E_EREAD;
    }
    char target[kHostPathSize];
    int result = E_EWRITE;
    if (destName != nullptr && BuildTargetName(target, destPath, destName, HostSeparator(dialect)))
        result = WriteTarget(target, buffer, size);
    if (result == E_SUCCESS) SetTargetTime(dialect, target, node->info.date, node->info.time);
    std::free(buffer);
    return result;
}

}  // namespace

int ProcessEntry(ArchiveHandle& h, int operation, const char* destPath, const char* destName,
                 HostDialect dialect) {
    switch (operation) {
        case PK_SKIP:
        case PK_TEST:
            return E_SUCCESS;
        case PK_EXTRACT:
            return ExtractEntry(h, destPath, destName, dialect);
        default:
            return E_BAD_DATA;
    }
}
