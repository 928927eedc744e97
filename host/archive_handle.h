// One open archive, the module-wide state, and the open/release lifecycle.
#pragma once

#include "catalog/entry_list.h"
#include "fat12/volume.h"
#include "host/wcx.h"
#include "image/archive_image.h"

struct ArchiveHandle {
    char archivePath[kHostPathSize];
    VolumeState volume;
    EntryNode* cursor;        // the node the next ReadHeader reports
    EntryNode* lastReported;  // the node ProcessFile acts on; empty before the first report
    ArchiveImage archive;     // kind, stream and expanded image
    EntryNode listHead;       // first node of this archive's entry list
    ArchiveHandle* nextLive;  // the handles returned to the host and not yet closed
};

// Opens, mounts and scans the archive named in data; sets data.OpenResult.
ArchiveHandle* OpenArchiveCore(tOpenArchiveData& data);

// Closes the stream, frees the image, the entry list and the handle.
void ReleaseArchive(ArchiveHandle* h);

// Finds a live handle by the host's opaque value and makes its image, volume
// and list current. Returns null, changing nothing, for any other value.
ArchiveHandle* MakeCurrent(HANDLE value);

// True when the name ends in ".msa" (ignoring case) after at least one character.
bool HasMsaExtension(const char* name);

// True when the name ends in ".st" or ".msa" (ignoring case) after at least one character.
bool HasImageExtension(const char* name);
