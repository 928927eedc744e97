/*
 * Checks ReadSectorBytes for exact bytes, for the edges of the data and for missing sources. The
 * reader takes no archive argument: it works on whatever the global CurrentArchive points at. Each
 * test therefore sets that pointer before reading and puts it back to null before its own archive
 * goes out of scope. A result of 0 means the bytes were delivered.
 */
#include "image/sector_reader.h"

#include <gtest/gtest.h>

#include "tests/image_builder.h"

using namespace kelvo_test;

namespace {

// The destructor body clears CurrentArchive and closes the stream first. Members are then
// destroyed in reverse order, so dir, declared first, removes its folder only after the file is
// closed.
struct RawFixture {
    TempDir dir;
    std::FILE* stream = nullptr;
    ArchiveImage archive;
    explicit RawFixture(const Bytes& bytes) {
        stream = std::fopen(dir.Write("a.st", bytes).c_str(), "rb");
        archive.kind = RawImage;
        archive.streams[0].file = stream;
        CurrentArchive = &archive;
    }
    ~RawFixture() {
        CurrentArchive = nullptr;
        if (stream) std::fclose(stream);
    }
};

}  // namespace

TEST(SectorReader, ReadsBytesAtSectorAndOffset) {
    RawFixture f(Pattern(4096, 7));
    const Bytes expect = Pattern(4096, 7);
    uint8_t got[2] = {};
    // Sector 1, offset 10 is file byte 1 x 512 + 10 = 522.
    ASSERT_EQ(ReadSectorBytes(got, 1, 10, 2), 0);
    EXPECT_EQ(got[0], expect[522]);
    EXPECT_EQ(got[1], expect[523]);
}

TEST(SectorReader, FailsWithoutCurrentArchiveOrStream) {
    uint8_t got[4];
    CurrentArchive = nullptr;
    EXPECT_NE(ReadSectorBytes(got, 0, 0, 4), 0);
    // Here an archive exists but no stream was opened; the one after it is of the MSA kind but has
    // no expanded bytes.
    ArchiveImage noStream;
    CurrentArchive = &noStream;
    EXPECT_NE(ReadSectorBytes(got, 0, 0, 4), 0);
    ArchiveImage noImage;
    noImage.kind = MsaImage;
    CurrentArchive = &noImage;
    EXPECT_NE(ReadSectorBytes(got, 0, 0, 4), 0);
    CurrentArchive = nullptr;
}

TEST(SectorReader, ShortRawReadFailsInsteadOfLeavingStaleBytes) {
    RawFixture f(Pattern(1000, 1));  // sector 1 holds only 488 bytes
    uint8_t got[512];
    EXPECT_EQ(ReadSectorBytes(got, 1, 0, 488), 0);
    // One byte more would need file byte 512 + 488 = 1000, just past the end. Sector 2 starts at
    // 1024, wholly outside.
    EXPECT_NE(ReadSectorBytes(got, 1, 0, 489), 0);
    EXPECT_NE(ReadSectorBytes(got, 2, 0, 1), 0);
}

TEST(SectorReader, PositionsBeyondSignedRangeFailRatherThanWrap) {
    RawFixture f(Pattern(8192, 3));
    uint8_t got[16];
    // 2^23 x 512 wraps to 0 in 32 bits; it must not alias sector 0.
    EXPECT_NE(ReadSectorBytes(got, 1u << 23, 0, 16), 0);
    // 0x3FFFFF x 512 + 511 = 2^31 - 1, the highest offset a signed 32-bit value can hold.
    EXPECT_NE(ReadSectorBytes(got, 0x003FFFFF, 511, 1), 0);
}

TEST(SectorReader, MsaImageServesOnlyExpandedBytes) {
    Bytes image = Pattern(2048, 5);
    ArchiveImage a;
    a.kind = MsaImage;
    a.image.bytes = image.data();
    a.image.size = 2048;
    a.image.expanded = 1500;  // the file ended inside a track
    CurrentArchive = &a;
    uint8_t got[512];
    // Sector 2 starts at 1024, so 1500 - 1024 = 476 bytes can be served. The next byte exists in
    // the buffer but was not expanded from the file.
    EXPECT_EQ(ReadSectorBytes(got, 2, 0, 476), 0);
    EXPECT_EQ(got[0], image[1024]);
    EXPECT_NE(ReadSectorBytes(got, 2, 0, 477), 0);
    EXPECT_NE(ReadSectorBytes(got, 4, 0, 1), 0);
    CurrentArchive = nullptr;
}

TEST(SectorReader, RandomReadsThroughSeveralStreamsMatchTheFile) {
    // Reads jump between places far apart, step back one byte, skip forward
    // within a buffer and run on sequentially: the bytes must always be the
    // file's, whichever stream and buffer serve them.
    const Bytes file = Pattern(3 * 1024 * 1024, 11);
    TempDir dir;
    const std::string path = dir.Write("big.st", file);
    ArchiveImage archive;
    archive.path = path.c_str();
    ASSERT_TRUE(OpenArchiveStream(archive.streams[0], path.c_str(), kTableStreamBuffer));
    CurrentArchive = &archive;
    uint32_t x = 12345;
    uint32_t sector = 0, offset = 0;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        switch ((x >> 16) % 5) {
            case 0: sector = (x >> 8) % 6144; offset = x % 400; break;  // anywhere
            case 1: offset = offset > 0 ? offset - 1 : 0; break;        // one byte back
            case 2: offset = (offset + 37) % 500; break;                // a little forward
            case 3: sector = (sector + 1) % 6144; offset = 0; break;    // the next sector
            default: sector = (x >> 8) % 20; offset = (x >> 4) % 500;   // near the start
        }
        // The offset is at most 499 and count at most 512 - offset, so a read stays inside its
        // sector. With sectors below 6144 (3 MiB / 512) it also stays inside the file.
        const uint32_t count = 1 + (x % (512 - offset));
        uint8_t got[512];
        ASSERT_EQ(ReadSectorBytes(got, sector, offset, count), 0) << i;
        ASSERT_TRUE(std::equal(got, got + count, file.begin() + sector * 512 + offset)) << i;
    }
    for (ArchiveStream& s : archive.streams) CloseArchiveStream(s);
    CurrentArchive = nullptr;
}
