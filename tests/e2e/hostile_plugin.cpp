// A stand-in plug-in that lists names a real kelvo plug-in never produces,
// to show that the kelvo command refuses to write outside its target folder
// whatever a plug-in reports. Linux dialect: names without a leading "/".
#include <cstdio>
#include <cstring>

#include "host/wcx.h"

namespace {

const char* const kNames[] = {"../escaped.txt", "ok/../../escaped2.txt", "./dot.txt", "/abs.txt",
                              "C:/drive.txt", "good/inside.txt"};
int cursor = 0;
int handle = 1;

}  // namespace

WCX_EXPORT HANDLE WCX_CALL OpenArchive(tOpenArchiveData* d) {
    cursor = 0;
    d->OpenResult = 0;
    return &handle;
}

WCX_EXPORT int WCX_CALL ReadHeader(HANDLE, tHeaderData* hd) {
    if (cursor >= int(sizeof kNames / sizeof kNames[0])) return E_END_ARCHIVE;
    std::memset(hd, 0, sizeof *hd);
    std::snprintf(hd->FileName, sizeof hd->FileName, "%s", kNames[cursor++]);
    hd->FileAttr = 0100644;
    hd->UnpSize = 2;
    hd->FileTime = 1000000000;
    return 0;
}

WCX_EXPORT int WCX_CALL ProcessFile(HANDLE, int op, char* path, char* name) {
    if (op != PK_EXTRACT) return 0;
    char target[kHostPathSize];
    std::snprintf(target, sizeof target, "%s%s%s", path ? path : "", path ? "/" : "", name);
    std::FILE* f = std::fopen(target, "wb");
    if (f == nullptr) return E_EWRITE;
    std::fputs("hi", f);
    std::fclose(f);
    return 0;
}

WCX_EXPORT int WCX_CALL CloseArchive(HANDLE) { return 0; }
WCX_EXPORT void WCX_CALL SetChangeVolProc(HANDLE, tChangeVolProc) {}
WCX_EXPORT void WCX_CALL SetProcessDataProc(HANDLE, tProcessDataProc) {}
WCX_EXPORT int WCX_CALL GetPackerCaps() { return PK_CAPS_BY_CONTENT; }
WCX_EXPORT BOOL WCX_CALL CanYouHandleThisFile(char*) { return 1; }
