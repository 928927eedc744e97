// Byte-exact reads of 512-byte logical sectors of the current archive's image.
#pragma once

#include <cstdint>

#include "image/archive_image.h"

constexpr uint32_t kSectorSize = 512;

// Copies `count` bytes at `offset` within logical sector `sector` into dest.
// Returns 0 on success, non-zero when the bytes cannot be delivered in full.
// Callers keep offset + count <= 512.
int ReadSectorBytes(void* dest, uint32_t sector, uint32_t offset, uint32_t count);
