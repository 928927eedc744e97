/*
 * Checks how the boot record is turned into a volume layout, and how clusters are then mapped to
 * sectors and followed through the FAT. Most tests mount a bare image of 8 sectors, enough because
 * the layout comes from the boot fields alone; the FAT test needs a full image. A successful mount
 * sets CurrentVolume, which ClusterToSector and NextCluster then use, and a failed one clears it.
 */
#include "fat12/volume.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

using namespace kelvo_test;

namespace {

// Fields left out of an initializer stay 0, which is how the table asks for the 32-bit total and
// FAT size: their 16-bit partners are 0.
struct Boot {
    uint8_t spc = 0;
    uint16_t reserved = 0;
    uint8_t fats = 0;
    uint16_t root = 0;
    uint16_t tot16 = 0;
    uint16_t fat16 = 0;
    uint32_t tot32 = 0;
    uint32_t fat32 = 0;
};

// An image of 8 sectors whose boot record carries exactly these fields.
Bytes BootImage(const Boot& b) {
    Bytes img(8 * 512, 0);
    img[13] = b.spc;
    img[14] = uint8_t(b.reserved);
    img[15] = uint8_t(b.reserved >> 8);
    img[16] = b.fats;
    img[17] = uint8_t(b.root);
    img[18] = uint8_t(b.root >> 8);
    img[19] = uint8_t(b.tot16);
    img[20] = uint8_t(b.tot16 >> 8);
    img[22] = uint8_t(b.fat16);
    img[23] = uint8_t(b.fat16 >> 8);
    for (int i = 0; i < 4; ++i) {
        img[32 + i] = uint8_t(b.tot32 >> (8 * i));
        img[36 + i] = uint8_t(b.fat32 >> (8 * i));
    }
    return img;
}

// The limit is one past the highest usable cluster number.
struct Expect {
    VolumeResult result;
    uint16_t limit;
    uint32_t fatStart, rootStart, dataStart;
};

}  // namespace

