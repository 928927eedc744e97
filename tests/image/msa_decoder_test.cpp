#include "image/msa_decoder.h"

#include <gtest/gtest.h>

#include "tests/image_builder.h"

using namespace kelvo_test;

namespace {

// Expands a file held in a vector; returns the expanded bytes (empty for none).
struct Expanded {
    bool ok = false;
    Bytes bytes;
    uint32_t expanded = 0;
};

Expanded Expand(const Bytes& file) {
    ExpandedImage img = ExpandMsaBytes(file.data(), uint32_t(file.size()));
    Expanded out;
    out.ok = img.bytes != nullptr;
    if (out.ok) out.bytes.assign(img.bytes, img.bytes + img.size);
    out.expanded = img.expanded;
    FreeExpandedImage(img);
    return out;
}

// A one-sided, one-sector-per-track header of two tracks (tracks 0 and 1).
Bytes TwoTrackHeader() { return MsaHeader(1, 0, 0, 1); }

}  // namespace

TEST(MsaDecoder, RoundTripsPlainAndCodedImages) {
    FatImage img = NestedTree(DoubleSided720K());
    for (MsaCoding coding : {MsaCoding::Plain, MsaCoding::Coded, MsaCoding::Auto}) {
        Expanded e = Expand(MakeMsa(img.bytes(), 9, 2, 80, coding));
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.bytes, img.bytes());
        EXPECT_EQ(e.expanded, img.bytes().size());
    }
}

TEST(MsaDecoder, RefusesBadHeaders) {
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes badMagic = TwoTrackHeader();
    badMagic[1] = 0x0E;
    const Case cases[] = {
        {"too short", {0x0E, 0x0F, 0, 9, 0, 1, 0, 0, 0}},
        {"wrong magic", badMagic},
        {"first track 1", MsaHeader(9, 1, 1, 79)},
        {"last track 0", MsaHeader(9, 1, 0, 0)},
        {"no sectors per track", MsaHeader(0, 1, 0, 79)},
        {"image above 64 MiB", MsaHeader(0xFFFF, 0xFFFF, 0, 0xFFFF)},
        {"just above 64 MiB", MsaHeader(128, 1, 0, 512)},  // 513 x 2 x 64 KiB
    };
    for (const Case& c : cases) EXPECT_FALSE(Expand(c.file).ok) << c.what;
    EXPECT_TRUE(Expand(MsaHeader(128, 1, 0, 511)).ok) << "exactly 64 MiB";
}

TEST(MsaDecoder, RunRecords) {
    // Track 0: literal 'A', a run of 64 x 0x41... Track 1: run of 512 zeros.
    Bytes f = TwoTrackHeader();
    AppendTrackRecord(f, {'X', 0xE5, 0x41, 0x00, 0x40, 'Y'});
    AppendTrackRecord(f, {0xE5, 0x00, 0x02, 0x00});
    Expanded e = Expand(f);
    ASSERT_TRUE(e.ok);
    ASSERT_EQ(e.bytes.size(), 1024u);
    EXPECT_EQ(e.bytes[0], 'X');
    for (int i = 1; i <= 64; ++i) EXPECT_EQ(e.bytes[i], 0x41) << i;
    EXPECT_EQ(e.bytes[65], 'Y');
    // Track 1 starts right after track 0's 66 expanded bytes: nothing is placed by track number.
    for (int i = 66; i < 1024; ++i) EXPECT_EQ(e.bytes[i], 0) << i;
}

TEST(MsaDecoder, RunOfZeroLengthLeavesNoTrace) {
    Bytes f = TwoTrackHeader();
    AppendTrackRecord(f, {'A', 0xE5, 0x77, 0x00, 0x00, 'B'});
    AppendTrackRecord(f, {});
    Expanded e = Expand(f);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.bytes[0], 'A');
    EXPECT_EQ(e.bytes[1], 'B');
    EXPECT_EQ(e.bytes[2], 0);
}

TEST(MsaDecoder, RunsAndLiteralsStopAtTheImageEnd) {
    Bytes f = TwoTrackHeader();
    AppendTrackRecord(f, {0xE5, 0x11, 0x03, 0xFF});  // 1023 bytes of 0x11
    AppendTrackRecord(f, {'a', 'b', 'c', 0xE5, 0x22, 0x00, 0x10});
    Expanded e = Expand(f);
    ASSERT_TRUE(e.ok);
    ASSERT_EQ(e.bytes.size(), 1024u);
    EXPECT_EQ(e.bytes[1022], 0x11);
    EXPECT_EQ(e.bytes[1023], 'a');
    EXPECT_EQ(e.expanded, 1024u);
}

TEST(MsaDecoder, PlainTrackHoldingE5IsCopiedUnchanged) {
    Bytes track(512, 0xE5);
    track[1] = 0x00;
    Bytes f = TwoTrackHeader();
    AppendTrackRecord(f, track);
    AppendTrackRecord(f, Bytes(512, 0x33));
    Expanded e = Expand(f);
    ASSERT_TRUE(e.ok);
    EXPECT_TRUE(std::equal(track.begin(), track.end(), e.bytes.begin()));
    EXPECT_EQ(e.bytes[512], 0x33);
}

