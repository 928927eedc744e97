/*
 * Loads a packer plug-in with the platform's own loader, binds its exports by name and converts
 * the headers it returns to one common form. LoadPluginExports comes first and fills the function
 * table; the caller then drives the plug-in and passes each header to NormaliseHeader, whose
 * result IsoLocalTime can format. The platform macros choose the loader and path calls, while
 * kBuildDialect decides how attributes and times are read. Nothing here unloads the module, so the
 * bound pointers stay usable until the process ends.
 */
#include "tools/plugin_host.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/host_dialect.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
void* OpenModule(const std::string& path) { return reinterpret_cast<void*>(LoadLibraryA(path.c_str())); }
void* Symbol(void* m, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m), name));
}
std::string OwnPath() {
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    // A return equal to the buffer size means the path was cut off. That case and a failure (0)
    // both give an empty string.
    return std::string(buf, n < sizeof buf ? n : 0);
}
#else
// RTLD_NOW makes unresolved symbols fail here, not at a later call.
void* OpenModule(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* Symbol(void* m, const char* name) { return dlsym(m, name); }
std::string OwnPath() {
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // readlink adds no terminator, so the length must come from n.
    return n > 0 ? std::string(buf.data(), size_t(n)) : std::string();
}
#endif

// F is deduced from the field, so the cast always has that field's signature. Names that fail are
// joined as "ReadHeader, CloseArchive".
template <typename F>
bool Bind(void* m, const char* name, F& fn, std::string& missing) {
    fn = reinterpret_cast<F>(Symbol(m, name));
    if (fn == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
    return fn != nullptr;
}

std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // A bare name, or an empty path from OwnPath, gives the current folder.
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

bool LoadPluginExports(const std::string& path, PluginExports& p, std::string& error) {
    void* m = OpenModule(path);
    if (m == nullptr) {
        error = "cannot load plug-in " + path;
        return false;
    }
    std::string missing;
    // All eight are tried before the check, so one message names everything that is missing. On
    // failure the table may be partly filled.
    Bind(m, "OpenArchive", p.OpenArchive, missing);
    Bind(m, "ReadHeader", p.ReadHeader, missing);
    Bind(m, "ProcessFile", p.ProcessFile, missing);
    Bind(m, "CloseArchive", p.CloseArchive, missing);
    Bind(m, "SetChangeVolProc", p.SetChangeVolProc, missing);
    Bind(m, "SetProcessDataProc", p.SetProcessDataProc, missing);
    Bind(m, "GetPackerCaps", p.GetPackerCaps, missing);
    Bind(m, "CanYouHandleThisFile", p.CanYouHandleThisFile, missing);
    if (!missing.empty()) {
        error = "plug-in " + path + " lacks " + missing;
        return false;
    }
    return true;
}

std::string DefaultPluginPath() {
    // _WIN64 is tested first because 64-bit Windows builds define _WIN32 too.
    const std::string here = Folder(OwnPath());
#if defined(_WIN64)
    return here + "\\..\\kelvo.wcx64";
#elif defined(_WIN32)
    return here + "\\..\\kelvo.wcx";
#else
    return here + "/linux/kelvo.wcx";
#endif
}

HostEntry NormaliseHeader(const tHeaderData& hd) {
    HostEntry e;
    // strnlen stops at the field's end when a name fills it without a terminator.
    e.path = std::string(hd.FileName, strnlen(hd.FileName, sizeof hd.FileName));
    for (char& c : e.path)
        if (c == '\\') c = '/';
    // Double Commander's dialect names entries from the root without a leading
    // "/": one that starts with "/" is absolute, and keeps an empty first
    // component that extraction refuses. The Windows dialect starts every
    // name with "\".
    if (kBuildDialect == HostDialect::Unix || e.path.empty() || e.path[0] != '/') e.path.insert(0, 1, '/');
    e.size = static_cast<uint32_t>(hd.UnpSize);
    if (kBuildDialect == HostDialect::Windows) {
        e.fatAttributes = hd.FileAttr & 0xFF;
        e.directory = (hd.FileAttr & 0x10) != 0;
        e.readOnly = (hd.FileAttr & 0x01) != 0;
        // The FAT date is in the high half and the time in the low: 0x1A8F5C20 is 1993-04-15,
        // 11:33:00.
        const uint32_t packed = static_cast<uint32_t>(hd.FileTime);
        e.unixTime = FatTimeToUnix(uint16_t(packed >> 16), uint16_t(packed));
    } else {
        // Unix mode bits: 0040755 is a folder, and 0100444 is a file without owner write
        // permission, so read-only.
        e.directory = (hd.FileAttr & 0170000) == 0040000;
        e.readOnly = (hd.FileAttr & 0200) == 0;
        e.unixTime = hd.FileTime;
    }
    return e;
}

std::string IsoLocalTime(const HostEntry& e) {
    if (e.unixTime == -1) return "";
    const std::time_t t = static_cast<std::time_t>(e.unixTime);
    std::tm local{};
#if defined(_WIN32)
    const std::tm* lt = std::localtime(&t);
    if (lt == nullptr) return "";
    // localtime returns shared static storage, so the result is copied at once.
    local = *lt;
#else
    if (localtime_r(&t, &local) == nullptr) return "";
#endif
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}