TEST(MountVolume, Geometry) {
    struct Case {
        const char* what;
        Boot boot;
        Expect expect;
    };
    const Case cases[] = {
        {"2 spc, 1 reserved, 2x3 FAT, 112 root, 720", {2, 1, 2, 112, 720, 3}, {VR_OK, 355, 1, 7, 14}},
        {"0 reserved places the FAT at 1 but subtracts 0", {1, 0, 2, 112, 720, 3}, {VR_OK, 709, 1, 7, 14}},
        {"same with 1 reserved", {1, 1, 2, 112, 720, 3}, {VR_OK, 708, 1, 7, 14}},
        {"32-bit total and FAT size", {2, 1, 2, 112, 0, 0, 720, 3}, {VR_OK, 355, 1, 7, 14}},
        {"root count 100 gives 6 sectors", {1, 1, 2, 100, 720, 3}, {VR_OK, 2 + (720 - 1 - 6 - 6), 1, 7, 13}},
        {"L of 4086 mounts", {1, 1, 0, 0, 4085, 0}, {VR_OK, 4086, 1, 1, 1}},
        {"L of 4087 is refused", {1, 1, 0, 0, 4086, 0}, {VR_NO_FILESYSTEM, 0, 0, 0, 0}},
        {"wrap to 0", {1, 2, 0, 0, 0, 0}, {VR_OK, 0, 2, 2, 2}},
        {"wrap to 1", {1, 1, 0, 0, 0, 0}, {VR_OK, 1, 1, 1, 1}},
        {"all zero but spc", {1, 0, 0, 0, 0, 0}, {VR_OK, 2, 1, 1, 1}},
        {"no FATs: root at the FAT start", {1, 1, 0, 16, 100, 9}, {VR_OK, 2 + 98, 1, 1, 2}},
        {"3 sectors per cluster", {3, 1, 2, 112, 720, 3}, {VR_OK, (720 - 1 - 7 - 6) / 3 + 2, 1, 7, 14}},
        {"0 sectors per cluster", {0, 1, 2, 112, 720, 3}, {VR_NO_FILESYSTEM, 0, 0, 0, 0}},
        {"wrap with 2 spc is too big", {2, 1, 0, 0, 0, 0}, {VR_NO_FILESYSTEM, 0, 0, 0, 0}},
    };
    // For the first case, 112 entries of 32 bytes fill 7 sectors and the FATs 6, so the root
    // starts at 1 + 6 = 7 and the data at 14. That leaves 706 sectors, or 353 clusters, and adding
    // 2 gives 355. In the wrap cases the subtraction goes below zero: 0 - 2 wraps, and adding 2
    // brings it back to 0. With 2 sectors per cluster the wrapped value is halved first and stays
    // far too large.
    for (const Case& c : cases) {
        MountedImage m(BootImage(c.boot));
        ASSERT_EQ(m.result(), c.expect.result) << c.what;
        if (c.expect.result != VR_OK) {
            EXPECT_EQ(CurrentVolume, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(CurrentVolume, &m.volume());
        EXPECT_EQ(m.volume().type, 1);
        EXPECT_EQ(m.volume().clusterLimit, c.expect.limit) << c.what;
        EXPECT_EQ(m.volume().fatStartSector, c.expect.fatStart) << c.what;
        EXPECT_EQ(m.volume().rootStartSector, c.expect.rootStart) << c.what;
        EXPECT_EQ(m.volume().dataStartSector, c.expect.dataStart) << c.what;
    }
}

TEST(MountVolume, FailedMountLeavesNoVolumeCurrent) {
    MountedImage good(BootImage({2, 1, 2, 112, 720, 3}));
    ASSERT_EQ(CurrentVolume, &good.volume());
    VolumeState other;
    Bytes bad = BootImage({0, 1, 2, 112, 720, 3});
    ArchiveImage a;
    a.kind = MsaImage;
    a.image.bytes = bad.data();
    a.image.size = a.image.expanded = uint32_t(bad.size());
    // Put back at the end, because the volume mounted first still has its own archive to return
    // to.
    ArchiveImage* saved = CurrentArchive;
    CurrentArchive = &a;
    EXPECT_EQ(MountVolume(other), VR_NO_FILESYSTEM);
    EXPECT_EQ(CurrentVolume, nullptr);
    // An unreadable boot record is a disk error.
    a.image.expanded = 20;
    EXPECT_EQ(MountVolume(other), VR_DISK_ERROR);
    CurrentArchive = saved;
}

TEST(ClusterToSector, ValidClustersOnly) {
    MountedImage m(BootImage({2, 1, 2, 112, 720, 3}));  // limit 355, data at 14
    EXPECT_EQ(ClusterToSector(2), 14u);
    EXPECT_EQ(ClusterToSector(3), 16u);
    // Cluster 354 starts at sector 718 and fills 718 and 719, the last two of the 720.
    EXPECT_EQ(ClusterToSector(354), 14u + 352 * 2);
    EXPECT_EQ(ClusterToSector(355), 0u);
    EXPECT_EQ(ClusterToSector(0), 0u);
    EXPECT_EQ(ClusterToSector(1), 0u);
}

TEST(ClusterToSector, NoDataClustersOnWrappedVolumes) {
    MountedImage m(BootImage({1, 2, 0, 0, 0, 0}));  // limit 0
    // With a limit of 0 no number is below it, so even 2 and 3 are refused: sector 0 from one
    // call, link 1 from the other.
    for (uint16_t c : {0, 1, 2, 3, 100, 4095}) {
        EXPECT_EQ(ClusterToSector(c), 0u) << c;
        EXPECT_EQ(NextCluster(c), 1u) << c;
    }
}

TEST(NextCluster, ReadsTwelveBitEntriesAcrossSectorBoundaries) {
    FatImage img(HighDensity1440K());  // limit above 682
    img.SetFat(2, 0x123);
    img.SetFat(3, 0x456);
    // Entries take a byte and a half. Cluster 341 starts at byte 511 and cluster 682 at byte 1023,
    // so both need a byte from the next sector; one is odd and one even, which covers both ways of
    // picking 12 bits out of two bytes.
    img.SetFat(341, 0xABC);  // straddles FAT sectors 0 and 1
    img.SetFat(682, 0xDEF);  // straddles FAT sectors 1 and 2
    img.SetFat(1365, 0x777); // the split recurs every 1024 clusters
    MountedImage m(img.bytes());
    ASSERT_EQ(m.result(), VR_OK);
    EXPECT_EQ(NextCluster(2), 0x123);
    EXPECT_EQ(NextCluster(3), 0x456);
    EXPECT_EQ(NextCluster(341), 0xABC);
    EXPECT_EQ(NextCluster(682), 0xDEF);
    EXPECT_EQ(NextCluster(1365), 0x777);
    // Numbers outside the valid range give 1, the value of a reserved cluster, so a caller stops
    // on them as on a damaged chain.
    EXPECT_EQ(NextCluster(0), 1);
    EXPECT_EQ(NextCluster(1), 1);
    EXPECT_EQ(NextCluster(m.volume().clusterLimit), 1);
}
