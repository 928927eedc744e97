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

// Fields 5 to 7 of an archive handle: kind, stream and image.
struct ArchiveImage {
    ImageKind kind = RawImage;
    std::FILE* stream = nullptr;
    ExpandedImage image;
    // Where the stream stands after the last read; a read that starts there
    // needs no seek. Only the position is kept, never the bytes.
    bool streamPositionKnown = false;
    uint64_t streamPosition = 0;
};

// The archive whose image every sector read goes to; empty when none is open.
extern ArchiveImage* CurrentArchive;
