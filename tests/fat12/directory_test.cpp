/*
 * Builds small FAT12 images in memory, mounts them and checks what listing a folder, splitting a
 * path and resolving a path make of them, damaged and odd entries included. An image is filled
 * first, then mounted through MountedImage, which makes its volume the current one; the directory
 * calls take no volume argument and work on that shared state, so the mount must outlive them. Raw
 * 32-byte entries are used where a normal file could not show the case. Several expectations pin
 * down unusual results on purpose, so a change in them is a change in behaviour.
 */
#include "fat12/directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace kelvo_test;

namespace {

// Names ReadDir returns for the directory at path, until the empty name;
// the last result is appended as "=N" when it is not VR_OK.
std::vector<std::string> ListNames(const char* path) {
    std::vector<std::string> names;
    DirCursor d;
    const VolumeResult open = OpenDir(d, path);
    if (open != VR_OK) return {"open=" + std::to_string(open)};
    // The bound turns a listing that never ends into a "runaway" result instead of a hanging test.
    for (int guard = 0; guard < 70000; ++guard) {
        FileInfo info;
        const VolumeResult r = ReadDir(d, &info);
        if (r != VR_OK) {
            // A name delivered together with an error is kept, ahead of the "=N" marker.
            if (info.name[0]) names.push_back(info.name);
            names.push_back("=" + std::to_string(r));
            return names;
        }
        if (info.name[0] == '\0') return names;
        names.push_back(info.name);
    }
    names.push_back("runaway");
    return names;
}

// Resolves with a throwaway cursor, for tests that want just the result and the raw directory
// entry.
VolumeResult Resolve(const char* path, uint8_t* entry) {
    DirCursor d;
    return ResolvePath(d, entry, path);
}

std::string Hex(uint8_t c) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", c);
    return b;
}

}  // namespace

TEST(ReadDir, RootAreaEndsAtTheEntryCountOnlyAtSectorCrossings) {
    struct Case {
        uint16_t rootEntries;
        size_t listed;  // live entries put in every slot of 7 sectors
    };
    // The count is compared only where a new sector begins: 100 reads to 111,
    // and 0 to 15 still read the first sector's 16 slots.
    const Case cases[] = {{112, 112}, {100, 112}, {0, 16}, {1, 16}, {15, 16}, {16, 16}, {17, 32}};
    // The image is laid out for 112 entries in every case, and the boot record is changed
    // afterwards. With a count of 17 the check at slot 16 passes, since 16 is below 17, and the
    // next check, at slot 32, stops the listing: 32 names.
    for (const Case& c : cases) {
        Geometry g = DoubleSided720K();
        g.rootEntries = 112;
        FatImage img(g);
        for (int i = 0; i < 112; ++i) {
            const Bytes e = MakeEntry(DirName("F" + std::to_string(i)), 0x20, 0, 0);
            img.AddRawEntry(FatImage::kRoot, e.data());
        }
        // A live-looking sector just after the root area, to show it is never read.
        const Bytes stray = MakeEntry(DirName("STRAY"), 0x20, 0, 0);
        for (int i = 0; i < 16; ++i)
            std::memcpy(img.bytes().data() + (img.RootStart() + 7) * 512 + i * 32, stray.data(), 32);
        // Bytes 17 and 18 of the boot record hold the root entry count, low byte first. They must
        // be set before the mount, which reads them.
        img.bytes()[17] = uint8_t(c.rootEntries);
        img.bytes()[18] = uint8_t(c.rootEntries >> 8);
        MountedImage m(img.bytes());
        ASSERT_EQ(m.result(), VR_OK);
        const auto names = ListNames("");
        EXPECT_EQ(names.size(), c.listed) << c.rootEntries;
        // The last name shows that the listing stopped at the right slot, beyond the plain number
        // of names.
        EXPECT_EQ(names.back(), "F" + std::to_string(c.listed - 1)) << c.rootEntries;
    }
}

