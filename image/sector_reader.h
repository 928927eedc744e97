// Byte-exact reads of 512-byte logical sectors of the current archive's image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image/archive_image.h"

constexpr uint32_t kSectorSize = 512;

// Buffers of the two archive streams: the first holds the boot record, both
// tables and the root directory of a floppy at once; the second serves the
// data area, where reads jump between a folder and its files, so a refill
// there stays small.
constexpr size_t kTableStreamBuffer = 32768;
constexpr size_t kDataStreamBuffer = 8192;

// Opens the archive file for binary reading as s, with a buffer of `size`
// bytes when one can be had (the library's own otherwise). False on failure.
bool OpenArchiveStream(ArchiveStream& s, const char* path, size_t size);

// Closes s and frees its buffer.
void CloseArchiveStream(ArchiveStream& s);

// Copies `count` bytes at `offset` within logical sector `sector` into dest.
// Returns 0 on success, non-zero when the bytes cannot be delivered in full.
// Callers keep offset + count <= 512.
int ReadSectorBytes(void* dest, uint32_t sector, uint32_t offset, uint32_t count);
