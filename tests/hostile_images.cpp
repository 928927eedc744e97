/*
 * Builds the damaged disk images for the tests, each with the outcome it must have. A case starts
 * from a sound image, mostly the nested tree, and edits directory entries, cluster links or the
 * length of the file. The table holds build functions and not bytes, so an image is made when
 * HostileFile asks for it, and that step also wraps raw images in MSA where the case wants it.
 * Sound counterparts of the same shape are built at the end.
 */
#include "tests/hostile_images.h"

namespace kelvo_test {

namespace {


// The nested tree lists 29 entries.
constexpr int kNestedEntries = 29;


// Each call builds a fresh tree, so damage from one case does not carry over to another.
Bytes Nested(const std::function<void(FatImage&)>& damage) {
    FatImage img = NestedTree(DoubleSided720K());
    damage(img);
    return img.bytes();
}

// Writes the entry alone and allocates nothing, so a directory can point at a cluster that already
// belongs to another one, or at 0 for the root.
void AddDirEntry(FatImage& img, uint16_t dir, const char* name, uint16_t cluster) {
    const Bytes e = MakeEntry(DirName(name), 0x10, cluster, 0);
    img.AddRawEntry(dir, e.data());
}

// Stores the size at bytes 28 to 31, low byte first, and leaves the cluster chain as it was, so
// size and chain can contradict each other.
void SetSize(uint8_t* entry, uint32_t size) {
    for (int i = 0; i < 4; ++i) entry[28 + i] = uint8_t(size >> (8 * i));
}

uint16_t FirstCluster(const uint8_t* e) { return uint16_t(e[26] | (e[27] << 8)); }

// Root entries of the nested tree: 0 AUTO, 1 README.TXT, 2 EMPTY.DAT, 3 GAMES, 4 HIDDEN.SYS.
}  // namespace

// Each row gives a description, the builder, the file extension, the open result, the number of
// entries listed (-1 when left open), a path to extract or null, and the result of that
// extraction. The table is built on the first call, and the reference stays valid for the whole
// run.
const std::vector<Hostile>& HostileCases() {
    static const std::vector<Hostile> cases = {
        {"two directories leading back to the root",
         [] { return Nested([](FatImage& img) { AddDirEntry(img, 0, "LOOPA", 0); AddDirEntry(img, 0, "LOOPB", 0); }); },
         "st", 12, kNestedEntries + 1, "\\README.TXT", 0},
        {"a directory holding its ancestor",
         [] {
             return Nested([](FatImage& img) {
                 const uint16_t games = FirstCluster(img.Entry(0, 3));
                 // Slots 0 and 1 of a subdirectory hold its two dot entries, so slot 2 of GAMES is
                 // its first real child, LEVELS.
                 const uint16_t levels = FirstCluster(img.Entry(games, 2));
                 AddDirEntry(img, levels, "UP", games);
             });
         },
         "st", 12, -1, "\\AUTO\\START.PRG", 0},
        {"two directories sharing one child",
         [] {
             return Nested([](FatImage& img) {
                 const uint16_t a = img.AddDirectory(0, "A");
                 const uint16_t b = img.AddDirectory(0, "B");
                 const uint16_t child = img.AddDirectory(a, "CHILD");
                 img.AddFile(child, "X.TXT", Pattern(10, 1));
                 // Both parents now name the same cluster. The five extra entries are A, CHILD,
                 // X.TXT, B and the second CHILD, which is listed but not entered again.
                 AddDirEntry(img, b, "CHILD", child);
             });
         },
         "msa", 12, kNestedEntries + 5, "\\A\\CHILD\\X.TXT", 0},
        {"a looping directory chain",
         [] {
             return Nested([](FatImage& img) {
                 const uint16_t d = img.AddDirectory(0, "CHAIN");
                 for (int i = 0; i < 62; ++i) img.AddFile(d, "F" + std::to_string(i), {});
                 // The 62 files and two dot entries make 64 slots of 32 bytes, which fill two
                 // clusters of 1024. The second cluster is then linked back to the first.
                 img.SetFat(img.Fat(d), d);
             });
         },
         // The entry read just before the loop closes is not listed: the
         // scan stops on the error that comes with it.
         "st", 12, kNestedEntries + 1 + 61, nullptr, 0},
        {"a hundred directories cross-linked into one looping cluster",
         [] {
             FatImage img(DoubleSided720K());
             const uint16_t shared = img.AllocateChain(1);
             // The shared cluster is its own successor and holds no entries, so following any of
             // the hundred directories leads into the same loop.
             img.SetFat(shared, shared);
             for (int i = 0; i < 100; ++i) AddDirEntry(img, 0, ("D" + std::to_string(i)).c_str(), shared);
             return img.bytes();
         },
         // D0 reads the shared cluster (empty); D1 would read it again.
         "st", 12, 2, nullptr, 0},
        {"nesting to 259 characters",
         [] {
             FatImage img(DoubleSided720K());
             uint16_t dir = 0;
             // Each level adds a separator and eight letters, 28 * 9 = 252 characters. "\AB.EFG"
             // adds 7 and makes 259, the longest path accepted.
             for (int level = 0; level < 28; ++level) dir = img.AddDirectory(dir, "DDDDDDDD");
             img.AddFile(dir, "AB.EFG", Pattern(5, 5));
             return img.bytes();
         },
         "st", 0, 29, "\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\AB.EFG", 0},
        {"nesting to 260 characters",
         [] {
             FatImage img(DoubleSided720K());
             uint16_t dir = 0;
             for (int level = 0; level < 28; ++level) dir = img.AddDirectory(dir, "DDDDDDDD");
             // One letter more than in the case before: 252 + 8 = 260. The 28 directories are
             // still listed, and the file is not.
             img.AddFile(dir, "ABC.EFG", {});
             return img.bytes();
         },
         "msa", 12, 28, nullptr, 0},
        {"a 4 GB size over a looping chain",
         [] {
             return Nested([](FatImage& img) {
                 uint8_t* e = img.Entry(0, 1);
                 SetSize(e, 0xFFFFFFFFu);
                 img.SetFat(FirstCluster(e), FirstCluster(e));
             });
         },
         "st", 0, kNestedEntries, "\\README.TXT", 18},
        {"a size just above the data area",
         [] {
             return Nested([](FatImage& img) {
                 uint8_t* e = img.Entry(0, 1);
                 // One byte over the capacity of the data area; the next case sits exactly on the
                 // limit and must succeed.
                 SetSize(e, img.ClusterCount() * img.ClusterBytes() + 1);
                 img.SetFat(FirstCluster(e), FirstCluster(e));
             });
         },
         "st", 0, kNestedEntries, "\\README.TXT", 18},
        {"the whole data area over a looping chain is still read",
         [] {
             return Nested([](FatImage& img) {
                 uint8_t* e = img.Entry(0, 1);
                 // The limit is inclusive. The loop supplies as many steps as the size asks for,
                 // each reading the same cluster again, and the read still ends.
                 SetSize(e, img.ClusterCount() * img.ClusterBytes());
                 img.SetFat(FirstCluster(e), FirstCluster(e));
             });
         },
         "st", 0, kNestedEntries, "\\README.TXT", 0},
        {"a raw image cut inside the boot record",
         [] {
             Bytes b = Nested([](FatImage&) {});
             // Keeps 40 bytes, far short of one 512-byte sector.
             b.resize(40);
             return b;
         },
         "st", 13, -1, nullptr, 0},
        {"a raw image cut after the root directory",
         [] {
             Bytes b = Nested([](FatImage&) {});
             // Leaves 12 sectors, 6144 bytes. The first root entry, AUTO, can be listed, but the
             // cluster with its contents lies beyond the cut, so the count stays at 1.
             b.resize(12 * 512);
             return b;
         },
         "st", 12, 1, nullptr, 0},
        {"an MSA file cut inside the second track",
         [] {
             Bytes b = MakeMsa(Nested([](FatImage&) {}), 9, 2, 80, MsaCoding::Plain);
             // Keeps the 10-byte header, the first track record of 2 + 4608 bytes and 1000 bytes
             // of the second. Plain coding makes these lengths exact.
             b.resize(10 + (2 + 4608) + 1000);
             return b;
         },
         "msa", 12, -1, nullptr, 0},
        {"an MSA header claiming a huge image",
         [] { return MsaHeader(0xFFFF, 0xFFFF, 0, 0xFFFF); }, "msa", 13, -1, nullptr, 0},
        {"MSA runs and literals that overrun the image",
         [] {
             Bytes image = Nested([](FatImage&) {});
             Bytes msa = MakeMsa(image, 9, 1, 2, MsaCoding::Plain);  // claims 2 tracks of one side
             // Keeps the header and replaces both track records by hand: the first with the real
             // first track, the second with coded bytes.
             msa.resize(10);
             AppendTrackRecord(msa, Bytes(image.begin(), image.begin() + 4608));
             // 0xE5 starts a run of one byte value and a 16-bit count, so the first run asks for
             // 65535 bytes where a track holds 4608. Two literals and another such run follow.
             AppendTrackRecord(msa, {0xE5, 0x41, 0xFF, 0xFF, 'x', 'y', 0xE5, 0x42, 0xFF, 0xFF});
             return msa;
         },
         // The run fills the root area with 0x41: 112 entries named AAAAAAAA.AAA.
         "msa", 0, 112, "\\AAAAAAAA.AAA", 18},
        {"names with separators, dots and control bytes",
         [] {
             return Nested([](FatImage& img) {
                 for (const char* raw : {"\\..\\..\\X", "A/B     TXT", "        .. ", "README\x01 TXT"}) {
                     // The raw 11-byte names carry separators, dots or a control byte. The
                     // expected count equals that of the plain tree, so none of the four may be
                     // listed.
                     const Bytes e = MakeEntry(raw, 0x20, FirstCluster(img.Entry(0, 1)), 600);
                     img.AddRawEntry(0, e.data());
                 }
             });
         },
         "st", 0, kNestedEntries, "\\README.TXT", 0},
        {"an escaped first byte next to a deleted twin",
         [] {
             return Nested([](FatImage& img) {
                 // The deleted twin points at the data of HIDDEN.SYS and the escaped entry at
                 // README.TXT. One extra entry is expected, because a leading 0xE5 on disk hides
                 // an entry while 0x05 is shown as 0xE5.
                 const Bytes deleted = MakeEntry("\xE5" "SCAPED TXT", 0x20, FirstCluster(img.Entry(0, 4)), 1024);
                 img.AddRawEntry(0, deleted.data());
                 const Bytes escaped = MakeEntry("\x05" "SCAPED TXT", 0x20, FirstCluster(img.Entry(0, 1)), 600);
                 img.AddRawEntry(0, escaped.data());
             });
         },
         "st", 0, kNestedEntries + 1, "\\\xE5" "SCAPED.TXT", 0},
    };
    return cases;
}


Bytes HostileFile(const Hostile& c) {
    Bytes bytes = c.build();
    // Disk images of the msa cases that are not MSA files yet are stored as one.
    if (std::string(c.extension) == "msa" && (bytes.size() < 2 || bytes[0] != 0x0E || bytes[1] != 0x0F))
        bytes = MakeMsa(bytes, 9, 2, 80);
    return bytes;
}

// The nested tree without any damage, the starting point of the cases made through Nested.
Bytes SoundTwin() { return NestedTree(DoubleSided720K()).bytes(); }

namespace {

// The last value is the root directory's capacity. At 32 bytes an entry, 65535 of them take
// 2,097,120 bytes, more than a whole 1.44 MB disk, so the standard geometries cannot serve here.
const Geometry kWide{18, 2, 200, 1, 1, 2, 12, 65535};

}  // namespace

Bytes WideRoot(uint16_t entries) {
    FatImage img(kWide);
    for (uint32_t i = 0; i < entries; ++i) {
        // Cluster 0 and size 0 give empty files, so the number of root entries can grow without
        // using the data area. Asking for more than 65535 is ruled out by the parameter's type.
        const Bytes e = MakeEntry(DirName("F" + std::to_string(i)), 0x20, 0, 0);
        img.AddRawEntry(FatImage::kRoot, e.data());
    }
    return img.bytes();
}

Bytes WideRootTwin() {
    FatImage img(kWide);
    for (int d = 0; d < 28; ++d) {
        const uint16_t dir = img.AddDirectory(FatImage::kRoot, "DIR" + std::to_string(d));
        // Uses the wide geometry for 28 * 100 = 2800 files of 500 bytes in subdirectories. The
        // seed d * 100 + f is different for each file.
        for (int f = 0; f < 100; ++f) img.AddFile(dir, "F" + std::to_string(f) + ".DAT", Pattern(500, d * 100 + f));
    }
    return img.bytes();
}

}  // namespace kelvo_test