TEST(ReadDir, FormatsNamesAndSkipsWhatIsNotLive) {
    FatImage img(DoubleSided720K());
    auto add = [&](const std::string& raw11, uint8_t attr) {
        const Bytes e = MakeEntry(raw11, attr, 0, 7);
        img.AddRawEntry(FatImage::kRoot, e.data());
    };
    // Padding is dropped from both parts and a dot put between them, giving "READ.ME".
    add("READ    ME ", 0x20);
    add("FOLDER     ", 0x10);
    // This entry and the next three must not be listed: a volume label, a deleted entry, a
    // long-name entry with attribute 0x0F, and a name that begins with a dot.
    add("LABEL   VOL", 0x08);
    // The literal is split because a hex escape takes in all hex digits that follow, and the D
    // after it is one.
    add("\xE5" "DELETEDTXT", 0x20);
    add("ALONGNAME  ", 0x0F);
    add(".          ", 0x10);
    // In the first eight characters 0x05 is turned into 0xE5, at the start and further in; in the
    // extension it stays 0x05. The expected name shows both.
    add("\x05" "SCAPE\x05" "1\x05" "XT", 0x20);
    add("A       B  ", 0x01);
    MountedImage m(img.bytes());
    const auto names = ListNames("");
    const std::vector<std::string> expect = {"READ.ME", "FOLDER", "\xE5" "SCAPE\xE5" "1.\x05" "XT", "A.B"};
    EXPECT_EQ(names, expect);

    DirCursor d;
    // A lone backslash opens the root just as the empty path does. The first entry read is
    // READ.ME, with the size 7 given by the lambda.
    ASSERT_EQ(OpenDir(d, "\\"), VR_OK);
    FileInfo info;
    ASSERT_EQ(ReadDir(d, &info), VR_OK);
    EXPECT_EQ(info.size, 7u);
    EXPECT_EQ(info.attributes, 0x20);
    EXPECT_EQ(info.date, 0x5A21);
    EXPECT_EQ(info.time, 0x6000);
}

TEST(ReadDir, BlankNameEndsTheDirectoryLikeTheEnd) {
    FatImage img(DoubleSided720K());
    img.AddFile(FatImage::kRoot, "A.TXT", {});
    // Eleven spaces format to an empty name, which is also how ReadDir signals the end. A caller
    // cannot tell the two apart, so B.TXT behind the blank entry is not listed.
    const Bytes blank = MakeEntry("           ", 0x20, 0, 0);
    img.AddRawEntry(FatImage::kRoot, blank.data());
    img.AddFile(FatImage::kRoot, "B.TXT", {});
    MountedImage m(img.bytes());
    EXPECT_EQ(ListNames(""), (std::vector<std::string>{"A.TXT"}));
}

TEST(ReadDir, SubdirectoryChains) {
    // 1 sector per cluster: 16 entries per cluster, two "." entries first.
    Geometry g = HighDensity1440K();
    struct Case {
        const char* what;
        int files;        // files beside "." and ".."
        int damageLink;   // -1: none; else FAT value for the first cluster
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        {"chain ends exactly at a cluster boundary", 30, -1, {"F29"}},
        {"free cluster after the first", 30, 0x000, {"F13", "=1"}},
        {"reserved cluster after the first", 30, 0x001, {"F13", "=1"}},
    };
    // Thirty files and the two dot entries make 32, exactly two clusters of 16. The first cluster
    // ends with F13, so a bad link there lets F13 through and then gives result 1.
    for (const Case& c : cases) {
        FatImage img(g);
        const uint16_t dir = img.AddDirectory(FatImage::kRoot, "D");
        for (int i = 0; i < c.files; ++i) img.AddFile(dir, "F" + std::to_string(i), {});
        // Damaged last, because adding the files is what gives the folder its second cluster and
        // the link to it.
        if (c.damageLink >= 0) img.SetFat(dir, uint16_t(c.damageLink));
        MountedImage m(img.bytes());
        auto names = ListNames("\\D");
        ASSERT_GE(names.size(), c.tail.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(names.end() - c.tail.size(), names.end()), c.tail) << c.what;
    }
}

TEST(ParseNameSegment, PathRules) {
    struct Case {
        const char* path;
        const char* name11;
        bool last;
        size_t consumed;
    };
    const Case cases[] = {
        {"README.TXT", "README  TXT", true, 11},
        {"AUTO\\X.PRG", "AUTO       ", false, 5},
        {"ABCDEFGH.TXT", "ABCDEFGHTXT", true, 13},
        {"ABCDEFGHI.TXT", "ABCDEFGH   ", false, 9},   // the ninth character is dropped
        {".TXT", "        TXT", true, 5},
        {"A.B.C", "A       B  ", false, 4},          // a second dot ends the segment
        {"A.BCDE", "A       BCD", false, 6},         // a fourth extension character too
        {"AUTO X.PRG", "AUTO       ", true, 5},      // a space ends the whole path
        {"A/B", "A/B        ", true, 4},             // "/" is an ordinary character
        {"auto", "auto       ", true, 5},            // no case conversion
        {"..", "           ", false, 2},
        {"\xE9T\xE9", "\xE9T\xE9        ", true, 4},
        {"", "           ", true, 1},
    };
    for (const Case& c : cases) {
        // Eleven bytes of space-padded name, then a flag that is 1 when this segment ends the
        // path.
        uint8_t name[12];
        const char* end = ParseNameSegment(c.path, name);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 11), c.name11) << c.path;
        EXPECT_EQ(name[11], c.last ? 1 : 0) << c.path;
        // The character that ends the segment counts as consumed, the final null included:
        // "README.TXT" has 10 characters and gives 11. For "ABCDEFGHI.TXT" the ninth letter is
        // that character, so the rest begins at ".TXT".
        EXPECT_EQ(size_t(end - c.path), c.consumed) << c.path;
    }
}

