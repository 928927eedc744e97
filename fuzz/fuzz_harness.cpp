/*
 * Stores each input as an image file in a temporary folder and takes it through one archive life:
 * probe, open, header and extraction in turn until the listing ends, then close. Checks between
 * the calls abort the process with a message, so the fuzzing engine sees a broken rule as a crash.
 * The folder is made once per process, and later inputs with the same extension overwrite the same
 * file.
 */
#include "fuzz/fuzz_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_dialect.h"
#include "host/wcx.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The static is initialised on the first call only. mkdtemp rewrites the X characters in place, so
// the template has to be a writable array.
const std::string& WorkDir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/kelvo-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        Check(made != nullptr, "temporary folder");
        return std::string(made);
    }();
    return dir;
}

bool IsDocumented(int r) {
    return r == 0 || r == E_END_ARCHIVE || r == E_NO_MEMORY || r == E_BAD_DATA || r == E_BAD_ARCHIVE ||
           r == E_EREAD || r == E_EWRITE;
}

void CheckFileName(const char* name) {
    // The terminator is sought within the buffer first; strchr and strlen below rely on it.
    const void* nul = std::memchr(name, 0, kHostPathSize);
    Check(nul != nullptr, "FileName fits its buffer");
    const char sep = HostSeparator(kBuildDialect);
    const char* p = name;
    if (kBuildDialect == HostDialect::Windows) {
        Check(*p == sep, "FileName starts with the separator");
        ++p;
    } else {
        Check(*p != sep && *p != '\0', "FileName is relative to the archive root");
    }
    // Every component is a plain, non-empty name.
    while (*p != '\0') {
        const char* end = std::strchr(p, sep);
        // With "/" as separator, "A//B" gives n = 0 for its second component and fails.
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        Check(n > 0, "no empty component");
        Check(!(n == 1 && p[0] == '.') && !(n == 2 && p[0] == '.' && p[1] == '.'), "no . or .. component");
        Check(std::memchr(p, sep == '/' ? '\\' : '/', n) == nullptr, "no second separator inside a name");
        if (!end) break;
        p = end + 1;
    }
}

// A header record followed by guard bytes that the plug-in must never touch.
struct GuardedHeader {
    tHeaderData hd;
    uint8_t guard[64];
};

}  // namespace

void RunFuzzInput(const uint8_t* data, size_t size, const char* extension) {
    const std::string image = WorkDir() + "/input" + extension;
    const std::string target = WorkDir() + "/target";
    std::FILE* f = std::fopen(image.c_str(), "wb");
    Check(f != nullptr, "input written");
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::string probeName = image;
    const BOOL taken = CanYouHandleThisFile(probeName.data());
    Check(taken == 0 || taken == 1, "probe answers 0 or 1");

    std::string name = image;
    tOpenArchiveData od;
    std::memset(&od, 0, sizeof od);
    od.ArcName = name.data();
    HANDLE h = OpenArchive(&od);
    Check(IsDocumented(od.OpenResult), "OpenResult documented");
    Check((h != nullptr) == (od.OpenResult == 0 || od.OpenResult == E_BAD_DATA), "handle iff 0 or 12");
    // The probe accepts only a complete scan, so opening the same unchanged file must not give 12.
    if (taken == 1) Check(od.OpenResult == 0, "a taken file opens cleanly");
    if (h == nullptr) return;

    GuardedHeader g;
    int r;
    for (;;) {
        // Refilled each round. The pattern covers the record too, so a FileName left unterminated
        // holds no chance NUL.
        std::memset(&g, 0xA5, sizeof g);
        r = ReadHeader(h, &g.hd);
        for (uint8_t b : g.guard) Check(b == 0xA5, "nothing written past tHeaderData");
        if (r != 0) break;
        CheckFileName(g.hd.FileName);
        // Removed beforehand, so that a target found after a failure can only come from this call.
        std::remove(target.c_str());
        std::string dest = target;
        const int x = ProcessFile(h, PK_EXTRACT, nullptr, dest.data());
        Check(IsDocumented(x) && x != E_END_ARCHIVE, "ProcessFile result documented");
        if (x != 0) Check(access(target.c_str(), F_OK) != 0, "no target after a failed read");
        std::remove(target.c_str());
    }
    Check(r == E_END_ARCHIVE, "listing ends with 10");
    Check(ReadHeader(h, &g.hd) == E_END_ARCHIVE, "the end is reported again");
    Check(CloseArchive(h) == 0, "CloseArchive returns 0");
}
