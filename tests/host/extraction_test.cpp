/*
 * Builds disk images in memory, writes them to a temp folder and extracts from them through the
 * plug-in calls, comparing both the result codes and the bytes that land on disk. A handle moves
 * forward as headers are read, and extraction acts on the entry reported last, so a test first
 * reads up to its entry and then extracts. Damage is made by editing the builder's bytes before
 * the image is written. The result codes asserted here are 0 for success, 12 for a bad operation
 * or calling order, 18 for entry data that cannot be delivered and 19 for a target that cannot be
 * written.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "tests/host/host_fixture.h"

using namespace kelvo_test;

namespace {

// Reads headers up to and including `path`; false when it never comes.
bool SeekTo(HANDLE h, const std::string& path) {
    // On success the handle is left on the matching entry, which is what a following Extract works
    // on. Entries already passed are not revisited, so seek to an earlier one from a fresh handle.
    tHeaderData hd{};
    while (ReadHeader(h, &hd) == 0)
        if (HostPath(path) == hd.FileName) return true;
    return false;
}

// Bytes 26 and 27 of a directory entry hold the first cluster, low byte first: 0x34 0x12 gives
// 0x1234.
uint16_t LoadFirst(const uint8_t* e) { return uint16_t(e[26] | (e[27] << 8)); }

// Folds a whole path into one file name so that no subfolders have to exist under the temp folder.
// "\GAMES\GAME.PRG" becomes "_GAMES_GAME.PRG"; both kinds of slash are replaced because the
// separator depends on the build.
std::string Flat(const std::string& path) {
    std::string s = path;
    for (char& c : s)
        if (c == '\\' || c == '/') c = '_';
    return s;
}

}  // namespace

TEST(ProcessFile, ExtractsEveryFileByteForByte) {
    TempDir dir;
    const Geometry geometries[] = {DoubleSided720K(), HighDensity1440K(), ExtraDensity2880K()};
    for (const Geometry& g : geometries) {
        FatImage img = NestedTree(g);
        // What the builder put in, by path.
        std::map<std::string, Bytes> expect = {
            {"\\AUTO\\START.PRG", Pattern(3000, 1)},   {"\\README.TXT", Pattern(600, 2)},
            {"\\EMPTY.DAT", {}},                       {"\\GAMES\\GAME.PRG", Pattern(20000, 3)},
            {"\\HIDDEN.SYS", Pattern(1024, 4)},
        };
        // Sizes grow from 100 bytes for LEVEL0 to 100 + 19 * 517 = 9923 for LEVEL19, and each file
        // gets its own pattern seed, so swapped contents would not compare equal.
        for (int i = 0; i < 20; ++i)
            expect["\\GAMES\\LEVELS\\LEVEL" + std::to_string(i) + ".DAT"] = Pattern(100 + i * 517, 10 + i);
        // Headers report paths in the host's dialect, so the expected keys are converted once here
        // to be looked up by hd.FileName.
        std::map<std::string, Bytes> byHostPath;
        for (const auto& [path, bytes] : expect) byHostPath[HostPath(path)] = bytes;
        const std::string files[] = {
            dir.Write("x.st", img.bytes()),
            dir.Write("x.msa", MakeMsa(img.bytes(), g.sectorsPerTrack, g.sides, g.tracks, MsaCoding::Coded)),
        };
        for (const std::string& file : files) {
            const Opened o = Open(file);
            ASSERT_EQ(o.openResult, 0);
            // The loop below erases what it has seen, so the map is refilled for each container.
            expect = byHostPath;
            tHeaderData hd{};
            size_t extracted = 0;
            while (ReadHeader(o.handle, &hd) == 0) {
                const std::string target = dir.File(Flat(hd.FileName));
                const int r = Extract(o.handle, nullptr, target);
                // A directory entry refuses extraction with 18 and must leave nothing at the
                // target; it is not counted as a file.
                if (IsDirectory(hd.FileAttr)) {
                    EXPECT_EQ(r, 18) << hd.FileName;
                    EXPECT_FALSE(FileExists(target)) << hd.FileName;
                    continue;
                }
                ASSERT_EQ(r, 0) << hd.FileName;
                // operator[] adds an empty value for an unexpected name, so a stray empty file
                // would pass this comparison. The count after the loop is what catches it.
                EXPECT_EQ(ReadFileBytes(target), expect[hd.FileName]) << hd.FileName;
                expect.erase(hd.FileName);
                ++extracted;
            }
            // Five single files plus the 20 LEVEL files. An empty map then shows that none was
            // missed.
            EXPECT_EQ(extracted, 25u);
            EXPECT_TRUE(expect.empty());
            CloseArchive(o.handle);
        }
    }
}

TEST(ProcessFile, OperationsAndCallingOrder) {
    TempDir dir;
    FatImage img = NestedTree(DoubleSided720K());
    const Opened o = Open(dir.Write("x.st", img.bytes()));
    ASSERT_EQ(o.openResult, 0);
    // With no entry reported yet there is nothing to extract, which counts as a calling error (12)
    // and not as a bad archive.
    EXPECT_EQ(Extract(o.handle, nullptr, dir.File("early")), 12) << "before any ReadHeader";
    EXPECT_FALSE(FileExists(dir.File("early")));
    ASSERT_TRUE(SeekTo(o.handle, "\\README.TXT"));
    // Skipping and testing need no target, so both names may be null, and neither moves the handle
    // off README.TXT.
    for (int op : {PK_SKIP, PK_TEST}) EXPECT_EQ(ProcessFile(o.handle, op, nullptr, nullptr), 0);
    // Values on both sides of the valid operations. The last is the smallest int, written as a
    // subtraction because 2147483648 does not fit an int literal.
    for (int op : {-1, 3, 4, 100, -2147483647 - 1})
        EXPECT_EQ(ProcessFile(o.handle, op, nullptr, nullptr), 12) << op;
    // Extracting twice, with and without a destination folder.
    std::string folder = dir.path();
    EXPECT_EQ(Extract(o.handle, nullptr, dir.File("one.txt")), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("one.txt")), Pattern(600, 2));
    EXPECT_EQ(Extract(o.handle, folder.c_str(), "two.txt"), 0);
    EXPECT_EQ(ReadFileBytes(folder + HostSeparator(kBuildDialect) + "two.txt"), Pattern(600, 2))
        << "joined as destPath, separator, destName";
    // After the end, the last entry reported is still the one extracted.
    tHeaderData hd{};
    while (ReadHeader(o.handle, &hd) == 0) {
    }
    // HIDDEN.SYS is the last entry of the tree, so its 1024-byte pattern is expected.
    EXPECT_EQ(Extract(o.handle, nullptr, dir.File("last.sys")), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("last.sys")), Pattern(1024, 4));
    CloseArchive(o.handle);
}

TEST(ProcessFile, TargetFailures) {
    TempDir dir;
    FatImage img = NestedTree(DoubleSided720K());
    const Opened o = Open(dir.Write("x.st", img.bytes()));
    ASSERT_TRUE(SeekTo(o.handle, "\\README.TXT"));
    EXPECT_EQ(ProcessFile(o.handle, PK_EXTRACT, nullptr, nullptr), 19) << "no destName";
    EXPECT_EQ(Extract(o.handle, nullptr, dir.File("no/such/folder")), 19);
    EXPECT_EQ(Extract(o.handle, nullptr, "/dev/full"), 19) << "the write fails at flush or close";
    const std::string longPath(200, 'p');
    // 200 characters of folder, one separator and 59 of name make 260, which is refused as too
    // long for a path.
    EXPECT_EQ(Extract(o.handle, longPath.c_str(), std::string(59, 'n')), 19) << "260 bytes joined";
    EXPECT_EQ(Extract(o.handle, nullptr, dir.File(std::string(300, 'n'))), 19);
    CloseArchive(o.handle);
}

// First cluster of GAMES\GAME.PRG in the nested tree.
uint16_t GameFirstCluster(FatImage& img) {
    // Looks through the first 64 root slots, then the first 64 slots of GAMES. Slots may come back
    // null in the root, hence the check before the name is read.
    for (int i = 0; i < 64; ++i) {
        const uint8_t* e = img.Entry(FatImage::kRoot, i);
        // On disk a name is 11 bytes, eight for the stem and three for the extension, padded with
        // spaces and without a dot.
        if (e != nullptr && std::string(reinterpret_cast<const char*>(e), 11) == "GAMES      ") {
            const uint16_t games = LoadFirst(e);
            for (int k = 0; k < 64; ++k) {
                const uint8_t* f = img.Entry(games, k);
                if (std::string(reinterpret_cast<const char*>(f), 11) == "GAME    PRG") return LoadFirst(f);
            }
        }
    }
    // Clusters are numbered from 2, so 0 cannot be a real one; the caller asserts on the value
    // before using it.
    return 0;
}

TEST(ProcessFile, DamagedEntriesFailWithoutCreatingATarget) {
    TempDir dir;
    // The damage functions are plain pointers, so the lambdas below cannot capture. Whatever they
    // need comes in as the image and the first cluster of GAME.PRG.
    struct Case {
        const char* what;
        const char* entry;
        Bytes (*damage)(FatImage&, uint16_t game);
        const char* ext;
    };
    const Case cases[] = {
        {"size above the data area", "\\README.TXT",
         [](FatImage& img, uint16_t) {
             uint8_t* e = img.Entry(FatImage::kRoot, 1);
             // One byte more than all clusters together can hold, so no chain could supply it.
             const uint32_t size = img.ClusterCount() * img.ClusterBytes() + 1;
             for (int i = 0; i < 4; ++i) e[28 + i] = uint8_t(size >> (8 * i));
             return img.bytes();
         },
         "st"},
        {"4 GB over a looping chain", "\\README.TXT",
         [](FatImage& img, uint16_t) {
             uint8_t* e = img.Entry(FatImage::kRoot, 1);
             for (int i = 0; i < 4; ++i) e[28 + i] = 0xFF;
             // The cluster is made its own successor. The chain has no end, so the size alone
             // would keep a reader going for 4 GB.
             img.SetFat(LoadFirst(e), LoadFirst(e));
             return img.bytes();
         },
         "st"},
        {"free cluster in the chain", "\\GAMES\\GAME.PRG",
         [](FatImage& img, uint16_t game) {
             // GAME.PRG has 20000 bytes and needs 20 clusters of 1024, so a zero three clusters
             // past its first breaks the chain well before the end.
             img.SetFat(uint16_t(game + 3), 0);
             return img.bytes();
         },
         "st"},
        {"truncated raw image", "\\GAMES\\GAME.PRG",
         [](FatImage& img, uint16_t game) {
             Bytes b = img.bytes();
             // Cluster numbers start at 2, so game - 2 is the index in the data area. At two
             // sectors per cluster the cut falls 100 bytes into the sixth cluster of the file.
             b.resize((img.DataStart() + (game - 2 + 5) * 2) * 512 + 100);
             return b;
         },
         "st"},
        {"truncated MSA", "\\GAMES\\GAME.PRG",
         [](FatImage& img, uint16_t game) {
             Bytes b = MakeMsa(img.bytes(), 9, 2, 80, MsaCoding::Plain);
             // Finds the nine-sector track holding the same spot. Plain coding gives each track
             // record a fixed 2 + 4608 bytes, so the file keeps the 10-byte header, the whole
             // tracks before it and 700 bytes of the next record.
             const uint32_t tracks = (img.DataStart() + (game - 2 + 5) * 2) / 9;
             b.resize(10 + tracks * (2 + 9 * 512) + 700);
             return b;
         },
         "msa"},
    };
    for (const Case& c : cases) {
        FatImage img = NestedTree(DoubleSided720K());
        const uint16_t game = GameFirstCluster(img);
        ASSERT_GT(game, 2) << c.what;
        const Opened o = Open(dir.Write(std::string("d.") + c.ext, c.damage(img, game)));
        // Opening has to work despite the damage: the fault lies in the file's data or size, and
        // the listing must still reach the entry.
        ASSERT_NE(o.handle, nullptr) << c.what;
        ASSERT_TRUE(SeekTo(o.handle, c.entry)) << c.what;
        const std::string target = dir.File("out");
        EXPECT_EQ(Extract(o.handle, nullptr, target), 18) << c.what;
        // The failure must leave no target behind, not even an empty or partial one.
        EXPECT_FALSE(FileExists(target)) << c.what;
        CloseArchive(o.handle);
    }
}

TEST(ProcessFile, LinuxBuildSetsTheEntryTimeOnTheTarget) {
    if (kBuildDialect != HostDialect::Unix) GTEST_SKIP();
    TempDir dir;
    FatImage img = NestedTree(DoubleSided720K());
    const Opened o = Open(dir.Write("x.st", img.bytes()));
    ASSERT_TRUE(SeekTo(o.handle, "\\README.TXT"));
    ASSERT_EQ(Extract(o.handle, nullptr, dir.File("readme")), 0);
    struct stat st {};
    ASSERT_EQ(stat(dir.File("readme").c_str(), &st), 0);
    // The two words are the date and time expected on README.TXT, so this compares the target's
    // modification time with the entry's own stamp and not with the moment of extraction.
    EXPECT_EQ(int64_t(st.st_mtime), FatTimeToUnix(0x4E5C, 0x7BEF));
    CloseArchive(o.handle);
}

TEST(ProcessFile, SecondOfTwoSameNamedFilesIsNotServedTheFirstOnesData) {
    TempDir dir;
    FatImage img(DoubleSided720K());
    // Both entries have the same name and size and differ in content alone, so a mix-up would show
    // in the bytes but not in the length.
    img.AddFile(FatImage::kRoot, "TWICE.TXT", Pattern(700, 1));
    img.AddFile(FatImage::kRoot, "TWICE.TXT", Pattern(700, 2));
    const Opened o = Open(dir.Write("twice.st", img.bytes()));
    ASSERT_EQ(o.openResult, 0);
    tHeaderData hd{};
    ASSERT_EQ(ReadHeader(o.handle, &hd), 0);
    EXPECT_EQ(Extract(o.handle, nullptr, dir.File("first")), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("first")), Pattern(700, 1));
    ASSERT_EQ(ReadHeader(o.handle, &hd), 0);
    EXPECT_EQ(hd.FileName, HostPath("\\TWICE.TXT"));
    // The second entry is listed under the same path, yet extracting it fails with 18. An error is
    // the required outcome here, since handing out the first file's bytes under a success code
    // would go unnoticed.
    EXPECT_EQ(Extract(o.handle, nullptr, dir.File("second")), 18);
    EXPECT_FALSE(FileExists(dir.File("second")));
    CloseArchive(o.handle);
}
