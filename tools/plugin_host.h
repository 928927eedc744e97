// Loading a built plug-in at run time and reading its headers the way this
// platform's host does, normalised to one form whichever build is driven:
// "/" paths, directory and read-only flags, and the local time of the entry.
#pragma once

#include <cstdint>
#include <string>

#include "host/wcx.h"

struct PluginExports {
    HANDLE(WCX_CALL* OpenArchive)(tOpenArchiveData*) = nullptr;
    int(WCX_CALL* ReadHeader)(HANDLE, tHeaderData*) = nullptr;
    int(WCX_CALL* ProcessFile)(HANDLE, int, char*, char*) = nullptr;
    int(WCX_CALL* CloseArchive)(HANDLE) = nullptr;
    void(WCX_CALL* SetChangeVolProc)(HANDLE, tChangeVolProc) = nullptr;
    void(WCX_CALL* SetProcessDataProc)(HANDLE, tProcessDataProc) = nullptr;
    int(WCX_CALL* GetPackerCaps)() = nullptr;
    BOOL(WCX_CALL* CanYouHandleThisFile)(char*) = nullptr;
};

// Loads the plug-in and resolves all eight exports; false with a reason otherwise.
bool LoadPluginExports(const std::string& path, PluginExports& out, std::string& error);

// The plug-in built beside this program: dist/linux/kelvo.wcx for dist/kelvo,
// dist/kelvo.wcx for dist/win32/kelvo.exe, dist/kelvo.wcx64 for dist/win64/kelvo.exe.
std::string DefaultPluginPath();

struct HostEntry {
    std::string path;  // "/DIR/NAME.EXT"
    bool directory = false;
    bool readOnly = false;
    int fatAttributes = -1;  // the FAT attribute byte where the host dialect carries it
    int64_t unixTime = -1;   // the entry's time; -1 when it has none
    uint32_t size = 0;
};

// Reads a header in this platform's host dialect.
HostEntry NormaliseHeader(const tHeaderData& hd);

// "YYYY-MM-DDTHH:MM:SS", or "" without a valid time.
std::string IsoLocalTime(const HostEntry& e);

