/*
 * Builds small FAT volumes in memory, some of them damaged on purpose, scans them and checks the
 * entry list that results. Each test fills a FatImage and hands its bytes to ScanImage, which
 * mounts them, lets ScanVolume build the linked list, checks the links and returns plain path
 * strings. A scan that stops early reports VR_NO_FILESYSTEM but keeps the entries found up to
 * then, so the partial list is compared along with the code wherever a case gives one.
 */
#include "catalog/entry_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace kelvo_test;

namespace {

// Holds copies only, so it stays valid after the nodes of the scanned list are freed.
struct Scan {
    VolumeResult result;
    std::vector<std::string> paths;
    size_t nodes;  // including the head and the empty tail
};

// ScanVolume is given nothing but the list head, so it reads whatever volume m has mounted; m must
// stay alive until the scan is done.
Scan ScanImage(const Bytes& bytes) {
    MountedImage m(bytes);
    EXPECT_EQ(m.result(), VR_OK);
    EntryNode head;
    Scan s{ScanVolume(head), {}, 1};
    // A node counts as an entry only when another follows it, so the walk stops at the empty tail
    // without taking its path. One entry gives one path and nodes = 2; an empty volume gives no
    // path and nodes = 1.
    for (EntryNode* n = &head; n->next != nullptr; n = n->next) {
        s.paths.push_back(n->path);
        EXPECT_EQ(n->next->previous, n);
        ++s.nodes;
    }
    // The head is a local variable, so freeing must release the nodes behind it and leave the head
    // itself with a null link.
    FreeEntryList(head);
    EXPECT_EQ(head.next, nullptr);
    return s;
}

std::vector<std::string> Paths(std::initializer_list<const char*> list) {
    return std::vector<std::string>(list.begin(), list.end());
}

}  // namespace

// A folder comes before its contents, and its contents come before the next entry of the parent:
// everything under \D is listed ahead of \LAST. Entries keep their order on disk, and an empty
// folder or file still gets its own line.
TEST(ScanDirectory, PreOrderInDirectoryOrder) {
    FatImage img(DoubleSided720K());
    img.AddFile(FatImage::kRoot, "A.TXT", Pattern(10, 1));
    img.AddFile(FatImage::kRoot, "B.TXT", {});
    const uint16_t d = img.AddDirectory(FatImage::kRoot, "D");
    img.AddFile(d, "C.TXT", Pattern(700, 2));
    img.AddDirectory(d, "EMPTY");
    img.AddFile(d, "Z.TXT", {});
    img.AddFile(FatImage::kRoot, "LAST", {});
    const Scan s = ScanImage(img.bytes());
    EXPECT_EQ(s.result, VR_OK);
    EXPECT_EQ(s.paths, Paths({"\\A.TXT", "\\B.TXT", "\\D", "\\D\\C.TXT", "\\D\\EMPTY", "\\D\\Z.TXT", "\\LAST"}));
    EXPECT_EQ(s.nodes, s.paths.size() + 1);
}

TEST(ScanDirectory, EmptyRootGivesTheHeadAlone) {
    FatImage img(DoubleSided720K());
    const Scan s = ScanImage(img.bytes());
    EXPECT_EQ(s.result, VR_OK);
    EXPECT_TRUE(s.paths.empty());
}

