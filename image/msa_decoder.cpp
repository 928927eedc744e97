#include "image/msa_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/bytes.h"

namespace {

// MSA header, big-endian 16-bit fields.
constexpr uint32_t kMsaMagic0 = 0;            // 0x0E
constexpr uint32_t kMsaMagic1 = 1;            // 0x0F
constexpr uint32_t kMsaSectorsPerTrack = 2;   // 16 bits
constexpr uint32_t kMsaSidesMinusOne = 4;     // 16 bits
constexpr uint32_t kMsaFirstTrack = 6;        // 16 bits, must be 0
constexpr uint32_t kMsaLastTrack = 8;         // 16 bits, inclusive, must not be 0
constexpr uint32_t kMsaHeaderSize = 10;
constexpr uint8_t kRunMarker = 0xE5;
constexpr uint32_t kRunRecordSize = 4;        // marker, value, 16-bit count

// Where the MSA bytes come from: a buffer, or the file itself, read record
// by record so that only the image is ever held whole.
struct MsaSource {
    const uint8_t* memory = nullptr;
    uint32_t memorySize = 0;
    uint32_t memoryPos = 0;
    std::FILE* file = nullptr;

    // Copies up to n next bytes to dst; returns how many there were.
    uint32_t Take(uint8_t* dst, uint32_t n) {
        if (file != nullptr) return static_cast<uint32_t>(std::fread(dst, 1, n, file));
        const uint32_t k = std::min(n, memorySize - memoryPos);
        std::memcpy(dst, memory + memoryPos, k);
        memoryPos += k;
        return k;
    }
};

// Largest track record, and the three bytes a run record may reach past it.
constexpr uint32_t kRecordBuffer = 0xFFFF + kRunRecordSize - 1;

struct Expansion {
    MsaSource& source;
    uint8_t* in;         // the current track record's bytes
    uint32_t inSize;     // bytes of it read so far
    uint32_t inPos;
    bool recordWhole;    // the record's length was read in full
    uint8_t* out;
    uint32_t outSize;
    uint32_t outPos;
};

void PutByte(Expansion& x, uint8_t b) {
    if (x.outPos < x.outSize) x.out[x.outPos] = b;
}

// Expands one run-length coded track of `length` input bytes. Returns false
// when the file ends inside the record.
bool ExpandCodedTrack(Expansion& x, uint16_t length) {
    int32_t left = length;
    while (left > 0) {
        if (x.inPos >= x.inSize) return false;
        const uint8_t* at = x.in + x.inPos;
        if (*at != kRunMarker) {
            // A span of literals up to the next marker, the end of the record
            // or the end of the file, copied as one block; what would land
            // past the image is dropped.
            uint32_t span = std::min<uint32_t>(static_cast<uint32_t>(left), x.inSize - x.inPos);
            const void* marker = std::memchr(at, kRunMarker, span);
            if (marker != nullptr) span = static_cast<uint32_t>(static_cast<const uint8_t*>(marker) - at);
            const uint32_t n = std::min(span, x.outSize - x.outPos);
            std::memcpy(x.out + x.outPos, at, n);
            x.outPos += n;
            x.inPos += span;
            left -= static_cast<int32_t>(span);
            continue;
        }
        PutByte(x, kRunMarker);
        if (x.inSize - x.inPos < kRunRecordSize && x.recordWhole) {
            // A run record that starts in the last three bytes of the record
            // reaches into the bytes after it.
            const uint32_t need = kRunRecordSize - (x.inSize - x.inPos);
            x.inSize += x.source.Take(x.in + x.inSize, need);
        }
        if (x.inSize - x.inPos < kRunRecordSize) return false;
        const uint8_t value = x.in[x.inPos + 1];
        const uint32_t runLength = LoadBe16(x.in + x.inPos + 2);
        // The first value byte replaces the marker; the run stops at the image end.
        const uint32_t room = x.outSize - x.outPos;
        const uint32_t n = runLength < room ? runLength : room;
        std::memset(x.out + x.outPos, value, n);
        x.outPos += n;
        x.inPos += kRunRecordSize;
        left -= static_cast<int32_t>(kRunRecordSize);
    }
    return true;
}

// Copies one plainly stored track. Returns false when the file ends inside it.
bool CopyPlainTrack(Expansion& x, uint32_t length) {
    if (!x.recordWhole) return false;
    const uint32_t room = x.outSize - x.outPos;
    const uint32_t n = length < room ? length : room;
    std::memcpy(x.out + x.outPos, x.in, n);
    x.outPos += n;
    return true;
}

ExpandedImage Expand(MsaSource& source) {
    ExpandedImage image;
    uint8_t header[kMsaHeaderSize];
    if (source.Take(header, kMsaHeaderSize) != kMsaHeaderSize) return image;
    if (header[kMsaMagic0] != 0x0E || header[kMsaMagic1] != 0x0F) return image;
    if (LoadBe16(header + kMsaFirstTrack) != 0) return image;
    const uint32_t lastTrack = LoadBe16(header + kMsaLastTrack);
    if (lastTrack == 0) return image;

    const uint64_t sides = static_cast<uint64_t>(LoadBe16(header + kMsaSidesMinusOne)) + 1;
    const uint64_t trackCount = (lastTrack + 1) * sides;
    const uint64_t trackSize = static_cast<uint64_t>(LoadBe16(header + kMsaSectorsPerTrack)) * 512;
    const uint64_t imageSize = trackCount * trackSize;
    // An empty image or one beyond the bound is refused before allocating.
    if (imageSize == 0 || imageSize > kMaxMsaImageSize) return image;

    auto* out = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(imageSize)));
    if (out == nullptr) return image;
    auto* record = static_cast<uint8_t*>(std::malloc(kRecordBuffer));
    if (record == nullptr) {
        std::free(out);
        return image;
    }

    Expansion x{source, record, 0, 0, false, out, static_cast<uint32_t>(imageSize), 0};
    bool complete = true;
    for (uint64_t track = 0; track < trackCount && complete; ++track) {
        uint8_t lengthField[2];
        if (source.Take(lengthField, 2) != 2) {
            complete = false;
            break;
        }
        const uint16_t length = LoadBe16(lengthField);
        x.inSize = source.Take(record, length);
        x.inPos = 0;
        x.recordWhole = x.inSize == length;
        complete = (length == trackSize) ? CopyPlainTrack(x, length) : ExpandCodedTrack(x, length);
    }
    std::free(record);

    image.bytes = out;
    image.size = x.outSize;
    image.expanded = complete ? x.outSize : x.outPos;
    return image;
}

}  // namespace

ExpandedImage ExpandMsaBytes(const uint8_t* file, uint32_t fileSize) {
    if (file == nullptr) return ExpandedImage{};
    MsaSource source;
    source.memory = file;
    source.memorySize = fileSize;
    return Expand(source);
}

ExpandedImage DecodeMsaImage(const char* path) {
    ExpandedImage image;
    if (path == nullptr) return image;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return image;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    // Files of 2 GiB or more cannot be measured in a signed 32-bit size.
    if (size <= 0 || static_cast<unsigned long>(size) > 0x7FFFFFFFul ||
        std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return image;
    }
    // The file is read record by record as it is expanded: only the image is
    // held whole, and nothing after the last record is read.
    // A large stream buffer keeps the reads of many small records few.
    constexpr size_t kReadBuffer = 256 * 1024;
    char* buffer = static_cast<char*>(std::malloc(kReadBuffer));
    if (buffer != nullptr) std::setvbuf(f, buffer, _IOFBF, kReadBuffer);
    MsaSource source;
    source.file = f;
    image = Expand(source);
    std::fclose(f);
    std::free(buffer);
    return image;
}

void FreeExpandedImage(ExpandedImage& image) {
    std::free(image.bytes);
    image = ExpandedImage{};
}
