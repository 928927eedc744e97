// The eight functions the host calls. Each one makes its own handle current
// first, so an archive stays usable while others are opened or probed.
#include <cstring>

#include "host/archive_handle.h"
#include "host/extraction.h"
#include "host/listing.h"
#include "host/wcx.h"

WCX_EXPORT HANDLE WCX_CALL OpenArchive(tOpenArchiveData* ArchiveData) {
    // Without a record there is nowhere to put a result code, so the null handle is the whole
    // answer.
    if (ArchiveData == nullptr) return nullptr;
    return OpenArchiveCore(*ArchiveData);
}

WCX_EXPORT int WCX_CALL ReadHeader(HANDLE hArcData, tHeaderData* HeaderData) {
    ArchiveHandle* h = MakeCurrent(hArcData);
    if (h == nullptr) return E_BAD_ARCHIVE;
    if (HeaderData == nullptr) return E_BAD_DATA;
    return ReadNextHeader(*h, *HeaderData);
}

// Acts on the entry the last successful ReadHeader reported for this handle, not on the one at the
// cursor.
WCX_EXPORT int WCX_CALL ProcessFile(HANDLE hArcData, int Operation, char* DestPath,
                                    char* DestName) {
    ArchiveHandle* h = MakeCurrent(hArcData);
    if (h == nullptr) return E_BAD_ARCHIVE;
    return ProcessEntry(*h, Operation, DestPath, DestName);
}

WCX_EXPORT int WCX_CALL CloseArchive(HANDLE hArcData) {
    ArchiveHandle* h = MakeCurrent(hArcData);
    // A value that matches no live handle is ignored, and the host still gets 0.
    if (h != nullptr) ReleaseArchive(h);
    return 0;
}

WCX_EXPORT void WCX_CALL SetChangeVolProc(HANDLE, tChangeVolProc) {}

// The callback is dropped, so extraction reports no progress through it.
WCX_EXPORT void WCX_CALL SetProcessDataProc(HANDLE, tProcessDataProc) {}

WCX_EXPORT int WCX_CALL GetPackerCaps(void) { return PK_CAPS_BY_CONTENT; }

// Performs a full open and scan, then releases the handle. An image whose scan fails is declined
// here, although OpenArchive would still return a handle for it.
WCX_EXPORT BOOL WCX_CALL CanYouHandleThisFile(char* FileName) {
    if (!HasImageExtension(FileName)) return 0;
    tOpenArchiveData data;
    std::memset(&data, 0, sizeof data);
    data.ArcName = FileName;
    data.OpenMode = PK_OM_LIST;
    ArchiveHandle* h = OpenArchiveCore(data);
    if (h == nullptr) return 0;
    const bool complete = data.OpenResult == E_SUCCESS;
    ReleaseArchive(h);
    return complete ? 1 : 0;
}
