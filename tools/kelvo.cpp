// kelvo: look into and unpack Atari ST disk images from the command line.
// It loads the plug-in at run time and drives it only through its eight
// exports, in the order a file manager calls them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kelvo_version.h"
#include "tools/plugin_host.h"

#if defined(_WIN32)
#include <sys/utime.h>
#endif

namespace fs = std::filesystem;

namespace {

// The values rise with severity on purpose: main keeps the largest result over several listed
// images, so renumbering them would change which outcome wins.
constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRefused = 3;

const char* kUsage =
    "usage: kelvo [--plugin PATH] list [--json] IMAGE...\n"
    "       kelvo [--plugin PATH] extract IMAGE [-C DIR] [--overwrite] [PATH...]\n"
    "       kelvo [--plugin PATH] probe FILE...\n"
    "       kelvo --help | --version\n"
    "\n"
    "Lists, extracts or probes Atari ST floppy images (.st raw sectors, .msa\n"
    "Magic Shadow Archiver) through the kelvo packer plug-in.\n"
    "\n"
    "  list       one line per file and folder, or one JSON document per image\n"
    "  extract    every file, or only the named paths and folders, into DIR\n"
    "             (default: the current folder); existing files are kept\n"
    "             unless --overwrite is given\n"
    "  probe      says whether the plug-in takes each file; exit 0 when all are\n"
    "  --plugin   the plug-in to drive (default: the one built beside kelvo)\n"
    "\n"
    "exit codes: 0 success, 1 some entries failed, 2 usage, 3 image refused\n";

// The plug-in's number stays in the text, so a message can be matched to the code. A code without
// a case of its own still prints through the default branch.
std::string Describe(int code) {
    switch (code) {
        case E_END_ARCHIVE: return "end of archive (10)";
        case E_NO_MEMORY: return "out of memory (11)";
        case E_BAD_DATA: return "damaged directory tree, listing is partial (12)";
        case E_BAD_ARCHIVE: return "not a FAT12 disk image (13)";
        case E_EREAD: return "read error in image (18)";
        case E_EWRITE: return "cannot write target (19)";
        default: return "error (" + std::to_string(code) + ")";
    }
}

// Owns one open plug-in handle for the length of a command and closes it on every return path. It
// keeps a reference to the export table, so that table must outlive it. A non-null handle can come
// with a non-zero openResult, which means a partial but readable archive.
struct Archive {
    const PluginExports& p;
    HANDLE handle = nullptr;
    int openResult = 0;
    std::string name;

