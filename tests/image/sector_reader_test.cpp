#include "image/sector_reader.h"

#include <gtest/gtest.h>

#include "tests/image_builder.h"

using namespace kelvo_test;

namespace {

struct RawFixture {
    TempDir dir;
    std::FILE* stream = nullptr;
    ArchiveImage archive;
    explicit RawFixture(const Bytes& bytes) {
        stream = std::fopen(dir.Write("a.st", bytes).c_str(), "rb");
        archive.kind = RawImage;
        archive.stream = stream;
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
    ASSERT_EQ(ReadSectorBytes(got, 1, 10, 2), 0);
    EXPECT_EQ(got[0], expect[522]);
    EXPECT_EQ(got[1], expect[523]);
}

TEST(SectorReader, FailsWithoutCurrentArchiveOrStream) {
    uint8_t got[4];
    CurrentArchive = nullptr;
    EXPECT_NE(ReadSectorBytes(got, 0, 0, 4), 0);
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
    EXPECT_NE(ReadSectorBytes(got, 1, 0, 489), 0);
    EXPECT_NE(ReadSectorBytes(got, 2, 0, 1), 0);
}

TEST(SectorReader, PositionsBeyondSignedRangeFailRatherThanWrap) {
    RawFixture f(Pattern(8192, 3));
    uint8_t got[16];
    // 2^23 x 512 wraps to 0 in 32 bits; it must not alias sector 0.
    EXPECT_NE(ReadSectorBytes(got, 1u << 23, 0, 16), 0);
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
    EXPECT_EQ(ReadSectorBytes(got, 2, 0, 476), 0);
    EXPECT_EQ(got[0], image[1024]);
    EXPECT_NE(ReadSectorBytes(got, 2, 0, 477), 0);
    EXPECT_NE(ReadSectorBytes(got, 4, 0, 1), 0);
    CurrentArchive = nullptr;
}
