/*
 * Checks what ReadHeader reports: each field of the record, the order of entries, the end of the
 * listing, and the conversion of attributes and times to the host's form. Images are built in
 * memory with known names, sizes and stamps, opened, and read entry by entry. Since the build
 * decides the dialect, expected values go through the same conversion helpers, and the last test
 * pins those helpers to literal numbers for both dialects.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tests/host/host_fixture.h"

using namespace kelvo_test;

TEST(ReadHeader, FillsEveryFieldAndLeavesFlagsAndHostOS) {
    TempDir dir;
    FatImage img(DoubleSided720K());
    img.AddFile(FatImage::kRoot, "A.TXT", Pattern(1234, 1), 0x21, 0xB9E5, 0x8A3F);
    const uint16_t d = img.AddDirectory(FatImage::kRoot, "DIR", 0x1234, 0x0001);
    // An empty file inside the subdirectory, added without a date or time, so the expected stamp
    // is the builder's default.
    img.AddFile(d, "B.TXT", {}, 0x07);
    const std::string path = dir.Write("three.st", img.bytes());
    const Opened o = Open(path);
    ASSERT_EQ(o.openResult, 0);

    struct Expect {
        const char* name;
        int attr;
        uint32_t time;
        int size;
    };
    const Expect expect[] = {
        {"\\A.TXT", 0x21, 0xB9E58A3Fu, 1234},
        {"\\DIR", 0x10, 0x12340001u, 0},
        {"\\DIR\\B.TXT", 0x07, 0x5A216000u, 0},
    };
    for (const Expect& e : expect) {
        tHeaderData hd;
        // Filling the record with 0x5A tells a field set to zero from one not written. It also
        // proves the last two checks, where Flags and HostOS must keep the filler.
        std::memset(&hd, 0x5A, sizeof hd);
        ASSERT_EQ(ReadHeader(o.handle, &hd), 0);
        EXPECT_STREQ(hd.ArcName, path.c_str());
        EXPECT_EQ(hd.FileName, HostPath(e.name));
        EXPECT_EQ(hd.FileAttr, HostFileAttr(kBuildDialect, uint8_t(e.attr)));
        // The expected time packs the date in the high word and the time in the low: 0xB9E58A3F
        // splits into 0xB9E5 and 0x8A3F.
        EXPECT_EQ(hd.FileTime, HostFileTime(kBuildDialect, uint16_t(e.time >> 16), uint16_t(e.time)));
        EXPECT_EQ(hd.PackSize, e.size);
        EXPECT_EQ(hd.UnpSize, e.size);
        EXPECT_EQ(hd.FileCRC, 0);
        EXPECT_EQ(hd.UnpVer, 0);
        EXPECT_EQ(hd.Method, 0);
        const char* comment = hd.CmtBuf;  // a packed field: read it by value
        EXPECT_EQ(comment, nullptr);
        EXPECT_EQ(hd.CmtBufSize | hd.CmtSize | hd.CmtState, 0);
        EXPECT_EQ(hd.Flags, 0x5A5A5A5A);
        EXPECT_EQ(hd.HostOS, 0x5A5A5A5A);
    }
    // The end is a stable state: reading on gives 10 each time, and the record keeps its filler.
    for (int again = 0; again < 3; ++again) {
        tHeaderData hd;
        std::memset(&hd, 0x11, sizeof hd);
        EXPECT_EQ(ReadHeader(o.handle, &hd), 10);
        EXPECT_EQ(hd.FileName[0], 0x11) << "the end does not touch the record";
    }
    EXPECT_EQ(ReadHeader(o.handle, nullptr), 12);
    CloseArchive(o.handle);
}

TEST(ReadHeader, EmptyRootEndsAtOnce) {
    TempDir dir;
    FatImage img(DoubleSided720K());
    const Opened o = Open(dir.Write("empty.st", img.bytes()));
    ASSERT_EQ(o.openResult, 0);
    tHeaderData hd{};
    EXPECT_EQ(ReadHeader(o.handle, &hd), 10);
    CloseArchive(o.handle);
}

TEST(ReadHeader, SameTreeFromRawAndMsaOnEveryGeometry) {
    TempDir dir;
    const Geometry geometries[] = {SingleSided360K(), DoubleSided720K(), HighDensity1440K(),
                                   ExtraDensity2880K()};
    for (const Geometry& g : geometries) {
        FatImage img = NestedTree(g);
        const uint16_t many = img.AddDirectory(FatImage::kRoot, "MANY");
        // Odd numbers get that many bytes and even ones are empty, so F299.DAT has 299 bytes and
        // F298.DAT none. The 300 entries also make the directory span several clusters.
        for (int i = 0; i < 300; ++i) img.AddFile(many, "F" + std::to_string(i) + ".DAT", Pattern(i % 2 ? i : 0, i));
        const Opened raw = Open(dir.Write("t.st", img.bytes()));
        const Opened msa = Open(dir.Write("t.msa", MakeMsa(img.bytes(), g.sectorsPerTrack, g.sides, g.tracks)));
        ASSERT_EQ(raw.openResult, 0);
        ASSERT_EQ(msa.openResult, 0);
        const auto a = ListAll(raw.handle);
        const auto b = ListAll(msa.handle);
        // The nested tree has 29 entries; MANY itself and its 300 files add 301.
        ASSERT_EQ(a.size(), 29u + 301u);
        ASSERT_EQ(b.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].fileName, b[i].fileName);
            EXPECT_EQ(a[i].size, b[i].size);
            EXPECT_EQ(a[i].attr, b[i].attr);
            EXPECT_EQ(a[i].time, b[i].time);
        }
        // Fixed positions pin the order. A directory is followed directly by its contents: AUTO is
        // 0, LEVELS sits at 5 inside GAMES, and MANY comes at 29, after the whole nested tree.
        EXPECT_EQ(a[0].fileName, HostPath("\\AUTO"));
        EXPECT_EQ(a[5].fileName, HostPath("\\GAMES\\LEVELS"));
        EXPECT_EQ(a[27].fileName, HostPath("\\GAMES\\GAME.PRG"));
        EXPECT_EQ(a[28].attr, HostFileAttr(kBuildDialect, 0x06));
        EXPECT_EQ(a[29].fileName, HostPath("\\MANY"));
        EXPECT_EQ(a.back().fileName, HostPath("\\MANY\\F299.DAT"));
        EXPECT_EQ(a.back().size, 299);
        CloseArchive(raw.handle);
        CloseArchive(msa.handle);
    }
}

TEST(HostDialect, TimesModesAndSeparators) {
    // The Unix seconds below are written for UTC, so the zone is set before any conversion runs.
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        uint8_t attr;
        int unixMode;
    };
    // The read-only bit 0x01 takes away the write permissions, turning 0644 into 0444 and 0755
    // into 0555. Bit 0x10 selects the directory type, and 0x06 leaves the mode of a plain file
    // unchanged.
    const Case modes[] = {{0x20, 0100644}, {0x21, 0100444}, {0x10, 040755}, {0x11, 040555}, {0x06, 0100644}};
    for (const Case& c : modes) {
        EXPECT_EQ(HostFileAttr(HostDialect::Windows, c.attr), c.attr);
        EXPECT_EQ(HostFileAttr(HostDialect::Unix, c.attr), c.unixMode) << int(c.attr);
    }
    EXPECT_EQ(static_cast<uint32_t>(HostFileTime(HostDialect::Windows, 0xB9E5, 0x8A3F)), 0xB9E58A3Fu);
    // The date word is 45 * 512 + 1 * 32 + 1, with years counted from 1980, giving 1 January 2025.
    // The time word is 12 * 2048, which is noon.
    EXPECT_EQ(HostFileTime(HostDialect::Unix, 0x5A21, 0x6000), 1735732800);  // 2025-01-01 12:00:00
    EXPECT_EQ(HostFileTime(HostDialect::Unix, 0x0021, 0x0000), 315532800);   // 1980-01-01
    EXPECT_EQ(HostSeparator(HostDialect::Windows), '\\');
    EXPECT_EQ(HostSeparator(HostDialect::Unix), '/');
}