TEST(ResolvePath, FindsEntriesAndRefusesWhatIsNotThere) {
    FatImage img(DoubleSided720K());
    img.AddFile(FatImage::kRoot, "AUTO.PRG", Pattern(10, 1));
    const uint16_t autoDir = img.AddDirectory(FatImage::kRoot, "AUTO");
    img.AddFile(autoDir, "X.PRG", Pattern(10, 2));
    img.AddFile(autoDir, "ABCDEFGH.TXT", {});
    img.AddFile(FatImage::kRoot, "FILE", {});
    // A blank name can be matched by the empty segment after a trailing backslash, as in "\AUTO\".
    const Bytes spaces = MakeEntry("           ", 0x20, 0, 99);
    img.AddRawEntry(autoDir, spaces.data());
    const Bytes label = MakeEntry("VOLUME     ", 0x08, 0, 0);
    img.AddRawEntry(FatImage::kRoot, label.data());
    MountedImage m(img.bytes());

    struct Case {
        const char* path;
        VolumeResult result;
        const char* found;  // first 11 bytes of the entry, or "" for the root
    };
    const Case cases[] = {
        {"", VR_OK, ""},
        {"\\", VR_OK, ""},
        {"  \\", VR_OK, ""},
        {"\\AUTO\\X.PRG", VR_OK, "X       PRG"},
        {"AUTO\\X.PRG", VR_OK, "X       PRG"},
        {"\\AUTO\\ABCDEFGH.TXT", VR_OK, "ABCDEFGHTXT"},
        {"\\AUTO X.PRG", VR_OK, "AUTO       "},
        {"\\AUTO\\", VR_OK, "           "},  // the blank entry of AUTO
        {"\\auto", VR_NO_FILE, nullptr},
        {"\\FILE\\X.PRG", VR_NO_FILE, nullptr},
        {"\\VOLUME", VR_NO_FILE, nullptr},
        {"\\ ", VR_NO_FILE, nullptr},
        {"\\AUTOX\\..", VR_NO_FILE, nullptr},
    };
    for (const Case& c : cases) {
        // The first byte starts as 0xAA, so the zero expected for the root must have been written
        // by ResolvePath.
        uint8_t entry[32] = {0xAA};
        EXPECT_EQ(Resolve(c.path, entry), c.result) << c.path;
        if (c.found == nullptr) continue;
        if (c.found[0] == '\0')
            EXPECT_EQ(entry[0], 0x00) << c.path;
        else
            EXPECT_EQ(std::string(reinterpret_cast<char*>(entry), 11), c.found) << c.path;
    }
    DirCursor d;
    // The path resolves, but to the blank entry, whose attribute 0x20 marks a file; opening it as
    // a folder therefore fails.
    EXPECT_EQ(OpenDir(d, "\\AUTO\\"), VR_NO_FILE);
    EXPECT_EQ(OpenDir(d, "\\FILE"), VR_NO_FILE);
    EXPECT_EQ(ListNames("\\AUTO"), (std::vector<std::string>{"X.PRG", "ABCDEFGH.TXT"}));
}

TEST(ResolvePath, EscapedFirstByteResolvesAsListedAndDeletedEntriesNeverMatch) {
    FatImage img(DoubleSided720K());
    // A deleted entry whose other ten bytes equal the escaped name, stored first.
    const Bytes deleted = MakeEntry("\xE5" "NTRY   TXT", 0x20, 0, 1);
    img.AddRawEntry(FatImage::kRoot, deleted.data());
    const Bytes escaped = MakeEntry("\x05" "NTRY   TXT", 0x20, 0, 2);
    img.AddRawEntry(FatImage::kRoot, escaped.data());
    MountedImage m(img.bytes());
    EXPECT_EQ(ListNames(""), (std::vector<std::string>{"\xE5" "NTRY.TXT"}));
    uint8_t entry[32];
    // The path is spelled with 0xE5, as the listing shows it, while the entry on disk holds 0x05.
    // The size byte at 28 tells the two candidates apart: 1 is the deleted one, 2 the escaped one.
    ASSERT_EQ(Resolve("\\\xE5" "NTRY.TXT", entry), VR_OK);
    EXPECT_EQ(entry[0], 0x05) << Hex(entry[0]);
    EXPECT_EQ(entry[28], 2);
}

