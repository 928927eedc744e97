// A small console host that loads a built plug-in at run time, exactly as the
// file manager does, and prints a report of what it saw: the exports it
// resolved, the capability flags, and for every image its probe answer, open
// result, every header and the outcome and FNV-1a hash of every extraction.
// Built natively and with both MinGW toolchains, so one report can be
// compared across the Linux, 32-bit and 64-bit builds.
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/plugin_host.h"

namespace {

using Plugin = PluginExports;

uint32_t HashFile(const std::string& path, long& size) {
    uint32_t h = 2166136261u;
    size = -1;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    size = 0;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
        ++size;
    }
    std::fclose(f);
    return h;
}

// The image's own name, without the folder, so reports compare across hosts.
const char* BaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

void Report(const Plugin& p, const char* image, const std::string& outDir) {
    std::string name = image;
    std::printf("image %s\n", BaseName(image));
    std::printf("  probe %d\n", p.CanYouHandleThisFile(name.data()));
    tOpenArchiveData d;
    std::memset(&d, 0, sizeof d);
    d.ArcName = name.data();
    d.OpenMode = PK_OM_EXTRACT;
    HANDLE h = p.OpenArchive(&d);
    std::printf("  open %d%s\n", d.OpenResult, h ? "" : " (no handle)");
    if (h == nullptr) return;
    p.SetChangeVolProc(h, nullptr);
    p.SetProcessDataProc(h, nullptr);
    tHeaderData hd;
    int r;
    for (;;) {
        std::memset(&hd, 0, sizeof hd);
        r = p.ReadHeader(h, &hd);
        if (r != 0) break;
        const HostEntry e = NormaliseHeader(hd);
        std::printf("  entry %s %s%s %s size=%u", e.path.c_str(), e.directory ? "dir" : "file",
                    e.readOnly ? " ro" : "", IsoLocalTime(e).c_str(), e.size);
        if (e.directory) {
            std::printf(" test=%d\n", p.ProcessFile(h, PK_TEST, nullptr, nullptr));
            continue;
        }
        std::string target;
        char outName[] = "extracted.bin";
#if defined(_WIN32)
        std::string folder = outDir;
        r = p.ProcessFile(h, PK_EXTRACT, folder.data(), outName);
        target = outDir + "\\" + outName;
#else
        target = outDir + "/" + outName;
        std::string full = target;
        r = p.ProcessFile(h, PK_EXTRACT, nullptr, full.data());
#endif
        long size = -1;
        const uint32_t hash = HashFile(target, size);
        std::printf(" extract=%d", r);
        if (size >= 0) std::printf(" bytes=%ld fnv=%08x", size, hash);
        std::printf("\n");
        std::remove(target.c_str());
    }
    std::printf("  end %d\n", r);
    std::printf("  again %d\n", p.ReadHeader(h, &hd));
    std::printf("  close %d\n", p.CloseArchive(h));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wcx_host PLUGIN OUTDIR [IMAGE...]\n");
        return 2;
    }
    Plugin p;
    std::string error;
    if (!LoadPluginExports(argv[1], p, error)) {
        std::printf("exports MISSING\n");
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("exports all eight\n");
    std::printf("caps %d\n", p.GetPackerCaps());
    for (int i = 3; i < argc; ++i) Report(p, argv[i], argv[2]);
    return 0;
}
