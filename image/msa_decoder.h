// Magic Shadow Archiver (.msa) images: expanded once into a flat sector image.
#pragma once

#include <cstdint>

#include "image/archive_image.h"

// Largest expanded image accepted. Real MSA floppies are well under 4 MiB;
// the bound keeps a few header bytes from claiming gigabytes at every probe.
constexpr uint32_t kMaxMsaImageSize = 64u * 1024u * 1024u;

// Expands an MSA image held in memory. Returns an image with null bytes when
// the header is refused or memory runs out. When the data ends inside a track
// record, what was expanded so far is kept and `expanded` marks where it ends.
ExpandedImage ExpandMsaBytes(const uint8_t* file, uint32_t fileSize);

// Expands the file at `path`, reading it record by record; empty result on
// any failure.
ExpandedImage DecodeMsaImage(const char* path);

void FreeExpandedImage(ExpandedImage& image);