TEST(ScanDirectory, PathBoundAt259Characters) {
    // 28 levels of "\DDDDDDDD" make 252 characters.
    struct Case {
        const char* leaf;
        bool isDirectory;
        VolumeResult result;
    };
    // The leaf adds a backslash to its own length: "AB.EFG" gives 252 + 1 + 6 = 259 and passes,
    // "ABC.EFG" gives 260 and ends the scan. Files and directories share the same bound.
    const Case cases[] = {
        {"AB.EFG", false, VR_OK},               // 259 characters
        {"ABC.EFG", false, VR_NO_FILESYSTEM},   // 260
        {"ABCDEF", true, VR_OK},                // a directory of 259 is listed and entered
        {"ABCDEFG", true, VR_NO_FILESYSTEM},
    };
    for (const Case& c : cases) {
        FatImage img(DoubleSided720K());
        uint16_t dir = FatImage::kRoot;
        std::string expectPath;
        for (int level = 0; level < 28; ++level) {
            // Each name has 8 characters, 9 with its backslash. The letters start over at level
            // 26, which causes no clash because every level has a different parent.
            dir = img.AddDirectory(dir, "D" + std::string(7, char('A' + level % 26)));
            expectPath += "\\D" + std::string(7, char('A' + level % 26));
        }
        // This path also has 259 characters, and it precedes the tested leaf, so it must survive
        // when the leaf is refused.
        img.AddFile(dir, "BEFORE", {});
        if (c.isDirectory)
            img.AddDirectory(dir, c.leaf);
        else
            img.AddFile(dir, c.leaf, {});
        const Scan s = ScanImage(img.bytes());
        EXPECT_EQ(s.result, c.result) << c.leaf;
        EXPECT_EQ(s.paths[27], expectPath);
        EXPECT_EQ(s.paths[28], expectPath + "\\BEFORE");
        if (c.result == VR_OK) {
            // 28 directories, BEFORE and the leaf. The assertion is fatal because the next line
            // reads the last path as the leaf's.
            ASSERT_EQ(s.paths.size(), 30u);
            EXPECT_EQ(s.paths.back().size(), 259u);
        } else {
            EXPECT_EQ(s.paths.size(), 29u) << "entries listed before stay";
        }
    }
}

// Each case adds a directory entry or FAT link that would make a plain recursive walk repeat
// itself. The entry that leads to a directory already visited is still listed; the scan ends when
// it would be entered, which is why LOOPB never appears after LOOPA.
TEST(ScanDirectory, GuardsAgainstLoopsAndSharedDirectories) {
    struct Case {
        const char* what;
        void (*damage)(FatImage&);
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"two directories leading back to the root",
         [](FatImage& img) {
             for (const char* n : {"LOOPA", "LOOPB"}) {
                 // Attribute 0x10 marks a directory, and start cluster 0 stands for the root, as
                 // it does in a ".." entry.
                 const Bytes e = MakeEntry(DirName(n), 0x10, 0, 0);
                 img.AddRawEntry(FatImage::kRoot, e.data());
             }
         },
         {"\\KEEP.TXT", "\\LOOPA"}},
        {"a directory holding itself",
         [](FatImage& img) {
             const uint16_t d = img.AddDirectory(FatImage::kRoot, "SELF");
             const Bytes e = MakeEntry(DirName("AGAIN"), 0x10, d, 0);
             img.AddRawEntry(d, e.data());
         },
         {"\\KEEP.TXT", "\\SELF", "\\SELF\\AGAIN"}},
        {"a directory holding its parent",
         [](FatImage& img) {
             const uint16_t p = img.AddDirectory(FatImage::kRoot, "P");
             const uint16_t c = img.AddDirectory(p, "C");
             const Bytes e = MakeEntry(DirName("UP"), 0x10, p, 0);
             img.AddRawEntry(c, e.data());
         },
         {"\\KEEP.TXT", "\\P", "\\P\\C", "\\P\\C\\UP"}},
        {"a looping directory chain",
         [](FatImage& img) {
             const uint16_t d = img.AddDirectory(FatImage::kRoot, "CHAIN");
             for (int i = 0; i < 62; ++i) img.AddFile(d, "F" + std::to_string(i), {});
             // Cluster d + 1 is linked back to d, so the chain never reaches an end mark. The 62
             // entries, at 32 bytes each, make the directory long enough to need that second
             // cluster.
             img.SetFat(uint16_t(d + 1), d);
         },
         {}},
        {"two directories cross-linked into one chain",
         [](FatImage& img) {
             const uint16_t a = img.AddDirectory(FatImage::kRoot, "A");
             img.AddFile(a, "INSIDE", {});
             // B starts at A's cluster, but A is already finished when B is reached. Comparing
             // with the folders still open above B would miss this; finished ones have to be
             // remembered too.
             const Bytes e = MakeEntry(DirName("B"), 0x10, a, 0);
             img.AddRawEntry(FatImage::kRoot, e.data());
         },
         {"\\KEEP.TXT", "\\A", "\\A\\INSIDE", "\\B"}},
    };
    for (const Case& c : cases) {
        FatImage img(DoubleSided720K());
        img.AddFile(FatImage::kRoot, "KEEP.TXT", {});
        c.damage(img);
        const Scan s = ScanImage(img.bytes());
        EXPECT_EQ(s.result, VR_NO_FILESYSTEM) << c.what;
        // An empty list means that only the result code is fixed, as for the looping chain.
        if (!c.listed.empty()) { EXPECT_EQ(s.paths, c.listed) << c.what; }
    }
}

