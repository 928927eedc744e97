// The hostile images, each with the exact outcome it must have, and the
// cases too large for the table.
#include <gtest/gtest.h>

#include "tests/host/host_fixture.h"
#include "tests/hostile_images.h"

using namespace kelvo_test;

TEST(HostileImages, EachEndsAsItMust) {
    TempDir dir;
    for (const Hostile& c : HostileCases()) {
        const std::string image = dir.Write(std::string("hostile.") + c.extension, HostileFile(c));
        // Probing must agree with opening: an image is taken exactly when the expected open result
        // is 0, so a result of 12 means refusal by the probe too.
        EXPECT_EQ(Probe(image), c.openResult == 0) << c.what;
        const Opened o = Open(image);
        EXPECT_EQ(o.openResult, c.openResult) << c.what;
        if (o.handle == nullptr) continue;
        const auto listed = ListAll(o.handle);
        // A negative count in the table means that the number of entries is not pinned down for
        // that case.
        if (c.listed >= 0) {
            EXPECT_EQ(int(listed.size()), c.listed) << c.what;
        }
        for (const Listed& l : listed) EXPECT_LT(l.fileName.size(), 260u) << c.what;
        if (c.extractPath != nullptr) {
            // ListAll has read this handle to its end, so the search for one entry starts over on
            // a fresh handle.
            CloseArchive(o.handle);
            const Opened again = Open(image);
            tHeaderData hd{};
            bool found = false;
            while (!found && ReadHeader(again.handle, &hd) == 0) found = HostPath(c.extractPath) == hd.FileName;
            ASSERT_TRUE(found) << c.what;
            const std::string target = dir.File("target");
            // The cases share one temp folder. Removing the previous target keeps the existence
            // check below honest for a case that must fail.
            std::remove(target.c_str());
            EXPECT_EQ(Extract(again.handle, nullptr, target), c.extractResult) << c.what;
            EXPECT_EQ(FileExists(target), c.extractResult == 0) << c.what;
            CloseArchive(again.handle);
            continue;
        }
        CloseArchive(o.handle);
    }
}

TEST(HostileImages, RootOfSixtyFiveThousandEntriesListsWhole) {
    TempDir dir;
    const std::string image = dir.Write("wide.st", WideRoot(65535));
    EXPECT_TRUE(Probe(image));
    const Opened o = Open(image);
    ASSERT_EQ(o.openResult, 0);
    const auto listed = ListAll(o.handle);
    ASSERT_EQ(listed.size(), 65535u);
    // Names run from F0, so entry number 65535 is F65534.
    EXPECT_EQ(listed.back().fileName, HostPath("\\F65534"));
    CloseArchive(o.handle);
}

TEST(HostileImages, EscapedNameExtractsItsOwnData) {
    TempDir dir;
    FatImage img = NestedTree(DoubleSided720K());
    // The entry borrows the first cluster and the 600 bytes of README.TXT, which is why
    // Pattern(600, 2) is expected. On FAT a leading 0x05 stands for a real 0xE5, the byte that
    // otherwise marks a deleted entry.
    const Bytes escaped = MakeEntry("\x05" "SCAPED TXT", 0x20, uint16_t(img.Entry(0, 1)[26] | (img.Entry(0, 1)[27] << 8)), 600);
    img.AddRawEntry(0, escaped.data());
    const Opened o = Open(dir.Write("e.st", img.bytes()));
    tHeaderData hd{};
    // The listed name carries the decoded 0xE5, so the search looks for that and not for 0x05.
    while (ReadHeader(o.handle, &hd) == 0 && HostPath("\\\xE5" "SCAPED.TXT") != hd.FileName) {
    }
    ASSERT_EQ(Extract(o.handle, nullptr, dir.File("out")), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("out")), Pattern(600, 2));
    CloseArchive(o.handle);
}
