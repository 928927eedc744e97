// The packer plug-in interface as the host declares it: records, calling
// convention, result codes and constants.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// On 32-bit Windows the called function removes its own arguments from the stack, so a mismatch
// with the host would corrupt the stack.
#define WCX_CALL __stdcall
#define WCX_EXPORT extern "C"
#else
#define WCX_CALL
// Keeps the exports visible even when the library is built with hidden visibility.
#define WCX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

typedef void* HANDLE;
typedef int BOOL;

// Host result codes.
constexpr int E_SUCCESS = 0;
// Ends the host's ReadHeader loop; it is the normal finish, not a failure.
constexpr int E_END_ARCHIVE = 10;
constexpr int E_NO_MEMORY = 11;
// From OpenArchive this comes with a valid handle, which still has to be closed; E_BAD_ARCHIVE
// comes with none.
constexpr int E_BAD_DATA = 12;
constexpr int E_BAD_ARCHIVE = 13;
constexpr int E_EREAD = 18;
constexpr int E_EWRITE = 19;

// ProcessFile operations.
constexpr int PK_SKIP = 0;
// Answered with success without reading the entry's data.
constexpr int PK_TEST = 1;
constexpr int PK_EXTRACT = 2;

// Open modes.
constexpr int PK_OM_LIST = 0;
constexpr int PK_OM_EXTRACT = 1;

// Tells the host that it may call CanYouHandleThisFile to recognise archives by content.
constexpr int PK_CAPS_BY_CONTENT = 64;

// Counts the terminating NUL, so a path has at most 259 characters.
constexpr size_t kHostPathSize = 260;

// The Windows host uses natural C alignment; Double Commander on Linux
// declares the same records as Pascal packed records.
#if !defined(_WIN32)
#pragma pack(push, 1)
#endif

// The host fills ArcName and OpenMode; the plug-in answers in OpenResult and clears the comment
// fields.
struct tOpenArchiveData {
    char* ArcName;
    int OpenMode;
    int OpenResult;
    char* CmtBuf;
    int CmtBufSize;
    int CmtSize;
    int CmtState;
};

// Two 260-byte names and nine ints take 556 bytes. Packed, CmtBuf follows at once; with natural
// 64-bit alignment, 4 bytes of padding move it to 560.
struct tHeaderData {
    char ArcName[kHostPathSize];
    char FileName[kHostPathSize];
    int Flags;
    int PackSize;
    int UnpSize;
    int HostOS;
    int FileCRC;
    // Only 32 bits wide, so Unix seconds are narrowed to int.
    int FileTime;
    int UnpVer;
    int Method;
    int FileAttr;
    char* CmtBuf;
    int CmtBufSize;
    int CmtSize;
    int CmtState;
};

#if !defined(_WIN32)
#pragma pack(pop)
#endif

typedef int(WCX_CALL* tChangeVolProc)(char* ArcName, int Mode);
typedef int(WCX_CALL* tProcessDataProc)(char* FileName, int Size);

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(tHeaderData) == 572, "32-bit Windows host record");
static_assert(sizeof(tOpenArchiveData) == 28, "32-bit Windows host record");
#elif defined(_WIN64)
static_assert(sizeof(tHeaderData) == 584, "64-bit Windows host record");
static_assert(offsetof(tHeaderData, CmtBuf) == 560, "64-bit Windows host record");
static_assert(sizeof(tOpenArchiveData) == 40, "64-bit Windows host record");
#else
static_assert(sizeof(tHeaderData) == 576, "Double Commander's packed record");
static_assert(offsetof(tHeaderData, CmtBuf) == 556, "Double Commander's packed record");
// 8 + 4 + 4 + 8 + 3 x 4 = 36; natural 64-bit alignment would round this up to 40.
static_assert(sizeof(tOpenArchiveData) == 36, "Double Commander's packed record");
static_assert(offsetof(tOpenArchiveData, CmtBuf) == 16, "Double Commander's packed record");
#endif

WCX_EXPORT HANDLE WCX_CALL OpenArchive(tOpenArchiveData* ArchiveData);
WCX_EXPORT int WCX_CALL ReadHeader(HANDLE hArcData, tHeaderData* HeaderData);
WCX_EXPORT int WCX_CALL ProcessFile(HANDLE hArcData, int Operation, char* DestPath, char* DestName);
WCX_EXPORT int WCX_CALL CloseArchive(HANDLE hArcData);
WCX_EXPORT void WCX_CALL SetChangeVolProc(HANDLE hArcData, tChangeVolProc pChangeVolProc);
WCX_EXPORT void WCX_CALL SetProcessDataProc(HANDLE hArcData, tProcessDataProc pProcessDataProc);
WCX_EXPORT int WCX_CALL GetPackerCaps(void);
WCX_EXPORT BOOL WCX_CALL CanYouHandleThisFile(char* FileName);