TEST(ScanDirectory, TraversalNamesNeverReachTheList) {
    FatImage img(DoubleSided720K());
    img.AddFile(FatImage::kRoot, "FIRST", {});
    const uint16_t hidden = img.AddDirectory(FatImage::kRoot, "HIDE");
    img.AddFile(hidden, "SECRET", {});
    for (const char* raw : {"\\..\\..\\X", "A/B     TXT", "        .  ", "...        ", "        .. ",
                            "FIRST\x01  ", "\x7F\x1F      ",
                            // A space or a dot inside the name field: the listed
                            // "FIRST" or "FIRST.B.TXT" would look up another entry.
                            "FIRST B    ", "FIRST.B TXT"}) {
        // Every bad name is a directory that points at HIDE's cluster. Were one accepted, it would
        // show up in the list and its descent would end the scan as a shared directory; VR_OK and
        // LAST show that such entries are skipped and the scan goes on.
        const Bytes e = MakeEntry(raw, 0x10, hidden, 0);
        img.AddRawEntry(FatImage::kRoot, e.data());
    }
    img.AddFile(FatImage::kRoot, "LAST", {});
    const Scan s = ScanImage(img.bytes());
    EXPECT_EQ(s.result, VR_OK);
    EXPECT_EQ(s.paths, Paths({"\\FIRST", "\\HIDE", "\\HIDE\\SECRET", "\\LAST"}));
}

TEST(ScanDirectory, EscapedNamesListAndDescend) {
    FatImage img(DoubleSided720K());
    // FAT stores a first byte of 0xE5 as 0x05, because 0xE5 there marks a deleted entry. The
    // literal is split since D is a hex digit and would otherwise be read as part of the escape.
    const uint16_t d = img.AddDirectory(FatImage::kRoot, "\x05" "DIR");
    img.AddFile(d, "IN.TXT", {});
    const Scan s = ScanImage(img.bytes());
    EXPECT_EQ(s.result, VR_OK);
    EXPECT_EQ(s.paths, Paths({"\\\xE5" "DIR", "\\\xE5" "DIR\\IN.TXT"}));
}

// The two folders have separate clusters, so nothing is shared on disk; only their path is the
// same. The second \TWIN is listed but not entered, so TWO is missing.
TEST(ScanDirectory, SameNamedFoldersEndTheScanAsDamaged) {
    FatImage img(DoubleSided720K());
    const uint16_t a = img.AddDirectory(FatImage::kRoot, "TWIN");
    img.AddFile(a, "ONE", {});
    const uint16_t b = img.AddDirectory(FatImage::kRoot, "TWIN");
    img.AddFile(b, "TWO", {});
    const Scan s = ScanImage(img.bytes());
    EXPECT_EQ(s.result, VR_NO_FILESYSTEM);
    EXPECT_EQ(s.paths, Paths({"\\TWIN", "\\TWIN\\ONE", "\\TWIN"}));
}
