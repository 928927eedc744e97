#include "image/sector_reader.h"

#include <cstring>

ArchiveImage* CurrentArchive = nullptr;

namespace {

// Largest byte position a signed 32-bit seek offset can name.
constexpr uint64_t kMaxSeekPosition = 0x7FFFFFFFu;

int ReadRawSector(ArchiveImage& archive, uint64_t position, void* dest, uint32_t count) {
    std::FILE* stream = archive.stream;
    if (stream == nullptr) return 1;
    // A position past the signed 32-bit range would alias another place of the file.
    if (position + count > kMaxSeekPosition + 1) return 1;
    // Directory entries are mostly read one after the other, and a seek on
    // the standard stream costs a system call even within its buffer.
    if (!archive.streamPositionKnown || archive.streamPosition != position) {
        archive.streamPositionKnown = false;
        if (std::fseek(stream, static_cast<long>(position), SEEK_SET) != 0) return 1;
    }
    // A short read means the image ends early: stale bytes must never pass for data.
    if (std::fread(dest, 1, count, stream) != count) {
        archive.streamPositionKnown = false;
        return 1;
    }
    archive.streamPositionKnown = true;
    archive.streamPosition = position + count;
    return 0;
}

int CopyImageSector(const ExpandedImage& image, uint64_t position, void* dest, uint32_t count) {
    if (image.bytes == nullptr) return 1;
    // Bytes the MSA file did not supply are not served as zeros.
    if (position + count > image.expanded) return 1;
    std::memcpy(dest, image.bytes + position, count);
    return 0;
}

}  // namespace

int ReadSectorBytes(void* dest, uint32_t sector, uint32_t offset, uint32_t count) {
    if (CurrentArchive == nullptr || dest == nullptr) return 1;
    if (offset > kSectorSize || count > kSectorSize - offset) return 1;
    // Positions are computed in 64 bits so that a large sector number never wraps
    // around onto the start of the image.
    const uint64_t position = static_cast<uint64_t>(sector) * kSectorSize + offset;
    if (count == 0) return 0;
    switch (CurrentArchive->kind) {
        case RawImage:
            return ReadRawSector(*CurrentArchive, position, dest, count);
        case MsaImage:
            return CopyImageSector(CurrentArchive->image, position, dest, count);
    }
    return 1;
}
