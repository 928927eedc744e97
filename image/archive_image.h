// The image side of an open archive: where the sector reader gets its bytes.
#pragma once

#include <cstdint>
#include <cstdio>

enum ImageKind : uint32_t {
    RawImage = 0,  // sectors are read from the archive file through its stream
    MsaImage = 1,  // sectors are copied out of the expanded MSA image in memory
};

// An expanded MSA image. `bytes` is null when the archive has no image.
struct ExpandedImage {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;      // bytes allocated: tracks x sides x sectors x 512
    uint32_t expanded = 0;  // bytes the file really supplied; reads past it fail
};

// One standard stream over the archive file, and where it stands: a read
// that starts where the last one ended needs no seek. Only positions are
// kept here, never bytes.
struct ArchiveStream {
    std::FILE* file = nullptr;
    bool positionKnown = false;
    uint64_t position = 0;   // after the last read
    uint64_t lastStart = 0;  // where the last read began
    char* buffer = nullptr;  // the stream's buffer, owned here; freed after the stream is closed
    size_t bufferSize = 0;
    uint64_t lastUse = 0;    // for choosing which stream moves
    int lastByte = -1;       // the last byte read, which can be pushed back
};

constexpr int kArchiveStreams = 3;

// Fields 5 to 7 of an archive handle: kind, stream and image.
struct ArchiveImage {
    ImageKind kind = RawImage;
    // The archive's stream is streams[0], opened with the archive; it is not
    // open when the file could not be opened. Reading a file alternates
    // between the allocation table, its folder and its data: the other
    // streams over the same file, each with its own buffer, are opened when
    // reads land elsewhere, and keep these places buffered instead of
    // refilling one buffer at every step.
    ArchiveStream streams[kArchiveStreams];
    ExpandedImage image;
    uint64_t reads = 0;
    const char* path = nullptr;  // for opening the other streams
};

// The archive whose image every sector read goes to; empty when none is open.
extern ArchiveImage* CurrentArchive;
