/*
 * Checks reading files from a mounted volume, whole, in pieces and with damaged entries or chains.
 * OpenVolumeFile selects the file by path and ReadVolumeFile continues where the last read
 * stopped; neither takes a handle, so there is one open file at a time and the order is mount,
 * open, read. The delivered count is checked beside the result, since a read can fail after
 * handing over part of the data. After such a failure the file has to be opened again.
 */
#include "fat12/file_reader.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

using namespace kelvo_test;

namespace {

struct ReadOutcome {
    VolumeResult result;
    Bytes data;
};

// Opens the file and reads it with a single call. The count starts at a nonsense value, so a read
// that left it unset would show up as data of the wrong length. A failed open returns no data.
ReadOutcome ReadAll(const char* path, uint32_t count) {
    ReadOutcome out{OpenVolumeFile(path), {}};
    if (out.result != VR_OK) return out;
    Bytes buf(count + 1, 0xCC);
    uint32_t delivered = 12345;
    out.result = ReadVolumeFile(buf.data(), count, delivered);
    buf.resize(delivered);
    out.data = buf;
    return out;
}

}  // namespace

TEST(ReadVolumeFile, SixHundredBytesAcrossTwoClusters) {
    FatImage img(HighDensity1440K());  // 1 sector per cluster
    const Bytes content = Pattern(600, 9);
    img.AddFile(FatImage::kRoot, "A.BIN", content);
    MountedImage m(img.bytes());

    ReadOutcome all = ReadAll("\\A.BIN", 600);
    EXPECT_EQ(all.result, VR_OK);
    EXPECT_EQ(all.data, content);

    // Opening again goes back to the start. The second read begins at byte 300 and crosses the
    // cluster boundary: 212 bytes from the first cluster, 88 from the second.
    ASSERT_EQ(OpenVolumeFile("\\A.BIN"), VR_OK);
    Bytes first(300), second(300);
    uint32_t n = 0;
    ASSERT_EQ(ReadVolumeFile(first.data(), 300, n), VR_OK);
    EXPECT_EQ(n, 300u);
    ASSERT_EQ(ReadVolumeFile(second.data(), 300, n), VR_OK);
    EXPECT_EQ(n, 300u);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, content);
    // At the end further reads deliver nothing.
    ASSERT_EQ(ReadVolumeFile(second.data(), 300, n), VR_OK);
    EXPECT_EQ(n, 0u);
}

TEST(ReadVolumeFile, MultiSectorClustersAndCountsLargerThanTheFile) {
    for (const Geometry& g : {DoubleSided720K(), ExtraDensity2880K()}) {
        FatImage img(g);
        const Bytes content = Pattern(5000, 4);
        img.AddFile(FatImage::kRoot, "B.BIN", content);
        MountedImage m(img.bytes());
        // Asking for 9000 bytes of a 5000-byte file is no error; the delivered count is cut to the
        // file size.
        ReadOutcome r = ReadAll("\\B.BIN", 9000);
        EXPECT_EQ(r.result, VR_OK);
        EXPECT_EQ(r.data, content);
    }
}