    Archive(const PluginExports& plugin, const std::string& image, int mode) : p(plugin), name(image) {
        tOpenArchiveData d;
        std::memset(&d, 0, sizeof d);
        // ArcName takes a writable char*, so it points into the member copy, which lives as long
        // as the handle does.
        d.ArcName = name.data();
        d.OpenMode = mode;
        handle = p.OpenArchive(&d);
        openResult = d.OpenResult;
        if (handle != nullptr) {
            // Null callbacks are registered right after the open and before the first header is
            // read. Without a handle there is nothing to register them on.
            p.SetChangeVolProc(handle, nullptr);
            p.SetProcessDataProc(handle, nullptr);
        }
    }
    ~Archive() {
        if (handle != nullptr) p.CloseArchive(handle);
    }
    // A copy would hold the same handle, and both destructors would close it.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
};

// The open's result code; a refusal that gave no code counts as a bad archive.
int OpenCode(const Archive& a) {
    // For example, no handle with result 0 becomes 13, while a handle with result 12 stays 12.
    return a.handle == nullptr && a.openResult == 0 ? E_BAD_ARCHIVE : a.openResult;
}

// Reports a refused open; returns true when the archive can be read at all.
bool CheckOpen(const Archive& a) {
    if (a.handle == nullptr) {
        std::fprintf(stderr, "kelvo: %s: %s\n", a.name.c_str(), Describe(OpenCode(a)).c_str());
        return false;
    }
    // The handle is usable although the open reported a problem, so the message goes out and the
    // caller carries on. Callers turn this case into exit code 1 themselves.
    if (a.openResult != 0)
        std::fprintf(stderr, "kelvo: %s: %s\n", a.name.c_str(), Describe(a.openResult).c_str());
    return true;
}

// Gives two characters when the host dialect carries no FAT byte and five when it does. A
// read-only file with FAT byte 0x21 shows as "-r--a"; without the byte it is just "-r". Both fit
// the six-column Attr field.
std::string Attributes(const HostEntry& e) {
    std::string s = e.directory ? "d" : "-";
    s += e.readOnly ? "r" : "-";
    if (e.fatAttributes >= 0) {
        s += (e.fatAttributes & 0x02) ? "h" : "-";
        s += (e.fatAttributes & 0x04) ? "s" : "-";
        s += (e.fatAttributes & 0x20) ? "a" : "-";
    }
    return s;
}

void JsonString(std::string& out, const std::string& s) {
    out += '"';
    // Reading the bytes as unsigned keeps those from 0x80 up positive. With a signed char they
    // would compare below 0x20 and be formatted as large negative values.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Image names are 8-bit; bytes outside ASCII are shown as the
            // code points of the same number.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

int ListImage(const PluginExports& p, const std::string& image, bool json) {
    Archive a(p, image, PK_OM_LIST);
    if (json) {
        // The document is built and printed before CheckOpen runs, so a refused image still yields
        // complete JSON with its result code and an empty entries list. The error text goes to
        // stderr and does not mix with it.
        std::string out = "{\"image\": ";
        JsonString(out, image);
        out += ", \"result\": " + std::to_string(OpenCode(a));
        out += ", \"entries\": [";
        bool first = true;
        tHeaderData hd;
        // The null test comes first, so ReadHeader is not called for a refused image. The comma
        // expression clears the header before every read, so no field is left over from the
        // previous entry.
        while (a.handle != nullptr && (std::memset(&hd, 0, sizeof hd), p.ReadHeader(a.handle, &hd)) == 0) {
            const HostEntry e = NormaliseHeader(hd);
            out += first ? "\n  " : ",\n  ";
            first = false;
            out += "{\"path\": ";
            JsonString(out, e.path);
            out += ", \"type\": ";
            out += e.directory ? "\"directory\"" : "\"file\"";
            out += ", \"attributes\": \"";
            // Only the two flags that both host dialects supply are written. The hidden, system
            // and archive bits are left out, so the field does not depend on the build.
            out += std::string(e.directory ? "d" : "") + (e.readOnly ? "r" : "");
            out += "\", \"time\": ";
            JsonString(out, IsoLocalTime(e));
            out += ", \"size\": " + std::to_string(e.size) + "}";
        }
        // With no entries the bracket closes on the same line; otherwise it goes on a line of its
        // own after the last entry.
        out += first ? "]}\n" : "\n]}\n";
        std::fputs(out.c_str(), stdout);
        if (!CheckOpen(a)) return kExitRefused;
        return a.openResult == 0 ? kExitOk : kExitSomeFailed;
    }
    if (!CheckOpen(a)) return kExitRefused;
    std::printf("Archive: %s\n", image.c_str());
    std::printf("%-6s %-19s %10s  %s\n", "Attr", "Date       Time", "Size", "Name");
    std::printf("%-6s %-19s %10s  %s\n", "-----", "-------------------", "----------", "----");
    // Entry sizes are 32-bit, but their sum can pass 4 GB in a crafted or damaged tree, so the
    // total is 64-bit.
    uint64_t bytes = 0;
    unsigned files = 0, folders = 0;
    tHeaderData hd;
    while ((std::memset(&hd, 0, sizeof hd), p.ReadHeader(a.handle, &hd)) == 0) {
        const HostEntry e = NormaliseHeader(hd);
        std::string when = IsoLocalTime(e);
        // Index 10 is the "T" in "YYYY-MM-DDTHH:MM:SS". An entry without a time gives an empty
        // string, which must not be indexed.
        if (!when.empty()) when[10] = ' ';
        // NormaliseHeader makes every path start with "/", so skipping one character is valid even
        // for an otherwise empty name.
        std::printf("%-6s %-19s %10u  %s%s\n", Attributes(e).c_str(), when.c_str(), e.size,
                    e.path.c_str() + 1, e.directory ? "/" : "");
        if (e.directory) {
            ++folders;
        } else {
            ++files;
            bytes += e.size;
        }
    }
    std::printf("%-6s %-19s %10s  %s\n", "", "", "----------", "----");
    std::printf("%-6s %-19s %10llu  %u files, %u folders\n", "", "", static_cast<unsigned long long>(bytes),
                files, folders);
    return a.openResult == 0 ? kExitOk : kExitSomeFailed;
}

// A listed path is used below the target folder only when every component
// is a plain name: no "." or "..", no drive letter, nothing absolute.
bool IsSafeRelative(const std::string& path) {
    if (path.size() < 2 || path[0] != '/') return false;
    size_t start = 1;
    // Using <= lets a trailing slash produce one last, empty component. For "/A/" the second pass
    // starts at 3, equal to the size, and the empty part is refused; for "/A" the start is already
    // past the end and the loop stops.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of(":\\") != std::string::npos)
            return false;
        start = end + 1;
    }
    return true;
}

// Brings a typed path to the form of HostEntry::path, so that UnderFilter can compare plain
// strings: "GAMES\SAVES\" becomes "/GAMES/SAVES". Case is left alone, so the comparison is
// case-sensitive.
std::string NormaliseFilter(std::string f) {
    for (char& c : f)
        if (c == '\\') c = '/';
    if (f.empty() || f[0] != '/') f = "/" + f;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
}

// True when path is the filter's file or folder, or lies inside the folder.
bool UnderFilter(const std::string& path, const std::string& f) {
    if (path == f) return true;
    // The "/" after the prefix keeps a filter from matching a longer name: "/GAME" does not take
    // "/GAMES/X", because the character at index 5 is "S".
    return path.size() > f.size() && path.compare(0, f.size(), f) == 0 && path[f.size()] == '/';
}

#if defined(_WIN32)
// The Windows host sets extracted files' times itself; so does this one.
void SetModificationTime(const std::string& target, const HostEntry& e) {
    // A negative time, including the -1 of an entry without one, leaves the file's time as it is.
    const int64_t seconds = e.unixTime;
    if (seconds < 0) return;
    struct _utimbuf times;
    times.actime = static_cast<time_t>(seconds);
    times.modtime = static_cast<time_t>(seconds);
    _utime(target.c_str(), &times);
}
#endif

// Walks the headers once and answers each with exactly one ProcessFile call, either PK_SKIP or
// PK_EXTRACT. Any new early exit from the loop body must keep that pairing. Problems with single
// entries are counted and the walk goes on, so one bad file does not stop the others.
int Extract(const PluginExports& p, const std::string& image, const std::string& folder,
            const std::vector<std::string>& rawFilters, bool overwrite) {
    std::vector<std::string> filters;
    for (const std::string& f : rawFilters) filters.push_back(NormaliseFilter(f));
    // filters, matched and rawFilters share their indices, which lets the final report quote a
    // filter as the user typed it.
    std::vector<bool> matched(filters.size(), false);
    Archive a(p, image, PK_OM_EXTRACT);
    if (!CheckOpen(a)) return kExitRefused;
    // A partial open counts as one failure, so the exit code is 1 even when every listed file is
    // extracted.
    int failed = a.openResult == 0 ? 0 : 1;
    std::set<std::string> made;  // folders known to exist
    // Creates missing parents as well, and accepts a folder that already exists. Only successes
    // are remembered, so a failed folder is tried again when the next entry needs it.
    auto makeFolder = [&](const std::string& f) {
        if (made.count(f)) return true;
        std::error_code ec;
        fs::create_directories(f, ec);
        if (ec) return false;
        made.insert(f);
        return true;
    };
    tHeaderData hd;
    while ((std::memset(&hd, 0, sizeof hd), p.ReadHeader(a.handle, &hd)) == 0) {
        const HostEntry e = NormaliseHeader(hd);
        bool wanted = filters.empty();
        // The loop does not stop at the first match. With the filters GAMES and GAMES/SAVES, one
        // file can satisfy both, and stopping early could report the second as not found.
        for (size_t i = 0; i < filters.size(); ++i) {
            if (UnderFilter(e.path, filters[i])) {
                matched[i] = true;
                wanted = true;
            }
        }
        if (!wanted) {
            p.ProcessFile(a.handle, PK_SKIP, nullptr, nullptr);
            continue;
        }
        // Checked after the filters, so a refused name that nobody asked for neither warns nor
        // counts as a failure.
        if (!IsSafeRelative(e.path)) {
            std::fprintf(stderr, "kelvo: warning: %s: refusing a name that leaves the target folder\n",
                         e.path.c_str());
            p.ProcessFile(a.handle, PK_SKIP, nullptr, nullptr);
            ++failed;
            continue;
        }
        // The path brings its own leading "/", so folder "." and "/GAMES/A.PRG" join to
        // "./GAMES/A.PRG".
        const std::string target = folder + e.path;
        std::error_code ec;
        if (e.directory) {
            p.ProcessFile(a.handle, PK_SKIP, nullptr, nullptr);
            if (!makeFolder(target)) {
                std::fprintf(stderr, "kelvo: %s: cannot create folder\n", target.c_str());
                ++failed;
            }
            continue;
        }
        // The parent folder may not exist yet: a filter naming a single file skips the header of
        // the folder around it.
        makeFolder(target.substr(0, target.rfind('/')));
        // The error_code overload reports trouble through ec instead of throwing out of the loop.
        if (!overwrite && fs::exists(target, ec)) {
            std::fprintf(stderr, "kelvo: %s: exists, not overwritten (use --overwrite)\n", target.c_str());
            p.ProcessFile(a.handle, PK_SKIP, nullptr, nullptr);
            ++failed;
            continue;
        }
        // ProcessFile takes writable strings. With a null folder argument, the last one carries
        // the whole target path.
        std::string name = target;
        const int r = p.ProcessFile(a.handle, PK_EXTRACT, nullptr, name.data());
        if (r != 0) {
            std::fprintf(stderr, "kelvo: %s: %s\n", e.path.c_str(), Describe(r).c_str());
            ++failed;
            continue;
        }
#if defined(_WIN32)
        // On Linux the plug-in sets the time itself, as Double Commander expects.
        SetModificationTime(target, e);
#endif
        std::printf("%s\n", e.path.c_str() + 1);
    }
    // This has to wait until the headers are used up, since the very last entry could still match
    // a filter.
    for (size_t i = 0; i < filters.size(); ++i) {
        if (!matched[i]) {
            std::fprintf(stderr, "kelvo: %s: no such file or folder in %s\n", rawFilters[i].c_str(),
                         image.c_str());
            ++failed;
        }
    }
    return failed == 0 ? kExitOk : kExitSomeFailed;
}

int Probe(const PluginExports& p, const std::vector<std::string>& files) {
    int refused = 0;
    for (const std::string& f : files) {
        // The export takes a writable char*, so it gets a copy and the caller's list stays
        // unchanged.
        std::string name = f;
        const bool taken = p.CanYouHandleThisFile(name.data()) != 0;
        std::printf("%s: %s\n", f.c_str(), taken ? "taken" : "not taken");
        if (!taken) ++refused;
    }
    return refused == 0 ? kExitOk : kExitSomeFailed;
}

// Returns the exit code, so callers can write "return Usage(...)". A null problem prints the usage
// text alone.
int Usage(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "kelvo: %s\n", problem);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::string plugin;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (a == "--version") {
            std::printf("kelvo %s\n", KELVO_VERSION);
            return kExitOk;
        }
        // Taken out in this first pass, so --plugin works before or after the command. The path
        // that follows is consumed here and does not become an operand.
        if (a == "--plugin") {
            if (i + 1 >= argc) return Usage("--plugin needs a path");
            plugin = argv[++i];
            continue;
        }
        args.push_back(a);
    }
    if (args.empty()) return Usage(nullptr);
    const std::string command = args[0];
    args.erase(args.begin());

    bool json = false, overwrite = false;
    std::string folder = ".";
    std::vector<std::string> operands;
    for (size_t i = 0; i < args.size(); ++i) {
        // Each option belongs to one command: --json given to extract falls through to the
        // unknown-option branch. A lone "-" counts as an operand.
        if (command == "list" && args[i] == "--json") {
            json = true;
        } else if (command == "extract" && args[i] == "--overwrite") {
            overwrite = true;
        } else if (command == "extract" && args[i] == "-C") {
            if (i + 1 >= args.size()) return Usage("-C needs a folder");
            folder = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "--") {
            return Usage(("unknown option " + args[i]).c_str());
        } else if (args[i] != "--") {
            operands.push_back(args[i]);
        }
    }
    if (command != "list" && command != "extract" && command != "probe")
        return Usage(("unknown command " + command).c_str());
    // All argument checks come before the plug-in is loaded, so a usage mistake is reported even
    // when no plug-in can be found.
    if (operands.empty()) return Usage("no image given");

    PluginExports p;
    std::string error;
    if (!LoadPluginExports(plugin.empty() ? DefaultPluginPath() : plugin, p, error)) {
        std::fprintf(stderr, "kelvo: %s\n", error.c_str());
        return kExitUsage;
    }
    if (command == "probe") return Probe(p, operands);
    if (command == "extract") {
        // The first operand is the image; what remains are the filters, and an empty list means
        // every entry.
        const std::string image = operands[0];
        operands.erase(operands.begin());
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
        return Extract(p, image, folder, operands, overwrite);
    }
    // Every image is listed even after a refusal. Results 1, 3 and 0 give exit code 3.
    int worst = kExitOk;
    for (const std::string& image : operands) {
        const int r = ListImage(p, image, json);
        if (r > worst) worst = r;
    }
    return worst;
}
