#include "image/sector_reader.h"

#include <cstdlib>
#include <cstring>

ArchiveImage* CurrentArchive = nullptr;

namespace {

// Largest byte position a signed 32-bit seek offset can name.
constexpr uint64_t kMaxSeekPosition = 0x7FFFFFFFu;

// Whether the buffer window of s, as the library fills it (whole buffers
// from multiples of the buffer size), holds position.
bool WindowHolds(const ArchiveStream& s, uint64_t position) {
    if (s.file == nullptr || !s.positionKnown || s.bufferSize == 0) return false;
    return s.lastStart / s.bufferSize == position / s.bufferSize;
}

// The stream that serves a read at position: one whose buffer already holds
// it, or that stands right there; else the one used longest ago, opening
// another stream while there are fewer than kArchiveStreams. The choice
// only decides which buffer is refilled, never which bytes are read.
ArchiveStream& PickStream(ArchiveImage& archive, uint64_t position) {
    ArchiveStream* oldest = nullptr;
    for (ArchiveStream& s : archive.streams) {
        if (s.file == nullptr) continue;
        if (WindowHolds(s, position) || (s.positionKnown && s.position == position)) return s;
        if (oldest == nullptr || s.lastUse < oldest->lastUse) oldest = &s;
    }
    for (ArchiveStream& s : archive.streams) {
        if (s.file != nullptr) continue;
        if (archive.path != nullptr && OpenArchiveStream(s, archive.path, kDataStreamBuffer)) return s;
        break;
    }
    return *oldest;
}

// Moves s to position without a seek where its buffer allows; false when a
// seek is needed.
bool MoveWithinBuffer(ArchiveStream& s, uint64_t position) {
    if (!s.positionKnown) return false;
    if (s.position == position) return true;
    if (position + 1 == s.position && s.lastByte >= 0) {
        if (std::ungetc(s.lastByte, s.file) == EOF) return false;
        s.position = position;
        s.lastByte = -1;  // one byte of push-back is all a stream promises
        return true;
    }
    if (position > s.position && WindowHolds(s, position)) {
        char skipped[512];
        uint64_t gap = position - s.position;
        while (gap > 0) {
            const size_t n = gap < sizeof skipped ? size_t(gap) : sizeof skipped;
            if (std::fread(skipped, 1, n, s.file) != n) return false;
            gap -= n;
            s.position += n;
        }
        s.lastByte = -1;
        return true;
    }
    return false;
}

int ReadRawSector(ArchiveImage& archive, uint64_t position, void* dest, uint32_t count) {
    if (archive.streams[0].file == nullptr) return 1;
    // A position past the signed 32-bit range would alias another place of the file.
    if (position + count > kMaxSeekPosition + 1) return 1;
    ArchiveStream& s = PickStream(archive, position);
    s.lastUse = ++archive.reads;
    // A seek on the standard stream costs a system call even within its
    // buffer; short moves inside the buffer are made by reading on, or by
    // pushing back the one byte just read (allocation table entries overlap).
    if (!MoveWithinBuffer(s, position)) {
        s.positionKnown = false;
        if (std::fseek(s.file, static_cast<long>(position), SEEK_SET) != 0) return 1;
    }
    // A short read means the image ends early: stale bytes must never pass for data.
    if (std::fread(dest, 1, count, s.file) != count) {
        s.positionKnown = false;
        return 1;
    }
    s.positionKnown = true;
    s.lastStart = position;
    s.position = position + count;
    s.lastByte = static_cast<unsigned char*>(dest)[count - 1];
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

bool OpenArchiveStream(ArchiveStream& s, const char* path, size_t size) {
    s = ArchiveStream{};
    s.file = std::fopen(path, "rb");
    if (s.file == nullptr) return false;
    // The library takes no size without a buffer of the caller's.
    s.buffer = static_cast<char*>(std::malloc(size));
    if (s.buffer != nullptr && std::setvbuf(s.file, s.buffer, _IOFBF, size) != 0) {
        std::free(s.buffer);
        s.buffer = nullptr;
    }
    s.bufferSize = s.buffer != nullptr ? size : 0;
    return true;
}

void CloseArchiveStream(ArchiveStream& s) {
    if (s.file != nullptr) std::fclose(s.file);
    std::free(s.buffer);
    s = ArchiveStream{};
}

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