TEST(ReadVolumeFile, DamagedEntriesAndChains) {
    struct Case {
        const char* what;
        uint16_t firstCluster;  // 0xFFFF: keep the allocated one
        uint32_t size;
        int secondLink;         // -1: keep; else FAT value of the first cluster
        VolumeResult result;
        uint32_t delivered;
    };
    const Case cases[] = {
        {"size 0", 0, 0, -1, VR_OK, 0},
        {"first cluster 0 with a size", 0, 100, -1, VR_DISK_ERROR, 0},
        {"first cluster 1 with a size", 1, 100, -1, VR_DISK_ERROR, 0},
        {"first cluster 0 without a size", 0, 0, -1, VR_OK, 0},
        {"first cluster 1 without a size", 1, 0, -1, VR_OK, 0},
        {"first cluster too large", 4000, 100, -1, VR_DISK_ERROR, 0},
        {"first cluster too large without a size", 4000, 0, -1, VR_OK, 0},
        {"free cluster in the chain", 0xFFFF, 1500, 0x000, VR_DISK_ERROR, 512},
        {"reserved cluster in the chain", 0xFFFF, 1500, 0x001, VR_DISK_ERROR, 512},
        {"chain shorter than the size", 0xFFFF, 1500, 0xFFF, VR_DISK_ERROR, 512},
        {"self-loop within a small size", 0xFFFF, 2048, 0x1000, VR_OK, 2048},
    };
    for (const Case& c : cases) {
        FatImage img(HighDensity1440K());
        // The 1500 bytes take three clusters of 512, so a bad link in the first one lets 512 bytes
        // through before the error.
        const uint16_t first = img.AddFile(FatImage::kRoot, "F.BIN", Pattern(1500, 3));
        uint8_t* e = img.Entry(FatImage::kRoot, 0);
        const uint16_t cluster = c.firstCluster == 0xFFFF ? first : c.firstCluster;
        // Bytes 26 and 27 of the entry hold the first cluster and 28 to 31 the size, low byte
        // first.
        e[26] = uint8_t(cluster);
        e[27] = uint8_t(cluster >> 8);
        for (int i = 0; i < 4; ++i) e[28 + i] = uint8_t(c.size >> (8 * i));
        // 0x1000 does not fit in a 12-bit FAT entry, so the table can use it to ask for a link to
        // the cluster itself.
        if (c.secondLink == 0x1000)
            img.SetFat(first, first);
        else if (c.secondLink >= 0)
            img.SetFat(first, uint16_t(c.secondLink));
        MountedImage m(img.bytes());
        // Opening succeeds in all these cases; a bad first cluster comes to light on reading, and
        // then only if the size is not 0.
        ASSERT_EQ(OpenVolumeFile("\\F.BIN"), VR_OK) << c.what;
        Bytes buf(4096);
        uint32_t n = 99;
        EXPECT_EQ(ReadVolumeFile(buf.data(), 4096, n), c.result) << c.what;
        EXPECT_EQ(n, c.delivered) << c.what;
        if (c.secondLink == 0x1000) {
            // The loop delivers the first cluster's sector four times.
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 512, buf.begin() + 512 * k));
        }
        // A failed read closes the file, and the refused read after it resets the count to 0.
        if (c.result != VR_OK) {
            EXPECT_EQ(ReadVolumeFile(buf.data(), 1, n), VR_NOT_OPENED) << c.what;
            EXPECT_EQ(n, 0u);
        }
    }
}

TEST(OpenVolumeFile, DirectoriesAndMissingFilesAreNotFiles) {
    FatImage img(DoubleSided720K());
    img.AddDirectory(FatImage::kRoot, "DIR");
    MountedImage m(img.bytes());
    EXPECT_EQ(OpenVolumeFile("\\DIR"), VR_NO_FILE);
    EXPECT_EQ(OpenVolumeFile("\\"), VR_NO_FILE);
    EXPECT_EQ(OpenVolumeFile(""), VR_NO_FILE);
    EXPECT_EQ(OpenVolumeFile("\\NONE"), VR_NO_FILE);
    uint32_t n = 5;
    uint8_t b;
    // None of the failed opens left a file open, and that is reported even for a read of 0 bytes.
    // With an open file the same read succeeds, as the last test shows.
    EXPECT_EQ(ReadVolumeFile(&b, 0, n), VR_NOT_OPENED);
    EXPECT_EQ(n, 0u);
}

TEST(ReadVolumeFile, NoVolume) {
    CurrentVolume = nullptr;
    uint32_t n = 5;
    uint8_t b;
    EXPECT_EQ(OpenVolumeFile("\\A"), VR_NO_VOLUME);
    // The missing volume is reported ahead of the missing open file.
    EXPECT_EQ(ReadVolumeFile(&b, 1, n), VR_NO_VOLUME);
    EXPECT_EQ(n, 0u);
}

TEST(ReadVolumeFile, ZeroByteReadOfAnOpenFile) {
    FatImage img(DoubleSided720K());
    img.AddFile(FatImage::kRoot, "A", Pattern(10, 1));
    MountedImage m(img.bytes());
    ASSERT_EQ(OpenVolumeFile("\\A"), VR_OK);
    uint32_t n = 5;
    uint8_t b;
    EXPECT_EQ(ReadVolumeFile(&b, 0, n), VR_OK);
    EXPECT_EQ(n, 0u);
}
