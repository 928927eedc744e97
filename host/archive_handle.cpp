/*
 * Opens an image in stages (handle, image source, mount, scan) and keeps the resulting handles on
 * a linked list. The module-wide CurrentArchive, CurrentVolume and EntryListHead point into one
 * handle at a time, so MakeCurrent has to run before work on a handle. A failed mount undoes the
 * earlier stages and yields no handle, whereas a failed scan still returns the handle, with
 * E_BAD_DATA.
 */
#include "host/archive_handle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/host_dialect.h"
#include "image/msa_decoder.h"
#include "image/sector_reader.h"

namespace {

ArchiveHandle* LiveHandles = nullptr;

void AddLive(ArchiveHandle* h) {
    h->nextLive = LiveHandles;
    LiveHandles = h;
}

void RemoveLive(ArchiveHandle* h) {
    // Walks the links rather than the nodes, so removing the first handle updates LiveHandles with
    // no special case.
    for (ArchiveHandle** p = &LiveHandles; *p != nullptr; p = &(*p)->nextLive) {
        if (*p == h) {
            *p = h->nextLive;
            return;
        }
    }
}

bool EndsWithIgnoringCase(const char* name, const char* suffix) {
    const size_t n = std::strlen(name);
    const size_t k = std::strlen(suffix);
    // A bare ".st" is refused: n equals k. Only the name is lowered, so suffix must be given in
    // lower case.
    if (n <= k) return false;
    for (size_t i = 0; i < k; ++i) {
        char c = name[n - k + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

void ReleaseImage(ArchiveImage& archive) {
    for (ArchiveStream& s : archive.streams) CloseArchiveStream(s);
    if (archive.kind == MsaImage) FreeExpandedImage(archive.image);
}

// The handle was built by placement new in calloc memory, so it needs an explicit destructor call
// and free, not delete.
void FreeHandle(ArchiveHandle* h) {
    h->~ArchiveHandle();
    std::free(h);
}

}  // namespace

bool HasMsaExtension(const char* name) {
    return name != nullptr && EndsWithIgnoringCase(name, ".msa");
}

bool HasImageExtension(const char* name) {
    return name != nullptr && (EndsWithIgnoringCase(name, ".st") || HasMsaExtension(name));
}

ArchiveHandle* OpenArchiveCore(tOpenArchiveData& data) {
    // Set in advance: the return after a failed calloc reports this value.
    data.OpenResult = E_NO_MEMORY;
    data.CmtBuf = nullptr;
    data.CmtBufSize = 0;
    data.CmtSize = 0;
    data.CmtState = 0;
    // The path is kept in a host-sized buffer; a name that does not fit is refused.
    if (data.ArcName == nullptr || std::strlen(data.ArcName) >= kHostPathSize) {
        // With a 260-byte buffer, 259 characters fit beside the terminator and 260 are refused.
        data.OpenResult = E_BAD_ARCHIVE;
        return nullptr;
    }

    void* memory = std::calloc(1, sizeof(ArchiveHandle));
    if (memory == nullptr) return nullptr;
    auto* h = new (memory) ArchiveHandle();
    std::memcpy(h->archivePath, data.ArcName, std::strlen(data.ArcName) + 1);

    // Set before mounting and scanning, since neither call is told which archive to read.
    CurrentArchive = &h->archive;
    CurrentVolume = nullptr;
    EntryListHead = &h->listHead;
    h->archive.kind = RawImage;
    if (HasMsaExtension(h->archivePath)) {
        h->archive.kind = MsaImage;
        h->archive.image = DecodeMsaImage(h->archivePath);
    }
    OpenArchiveStream(h->archive.streams[0], h->archivePath, kTableStreamBuffer);
    h->archive.path = h->archivePath;
    ResetLocalTimeCache();

    if (MountVolume(h->volume) != VR_OK) {
        data.OpenResult = E_BAD_ARCHIVE;
        ReleaseImage(h->archive);
        // Cleared so that no module-wide pointer is left aimed into the freed handle.
        CurrentArchive = nullptr;
        CurrentVolume = nullptr;
        EntryListHead = nullptr;
        FreeHandle(h);
        return nullptr;
    }

    const VolumeResult scanned = ScanVolume(h->listHead);
    h->cursor = &h->listHead;
    // Until a header is reported, extraction finds no entry here and answers E_BAD_DATA.
    h->lastReported = nullptr;
    data.OpenResult = scanned == VR_OK ? E_SUCCESS : E_BAD_DATA;
    AddLive(h);
    return h;
}

void ReleaseArchive(ArchiveHandle* h) {
    if (h == nullptr) return;
    CurrentArchive = nullptr;
    CurrentVolume = nullptr;
    if (EntryListHead == &h->listHead) EntryListHead = nullptr;
    ReleaseImage(h->archive);
    FreeEntryList(h->listHead);
    // Has to precede FreeHandle, because unlinking reads h->nextLive.
    RemoveLive(h);
    FreeHandle(h);
}

ArchiveHandle* MakeCurrent(HANDLE value) {
    for (ArchiveHandle* h = LiveHandles; h != nullptr; h = h->nextLive) {
        // The host's value is compared with the live addresses and never dereferenced.
        if (h == value) {
            CurrentArchive = &h->archive;
            CurrentVolume = h->volume.type == 1 ? &h->volume : nullptr;
            EntryListHead = &h->listHead;
            return h;
        }
    }
    return nullptr;
}