TEST(ResolvePath, DirectoryFirstClusterRules) {
    FatImage img(DoubleSided720K());
    img.AddFile(FatImage::kRoot, "TOP.TXT", {});
    // First cluster 0 in a folder entry leads to the root, so TOP.TXT is found through BACK.
    const Bytes toRoot = MakeEntry(DirName("BACK"), 0x10, 0, 0);
    img.AddRawEntry(FatImage::kRoot, toRoot.data());
    // Cluster 1 is no data cluster, and 4000 below lies past the end of a 720K disk. Both give a
    // disk error rather than a missing file.
    const Bytes one = MakeEntry(DirName("ONE"), 0x10, 1, 0);
    img.AddRawEntry(FatImage::kRoot, one.data());
    const Bytes far = MakeEntry(DirName("FAR"), 0x10, 4000, 0);
    img.AddRawEntry(FatImage::kRoot, far.data());
    MountedImage m(img.bytes());
    uint8_t entry[32];
    EXPECT_EQ(Resolve("\\BACK\\TOP.TXT", entry), VR_OK);
    EXPECT_EQ(ListNames("\\BACK").front(), "TOP.TXT");
    EXPECT_EQ(Resolve("\\ONE\\X", entry), VR_DISK_ERROR);
    EXPECT_EQ(Resolve("\\FAR\\X", entry), VR_DISK_ERROR);
    DirCursor d;
    EXPECT_EQ(OpenDir(d, "\\ONE"), VR_DISK_ERROR);
}

TEST(ResolvePath, DuplicateNamesResolveToTheFirst) {
    FatImage img(DoubleSided720K());
    img.AddFile(FatImage::kRoot, "TWICE.TXT", Pattern(5, 1));
    img.AddFile(FatImage::kRoot, "TWICE.TXT", Pattern(9, 2));
    MountedImage m(img.bytes());
    uint8_t entry[32];
    ASSERT_EQ(Resolve("\\TWICE.TXT", entry), VR_OK);
    // Byte 28 is the low byte of the size: 5 is the first file, 9 would be the second.
    EXPECT_EQ(entry[28], 5);
}

TEST(Directory, NoVolumeMounted) {
    CurrentVolume = nullptr;
    DirCursor d;
    FileInfo info;
    EXPECT_EQ(OpenDir(d, ""), VR_NO_VOLUME);
    EXPECT_EQ(ReadDir(d, &info), VR_NO_VOLUME);
}

TEST(Directory, MarksStopASecondVisit) {
    FatImage img(DoubleSided720K());
    const uint16_t dir = img.AddDirectory(FatImage::kRoot, "D");
    // With the two dot entries this makes 64 entries, or 2048 bytes: two clusters of two sectors.
    // The files are empty and take no clusters, so the second cluster of the folder is dir + 1.
    for (int i = 0; i < 62; ++i) img.AddFile(dir, "F" + std::to_string(i), {});
    img.SetFat(uint16_t(dir + 1), dir);  // the chain loops back to its start
    MountedImage m(img.bytes());
    DirectoryMarks marks;
    DirCursor d;
    d.marks = &marks;
    ASSERT_EQ(OpenDir(d, "\\D"), VR_OK);
    VolumeResult r = VR_OK;
    // A hundred reads are more than the 62 names, so the loop must reach the link back to the
    // first cluster, where the marks end it.
    for (int i = 0; i < 100 && r == VR_OK; ++i) {
        FileInfo info;
        r = ReadDir(d, &info);
    }
    EXPECT_EQ(r, VR_NO_FILESYSTEM);
    DirCursor again;
    // Marks outlive the cursor that made them, so another cursor that shares them cannot enter the
    // same folder.
    again.marks = &marks;
    EXPECT_EQ(OpenDir(again, "\\D"), VR_NO_FILESYSTEM);
    DirCursor root;
    root.marks = &marks;
    // Still allowed, although "\D" was looked up through the root with these marks: passing
    // through a folder on the way does not mark it, opening it does.
    EXPECT_EQ(OpenDir(root, ""), VR_OK);
    DirCursor rootAgain;
    rootAgain.marks = &marks;
    EXPECT_EQ(OpenDir(rootAgain, ""), VR_NO_FILESYSTEM);
}