TEST(MsaDecoder, EmptyRecordShiftsLaterTracksDown) {
    Bytes f = TwoTrackHeader();
    AppendTrackRecord(f, {});
    AppendTrackRecord(f, Bytes(512, 0x44));
    Expanded e = Expand(f);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.bytes[0], 0x44);
    EXPECT_EQ(e.bytes[511], 0x44);
    EXPECT_EQ(e.bytes[512], 0x00);
}

TEST(MsaDecoder, RunRecordOverrunningItsLengthIsReadWhole) {
    // L = 2 but the record starting at its first byte is a 4-byte run; the
    // next track record follows those four bytes.
    Bytes f = TwoTrackHeader();
    f.insert(f.end(), {0x00, 0x02, 0xE5, 0x55, 0x00, 0x03});
    AppendTrackRecord(f, {'Z'});
    Expanded e = Expand(f);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.bytes[2], 0x55);
    EXPECT_EQ(e.bytes[3], 'Z');
}

TEST(MsaDecoder, TrailingBytesAreIgnored) {
    Bytes f = TwoTrackHeader();
    AppendTrackRecord(f, Bytes(512, 1));
    AppendTrackRecord(f, Bytes(512, 2));
    Bytes withTail = f;
    withTail.insert(withTail.end(), {0xE5, 0xE5, 0xFF, 0xFF, 9, 9});
    EXPECT_EQ(Expand(withTail).bytes, Expand(f).bytes);
}

TEST(MsaDecoder, TruncatedFileKeepsWhatWasExpanded) {
    Bytes f = TwoTrackHeader();
    AppendTrackRecord(f, Bytes(512, 1));
    AppendTrackRecord(f, Bytes(512, 2));
    struct Case {
        size_t keep;
        uint32_t expanded;
    };
    const Case cases[] = {
        {10, 0},         // header only
        {11, 0},         // inside the first length field
        {12 + 100, 0},   // inside a plain track: the track is not taken
        {12 + 512, 512}, // after the first track
        {12 + 512 + 1, 512},
    };
    for (const Case& c : cases) {
        Expanded e = Expand(Bytes(f.begin(), f.begin() + c.keep));
        ASSERT_TRUE(e.ok) << c.keep;
        EXPECT_EQ(e.expanded, c.expanded) << c.keep;
    }
    // Inside a coded track: the literals read so far count.
    Bytes coded = TwoTrackHeader();
    AppendTrackRecord(coded, {'a', 'b', 'c', 0xE5, 0x01, 0x00});
    Expanded e = Expand(coded);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.expanded, 3u);
}

TEST(MsaDecoder, DecodesFromFileAndRefusesEmptyOrMissingFiles) {
    TempDir dir;
    FatImage img = NestedTree(DoubleSided720K());
    ExpandedImage e = DecodeMsaImage(dir.Write("a.msa", MakeMsa(img.bytes(), 9, 2, 80)).c_str());
    ASSERT_NE(e.bytes, nullptr);
    EXPECT_EQ(Bytes(e.bytes, e.bytes + e.size), img.bytes());
    FreeExpandedImage(e);
    EXPECT_EQ(DecodeMsaImage(dir.Write("empty.msa", {}).c_str()).bytes, nullptr);
    EXPECT_EQ(DecodeMsaImage(dir.File("missing.msa").c_str()).bytes, nullptr);
}

TEST(MsaDecoder, FileAndMemoryExpandAlike) {
    // The file is read record by record; a buffer is read in one piece. Both
    // must give the same image wherever the data ends.
    TempDir dir;
    FatImage img = NestedTree(DoubleSided720K());
    const Bytes msa = MakeMsa(img.bytes(), 9, 2, 80, MsaCoding::Auto);
    for (size_t keep : {msa.size(), msa.size() - 1, msa.size() / 2, size_t(10 + 2 + 100), size_t(14)}) {
        const Bytes cut(msa.begin(), msa.begin() + keep);
        ExpandedImage fromFile = DecodeMsaImage(dir.Write("cut.msa", cut).c_str());
        ExpandedImage fromMemory = ExpandMsaBytes(cut.data(), uint32_t(cut.size()));
        ASSERT_NE(fromFile.bytes, nullptr) << keep;
        ASSERT_NE(fromMemory.bytes, nullptr) << keep;
        EXPECT_EQ(fromFile.expanded, fromMemory.expanded) << keep;
        EXPECT_EQ(Bytes(fromFile.bytes, fromFile.bytes + fromFile.size),
                  Bytes(fromMemory.bytes, fromMemory.bytes + fromMemory.size)) << keep;
        FreeExpandedImage(fromFile);
        FreeExpandedImage(fromMemory);
    }
}
