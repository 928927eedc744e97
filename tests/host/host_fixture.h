// Drives the eight exports as the host does, over images written to a temp folder.
#pragma once

#include <string>
#include <vector>

#include "host/host_dialect.h"
#include "host/wcx.h"
#include "tests/image_builder.h"

namespace kelvo_test {

struct Listed {
    std::string fileName;
    int attr;
    int time;
    int size;
};

struct Opened {
    HANDLE handle = nullptr;
    int openResult = -1;
};

// A path as the catalogue stores it ("\\DIR\\NAME"), in this build's host dialect.
inline std::string HostPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = HostSeparator(kBuildDialect);
    if (kBuildDialect == HostDialect::Unix && !path.empty() && path[0] == '/') path.erase(0, 1);
    return path;
}

inline bool IsDirectory(int fileAttr) {
    if (kBuildDialect == HostDialect::Windows) return (fileAttr & 0x10) != 0;
    return (fileAttr & 0170000) == 0040000;
}

inline Opened Open(const std::string& path) {
    tOpenArchiveData d{};
    std::string copy = path;
    d.ArcName = copy.data();
    d.CmtBuf = reinterpret_cast<char*>(1);  // the plug-in clears it
    d.CmtBufSize = d.CmtSize = d.CmtState = 7;
    Opened o;
    o.handle = OpenArchive(&d);
    o.openResult = d.OpenResult;
    const char* comment = d.CmtBuf;  // a packed field: read it by value
    EXPECT_EQ(comment, nullptr);
    EXPECT_EQ(d.CmtBufSize | d.CmtSize | d.CmtState, 0);
    return o;
}

inline std::vector<Listed> ListAll(HANDLE h) {
    std::vector<Listed> out;
    tHeaderData hd{};
    while (ReadHeader(h, &hd) == 0) out.push_back({hd.FileName, hd.FileAttr, hd.FileTime, hd.UnpSize});
    return out;
}

inline bool Probe(const std::string& path) {
    std::string copy = path;
    return CanYouHandleThisFile(copy.data()) == 1;
}

inline int Extract(HANDLE h, const char* destPath, const std::string& destName) {
    std::string name = destName;
    std::string dir = destPath ? destPath : "";
    return ProcessFile(h, PK_EXTRACT, destPath ? dir.data() : nullptr, name.data());
}

}  // namespace kelvo_test
