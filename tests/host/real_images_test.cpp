// Disk images from the wild, checked against mtools as an independent FAT
// reader: the same folders, the same entries in the same order with the same
// sizes, and the same bytes for every file. Skipped when the images are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>

#include "image/msa_decoder.h"
#include "tests/host/host_fixture.h"

using namespace kelvo_test;

namespace {

const std::string kImages = KELVO_REAL_IMAGES;

struct Item {
    std::string name;  // NAME.EXT, upper case
    bool directory;
    long size;
    bool operator==(const Item& o) const {
        return name == o.name && directory == o.directory && (directory || size == o.size);
    }
};
void PrintTo(const Item& i, std::ostream* os) {
    *os << i.name << (i.directory ? "/" : "") << " " << i.size;
}
using Tree = std::map<std::string, std::vector<Item>>;  // folder ("" = root) -> entries

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string RunCommand(const std::string& command) {
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string Trim(const std::string& s) {
    const size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? "" : s.substr(0, e + 1);
}

// Parses `mdir -/ -a` into folders of entries, in directory order. Folders
// are keyed by their 8.3 path: mdir heads them with long names where they
// have one, so each long folder name is mapped back to its short one.
Tree MdirTree(const std::string& raw) {
    Tree tree;
    std::map<std::string, std::string> shortPath;  // long path -> 8.3 path
    std::istringstream in(RunCommand("MTOOLS_SKIP_CHECK=1 mdir -/ -a -i '" + raw + "' :: 2>/dev/null"));
    std::string line, folder, folderLong;
    bool inFolder = false;
    while (std::getline(in, line)) {
        if (line.rfind("Directory for ::/", 0) == 0) {
            const std::string longPath = Upper(line.substr(17));
            folderLong = longPath;
            folder = shortPath.count(longPath) ? shortPath[longPath] : longPath;
            tree[folder];
            inFolder = true;
            continue;
        }
        if (!inFolder || line.size() < 13 || line[0] == ' ' || line.rfind("Total files", 0) == 0)
            continue;
        const std::string name = Trim(line.substr(0, 8));
        const std::string ext = Trim(line.substr(9, 3));
        if (name == "." || name == "..") continue;
        std::istringstream rest(line.substr(12));
        std::string what, date, time, longName;
        rest >> what >> date >> time;
        std::getline(rest, longName);
        longName = Trim(longName.substr(std::min(longName.find_first_not_of(' '), longName.size())));
        Item item{Upper(ext.empty() ? name : name + "." + ext), what == "<DIR>", 0};
        if (!item.directory) item.size = std::atol(what.c_str());
        if (item.directory) {
            const std::string prefix = folder.empty() ? "" : folder + "/";
            const std::string longPrefix = folderLong.empty() ? "" : folderLong + "/";
            shortPath[Upper(longPrefix + (longName.empty() ? item.name : longName))] = prefix + item.name;
        }
        tree[folder].push_back(item);
    }
    return tree;
}

struct Listing {
    int openResult;
    Tree tree;
    std::map<std::string, Bytes> files;  // "/"-path -> extracted bytes
};

Listing PluginTree(const std::string& image, const TempDir& dir) {
    Listing out;
    const Opened o = Open(image);
    out.openResult = o.openResult;
    if (o.handle == nullptr) return out;
    tHeaderData hd{};
    while (ReadHeader(o.handle, &hd) == 0) {
        std::string path = hd.FileName;
        std::replace(path.begin(), path.end(), '\\', '/');
        const size_t slash = path.rfind('/');
        const std::string folder = Upper(path.substr(1, slash == 0 ? 0 : slash - 1));
        const std::string name = Upper(path.substr(slash + 1));
        const bool isDir = IsDirectory(hd.FileAttr);
        out.tree[folder].push_back({name, isDir, hd.UnpSize});
        if (isDir) {
            out.tree[Upper(path.substr(1))];
            continue;
        }
        const std::string target = dir.File("x");
        if (Extract(o.handle, nullptr, target) == 0) out.files[path] = ReadFileBytes(target);
    }
    CloseArchive(o.handle);
    return out;
}

// A raw copy mtools can read: MSA expanded, a boot record saying 0 reserved
// sectors and media 0 told the usual values (the plug-in reads it as is).
std::string MtoolsCopy(const std::string& image, const TempDir& dir) {
    Bytes b = ReadFileBytes(image);
    if (Upper(image).size() > 4 && Upper(image).substr(image.size() - 4) == ".MSA") {
        ExpandedImage e = ExpandMsaBytes(b.data(), uint32_t(b.size()));
        b.assign(e.bytes, e.bytes + e.size);
        FreeExpandedImage(e);
    }
    if (b.size() > 22 && b[14] == 0 && b[15] == 0) {
        b[14] = 1;
        b[21] = 0xF9;
    }
    return dir.Write("copy.img", b);
}

}  // namespace

TEST(RealImages, FatImagesListAndExtractAsMtoolsSeesThem) {
    if (!FileExists(kImages + "/README.md")) GTEST_SKIP() << "no real-world images at " << kImages;
    if (RunCommand("command -v mdir").empty()) GTEST_SKIP() << "mtools not installed";
    const char* images[] = {"MEGAFUN3.MSA", "BOMBONE2.ST", "ce_conf.st", "SILLYVENTURE-1-S2024.st",
                            "FASTER_STE_V_1_0.st", "MBIDL054.st"};
    size_t totalFiles = 0;
    for (const char* name : images) {
        TempDir dir;
        const std::string image = kImages + "/" + name;
        const Listing ours = PluginTree(image, dir);
        ASSERT_EQ(ours.openResult, 0) << name;
        EXPECT_TRUE(Probe(image)) << name;
        const std::string copy = MtoolsCopy(image, dir);
        const Tree theirs = MdirTree(copy);
        ASSERT_FALSE(theirs.empty()) << name;
        EXPECT_EQ(ours.tree, theirs) << name;
        for (const auto& [path, bytes] : ours.files) {
            const std::string target = dir.File("mcopy.out");
            RunCommand("MTOOLS_SKIP_CHECK=1 mcopy -n -o -i '" + copy + "' '::" + path + "' '" + target +
                "' 2>/dev/null");
            EXPECT_EQ(bytes, ReadFileBytes(target)) << name << " " << path;
            std::remove(target.c_str());
            ++totalFiles;
        }
    }
    EXPECT_GT(totalFiles, 50u);
}

TEST(RealImages, NonFatImagesAreRefusedOrListedHarmlessly) {
    if (!FileExists(kImages + "/README.md")) GTEST_SKIP() << "no real-world images at " << kImages;
    for (const char* name : {"fdd_test.st", "WeWere_A.st"}) {
        TempDir dir;
        const std::string image = kImages + "/" + name;
        const Listing ours = PluginTree(image, dir);
        EXPECT_TRUE(ours.openResult == 13 || ours.openResult == 12 || ours.openResult == 0) << name;
        for (const auto& [folder, items] : ours.tree) {
            EXPECT_LT(folder.size(), 260u);
            for (const Item& i : items) {
                EXPECT_EQ(i.name.find('/'), std::string::npos) << name;
                EXPECT_NE(i.name.find_first_not_of('.'), std::string::npos) << name;
            }
        }
    }
    EXPECT_FALSE(Probe(kImages + "/fdd_test.st"));
}
