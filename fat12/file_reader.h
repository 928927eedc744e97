// Sequential reading of one file of the mounted volume.
#pragma once

#include <cstdint>

#include "fat12/volume.h"

// Finds the file at path (a backslash path from the root) and opens it on the
// current volume, replacing any file open before.
VolumeResult OpenVolumeFile(const char* path);

// Copies up to count bytes of the open file into dest, continuing where the
// previous read stopped; delivered receives the number of bytes copied.
VolumeResult ReadVolumeFile(uint8_t* dest, uint32_t count, uint32_t& delivered);
