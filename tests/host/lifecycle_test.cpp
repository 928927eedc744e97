/*
 * Exercises the calls around a handle's life: capabilities, probing, opening, closing, and the use
 * of handles that are closed or were not issued. The plug-in keeps global state, seen here as
 * CurrentArchive, CurrentVolume and EntryListHead, so several tests check that a call leaves it
 * clear or that one handle does not disturb another. Most tests start from the same nested tree,
 * stored once as raw sectors and once as MSA.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "catalog/entry_list.h"
#include "fat12/volume.h"
#include "image/archive_image.h"
#include "tests/host/host_fixture.h"

using namespace kelvo_test;

namespace {

// Members are initialised in the order they are declared. The folder and the tree must stay ahead
// of the two paths, whose initialisers write into the one and read the other.
struct Images {
    TempDir dir;
    FatImage tree = NestedTree(DoubleSided720K());
    std::string st = dir.Write("disk.st", tree.bytes());
    std::string msa = dir.Write("disk.msa", MakeMsa(tree.bytes(), 9, 2, 80));
};

}  // namespace

TEST(Lifecycle, PackerCapsAndCallbacks) {
    EXPECT_EQ(GetPackerCaps(), 64);
    // Null callbacks must be accepted.
    SetChangeVolProc(nullptr, nullptr);
    SetProcessDataProc(nullptr, nullptr);
}

TEST(Lifecycle, ProbeByExtensionThenContent) {
    Images im;
    FatImage empty(DoubleSided720K());
    Bytes badHeader = MakeMsa(im.tree.bytes(), 9, 2, 80);
    // Spoils the first of the two signature bytes, so the extension still matches and the content
    // has to decide.
    badHeader[0] = 0;
    struct Case {
        std::string path;
        bool taken;
    };
    const Case cases[] = {
        {im.st, true},
        {im.msa, true},
        {im.dir.Write("A.ST", im.tree.bytes()), true},
        {im.dir.Write("b.Msa", MakeMsa(im.tree.bytes(), 9, 2, 80)), true},
        {im.dir.Write("empty.st", empty.bytes()), true},
        {im.dir.Write("x.img", im.tree.bytes()), false},
        {im.dir.Write("bad.msa", badHeader), false},
        {im.dir.Write("msa-as-raw.st", MakeMsa(im.tree.bytes(), 9, 2, 80)), false},
        {im.dir.Write("zero.st", {}), false},
        {im.dir.Write("zero.msa", {}), false},
        {im.dir.Write("text.st", Bytes(2000, 'x')), false},
        {im.dir.File("missing.st"), false},
    };
    for (const Case& c : cases) {
        // Cuts off the temp folder and one separator, leaving the bare file name for messages.
        const std::string name = c.path.substr(im.dir.path().size() + 1);
        EXPECT_EQ(Probe(c.path), c.taken) << name;
        // A probe must leave no current archive or volume behind, whether it took the file or not;
        // a leftover would leak into the next open.
        EXPECT_EQ(CurrentArchive, nullptr) << name;
        EXPECT_EQ(CurrentVolume, nullptr) << name;
    }
    EXPECT_EQ(CanYouHandleThisFile(nullptr), 0);
    // The extension test looks at the name as given: ".st" alone is too short.
    char st[] = ".st", msa[] = ".msa";
    EXPECT_EQ(CanYouHandleThisFile(st), 0);
    EXPECT_EQ(CanYouHandleThisFile(msa), 0);
}

TEST(Lifecycle, OpenResults) {
    Images im;
    Bytes badHeader = MakeMsa(im.tree.bytes(), 9, 2, 80);
    badHeader[1] = 0;
    struct Case {
        std::string path;
        int result;
    };
    const Case cases[] = {
        {im.st, 0},
        {im.msa, 0},
        {im.dir.Write("bad.msa", badHeader), 13},
        {im.dir.Write("zero.st", {}), 13},
        {im.dir.Write("text.st", Bytes(2000, 'x')), 13},
        {im.dir.File("missing.st"), 13},
        {im.dir.File("missing.msa"), 13},
        {im.dir.Write("x.img", im.tree.bytes()), 0},  // any other name is read as raw sectors
        {"/" + std::string(300, 'a') + ".st", 13},     // does not fit the path field
    };
    for (const Case& c : cases) {
        const Opened o = Open(c.path);
        EXPECT_EQ(o.openResult, c.result) << c.path.substr(0, 80);
        // A handle comes back exactly when the result is 0 in these cases, so a refused archive
        // leaves the caller nothing to close.
        EXPECT_EQ(o.handle != nullptr, c.result == 0) << c.path.substr(0, 80);
        if (o.handle) { EXPECT_EQ(CloseArchive(o.handle), 0); }
    }
    EXPECT_EQ(OpenArchive(nullptr), nullptr);
    // A record without a name can still carry the result code, unlike the null record above, where
    // the null handle is the whole answer.
    tOpenArchiveData noName{};
    EXPECT_EQ(OpenArchive(&noName), nullptr);
    EXPECT_EQ(noName.OpenResult, 13);
}

TEST(Lifecycle, StaleAndForeignHandlesTouchNothing) {
    Images im;
    const Opened o = Open(im.st);
    ASSERT_EQ(o.openResult, 0);
    ASSERT_EQ(CloseArchive(o.handle), 0);
    int bogus = 0;
    tHeaderData hd{};
    // A handle already closed, the address of an unrelated int, and null. Reading and extracting
    // report 13, while closing returns 0, so a repeated close does no harm to the caller.
    for (HANDLE h : {o.handle, static_cast<HANDLE>(&bogus), static_cast<HANDLE>(nullptr)}) {
        EXPECT_EQ(ReadHeader(h, &hd), 13);
        EXPECT_EQ(ProcessFile(h, PK_EXTRACT, nullptr, nullptr), 13);
        EXPECT_EQ(CloseArchive(h), 0);
    }
    // With the one archive closed no entry list may remain, and the calls on bad handles must not
    // have brought one back.
    EXPECT_EQ(EntryListHead, nullptr);
}

TEST(Lifecycle, HandlesKeepTheirOwnStateAcrossOtherOpensAndProbes) {
    Images im;
    FatImage other(HighDensity1440K());
    other.AddFile(FatImage::kRoot, "OTHER.TXT", Pattern(50, 5));
    const std::string otherPath = im.dir.Write("other.msa", MakeMsa(other.bytes(), 18, 2, 80));

    const Opened a = Open(im.st);
    ASSERT_EQ(a.openResult, 0);
    // The probe and the second open both load another image between opening and reading the first,
    // with a different geometry and container, so state shared between handles would show up in
    // the reads that follow.
    EXPECT_TRUE(Probe(otherPath));
    const Opened b = Open(otherPath);
    ASSERT_EQ(b.openResult, 0);
    tHeaderData hd{};
    ASSERT_EQ(ReadHeader(a.handle, &hd), 0);
    EXPECT_EQ(hd.FileName, HostPath("\\AUTO"));
    ASSERT_EQ(ReadHeader(a.handle, &hd), 0);
    EXPECT_EQ(hd.FileName, HostPath("\\AUTO\\START.PRG"));
    EXPECT_EQ(Extract(a.handle, nullptr, im.dir.File("start.prg")), 0);
    EXPECT_EQ(ReadFileBytes(im.dir.File("start.prg")), Pattern(3000, 1));
    EXPECT_EQ(CloseArchive(b.handle), 0);
    // Closing the other handle must not release anything this one needs. The entry reported last
    // is still START.PRG, so it extracts again.
    EXPECT_EQ(Extract(a.handle, nullptr, im.dir.File("again.prg")), 0);
    EXPECT_EQ(ReadFileBytes(im.dir.File("again.prg")), Pattern(3000, 1));
    // The listing resumes where it stopped; the two extractions have not moved it.
    ASSERT_EQ(ReadHeader(a.handle, &hd), 0);
    EXPECT_EQ(hd.FileName, HostPath("\\README.TXT"));
    EXPECT_EQ(CloseArchive(a.handle), 0);
}
