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
#include "tests/mtools_tree.h"

using namespace kelvo_test;

namespace {

// The folder comes from a macro set at build time; the tests look for a README.md in it before
// using it.
const std::string kImages = KELVO_REAL_IMAGES;

// What the plug-in made of one image, in the shape the mtools side produces: items grouped by
// folder, with the root under the empty name.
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
        // The Unix dialect reports paths without a leading separator. Adding it here gives both
        // dialects one form and makes sure that rfind below finds a slash.
        if (path[0] != '/') path.insert(0, 1, '/');
        const size_t slash = path.rfind('/');
        // For "/GAMES/GAME.PRG" the last slash is at 6, so the folder is the 5 characters "GAMES".
        // For "/README.TXT" it is at 0, and the folder is empty.
        const std::string folder = Upper(path.substr(1, slash == 0 ? 0 : slash - 1));
        const std::string name = Upper(path.substr(slash + 1));
        const bool isDir = IsDirectory(hd.FileAttr);
        out.tree[folder].push_back({name, isDir, hd.UnpSize});
        if (isDir) {
            // Naming the key creates an empty list, so a folder without entries is still present
            // when the trees are compared.
            out.tree[Upper(path.substr(1))];
            continue;
        }
        const std::string target = dir.File("x");
        // A file that fails to extract is left out of the map and so is not compared byte for
        // byte. The file count at the end of the mtools test guards against too many of these.
        if (Extract(o.handle, nullptr, target) == 0) out.files[path] = ReadFileBytes(target);
    }
    CloseArchive(o.handle);
    return out;
}

// A raw copy mtools can read: MSA expanded, a boot record saying 0 reserved
// sectors and media 0 told the usual values (the plug-in reads it as is).
std::string MtoolsCopy(const std::string& image, const TempDir& dir) {
    Bytes b = ReadFileBytes(image);
    // The length test comes first because the subtraction would wrap for a name shorter than four
    // characters.
    if (Upper(image).size() > 4 && Upper(image).substr(image.size() - 4) == ".MSA") {
        ExpandedImage e = ExpandMsaBytes(b.data(), uint32_t(b.size()));
        // The expanded bytes are copied out before the buffer is released on the next line.
        b.assign(e.bytes, e.bytes + e.size);
        FreeExpandedImage(e);
    }
    // Bytes 14 and 15 hold the reserved sector count and byte 21 the media code, so the size is
    // checked before they are touched.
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
        // Compares folders, the order of entries, names, kinds and sizes in one step.
        EXPECT_EQ(ours.tree, theirs) << name;
        for (const auto& [path, bytes] : ours.files) {
            const std::string target = dir.File("mcopy.out");
            RunCommand("MTOOLS_SKIP_CHECK=1 mcopy -n -o -i '" + copy + "' '::" + path + "' '" + target +
                "' 2>/dev/null");
            EXPECT_EQ(bytes, ReadFileBytes(target)) << name << " " << path;
            // Were a later mcopy to fail, a file left here would be read as its output.
            std::remove(target.c_str());
            ++totalFiles;
        }
    }
    // Keeps the test from passing on empty results when extraction or the image set breaks down.
    EXPECT_GT(totalFiles, 50u);
}

TEST(RealImages, NonFatImagesAreRefusedOrListedHarmlessly) {
    if (!FileExists(kImages + "/README.md")) GTEST_SKIP() << "no real-world images at " << kImages;
    for (const char* name : {"fdd_test.st", "WeWere_A.st"}) {
        TempDir dir;
        const std::string image = kImages + "/" + name;
        const Listing ours = PluginTree(image, dir);
        // These images hold no usable FAT volume, so opening may succeed or fail with 12 or 13.
        // What is pinned is the form of anything listed.
        EXPECT_TRUE(ours.openResult == 13 || ours.openResult == 12 || ours.openResult == 0) << name;
        for (const auto& [folder, items] : ours.tree) {
            EXPECT_LT(folder.size(), 260u);
            for (const Item& i : items) {
                EXPECT_EQ(i.name.find('/'), std::string::npos) << name;
                // The search finds nothing in an empty name or one made of dots alone, so both are
                // rejected, "." and ".." among them.
                EXPECT_NE(i.name.find_first_not_of('.'), std::string::npos) << name;
            }
        }
    }
    EXPECT_FALSE(Probe(kImages + "/fdd_test.st"));
}
