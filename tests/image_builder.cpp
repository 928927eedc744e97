/*
 * Lays out FAT12 disks in memory and packs disk bytes as MSA files. The FatImage constructor
 * writes the boot sector and the first two FAT entries. AddFile and AddDirectory then take
 * clusters from AllocateChain, fill them through ClusterData and list them with AddRawEntry, which
 * gets its slot from FreeSlot. AllocateChain hands out clusters in rising order and does not reuse
 * them, so the same calls in the same order give the same image. MakeMsa works on finished bytes
 * and knows nothing of the file system.
 */
#include "tests/image_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace kelvo_test {

// Values follow the field order of Geometry. Root entry counts are multiples of 16 because
// DataStart() divides by 16. For 720K the root starts at sector 1 + 2 x 5 = 11 and the data at 11
// + 112 / 16 = 18.
Geometry SingleSided360K() { return {9, 1, 80, 2, 1, 2, 3, 112}; }
Geometry DoubleSided720K() { return {9, 2, 80, 2, 1, 2, 5, 112}; }
Geometry HighDensity1440K() { return {18, 2, 80, 1, 1, 2, 9, 224}; }
Geometry ExtraDensity2880K() { return {36, 2, 80, 2, 1, 2, 9, 240}; }

namespace {

void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// MSA words are big-endian and are appended, while the FAT helpers above write little-endian
// values in place.
void PutBe16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

}  // namespace

// Splits at the first dot, pads with spaces and drops what exceeds 8 + 3 characters: "EMPTY.DAT"
// becomes "EMPTY   DAT". Case is kept as given.
std::string DirName(const std::string& dotted) {
    std::string out(11, ' ');
    const size_t dot = dotted.find('.');
    const std::string base = dotted.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : dotted.substr(dot + 1);
    for (size_t i = 0; i < base.size() && i < 8; ++i) out[i] = base[i];
    for (size_t i = 0; i < ext.size() && i < 3; ++i) out[8 + i] = ext[i];
    return out;
}

Bytes MakeEntry(const std::string& name11, uint8_t attributes, uint16_t firstCluster,
                uint32_t size, uint16_t date, uint16_t time) {
    Bytes e(32, 0);
    std::string n = name11;
    // Guarantees 11 bytes for the copy below, whatever length the caller passed.
    n.resize(11, ' ');
    std::memcpy(e.data(), n.data(), 11);
    e[11] = attributes;
    PutLe16(&e[22], time);
    PutLe16(&e[24], date);
    PutLe16(&e[26], firstCluster);
    PutLe32(&e[28], size);
    return e;
}

FatImage::FatImage(const Geometry& g) : g_(g), bytes_(size_t(g.TotalSectors()) * 512, 0) {
    uint8_t* b = bytes_.data();
    b[0] = 0x60;  // BRA.S, as TOS writes it
    b[1] = 0x1C;
    std::memcpy(b + 2, "KELVO ", 6);
    PutLe16(b + 11, 512);
    b[13] = g.sectorsPerCluster;
    PutLe16(b + 14, g.reservedSectors);
    b[16] = g.fatCount;
    PutLe16(b + 17, g.rootEntries);
    PutLe16(b + 19, uint16_t(g.TotalSectors()));
    b[21] = 0xF9;
    PutLe16(b + 22, g.fatSectors);
    PutLe16(b + 24, g.sectorsPerTrack);
    PutLe16(b + 26, g.sides);
    // Entries 0 and 1 belong to no data cluster, which is why numbering starts at 2. The low byte
    // of entry 0 repeats the media byte at offset 21.
    SetFat(0, 0xFF9);
    SetFat(1, 0xFFF);
}

uint32_t FatImage::ClusterCount() const {
    return (g_.TotalSectors() - DataStart()) / g_.sectorsPerCluster;
}

// Two 12-bit entries share three bytes. Cluster 2 takes byte 3 and the low half of byte 4; cluster
// 3 takes the high half of byte 4 and byte 5. Only the first FAT copy is read.
uint16_t FatImage::Fat(uint16_t cluster) const {
    const uint8_t* fat = bytes_.data() + size_t(g_.reservedSectors) * 512;
    const size_t at = cluster + cluster / 2;
    const uint16_t v = uint16_t(fat[at] | (fat[at + 1] << 8));
    return (cluster & 1) ? uint16_t(v >> 4) : uint16_t(v & 0xFFF);
}

void FatImage::SetFat(uint16_t cluster, uint16_t value) {
    for (int copy = 0; copy < g_.fatCount; ++copy) {
        uint8_t* fat = bytes_.data() + (size_t(g_.reservedSectors) + copy * g_.fatSectors) * 512;
        const size_t at = cluster + cluster / 2;
        if (cluster & 1) {
            // The shared byte keeps the half that belongs to the neighbouring entry. Writing 0xABC
            // for cluster 3 puts C in the high half of byte 4 and 0xAB in byte 5.
            fat[at] = uint8_t((fat[at] & 0x0F) | ((value & 0x0F) << 4));
            fat[at + 1] = uint8_t(value >> 4);
        } else {
            fat[at] = uint8_t(value);
            fat[at + 1] = uint8_t((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
        }
    }
}

// The cluster must be 2 or more; the root directory lies outside the cluster area and is reached
// through Entry().
uint8_t* FatImage::ClusterData(uint16_t cluster) {
    return bytes_.data() + (size_t(DataStart()) + size_t(cluster - 2) * g_.sectorsPerCluster) * 512;
}

uint16_t FatImage::AllocateChain(uint32_t clusters) {
    if (clusters == 0) return 0;
    // Valid numbers run from 2 to ClusterCount() + 1, so the sum may equal ClusterCount() + 2.
    // With 711 clusters on a 720K disk, a first chain of 711 gives 713 and just fits.
    if (nextFree_ + clusters > ClusterCount() + 2) throw std::runtime_error("image full");
    const uint16_t first = nextFree_;
    for (uint32_t i = 0; i < clusters; ++i) {
        const uint16_t c = uint16_t(first + i);
        SetFat(c, i + 1 == clusters ? 0xFFF : uint16_t(c + 1));
    }
    nextFree_ = uint16_t(nextFree_ + clusters);
    return first;
}

uint8_t* FatImage::Entry(uint16_t dir, int index) {
    if (dir == kRoot) {
        if (index < 0 || index >= g_.rootEntries) return nullptr;
        return bytes_.data() + size_t(RootStart()) * 512 + size_t(index) * 32;
    }
    const int perCluster = int(ClusterBytes() / 32);
    uint16_t c = dir;
    // Follows one FAT link per full cluster skipped. With 1024-byte clusters (32 entries), index
    // 40 is one link on, at slot 8. A link that ends the chain gives null, which FreeSlot takes as
    // the sign to grow the directory.
    for (int skip = index / perCluster; skip > 0; --skip) {
        c = Fat(c);
        if (c < 2 || c >= 0xFF7) return nullptr;
    }
    return ClusterData(c) + size_t(index % perCluster) * 32;
}

int FatImage::FreeSlot(uint16_t dir) {
    for (int i = dir == kRoot ? rootFreeHint_ : 0;; ++i) {
        uint8_t* e = Entry(dir, i);
        if (e == nullptr) {
            if (dir == kRoot) throw std::runtime_error("root directory full");
            // Grow the directory by one cluster at the end of its chain.
            uint16_t last = dir;
            while (Fat(last) < 0xFF7) last = Fat(last);
            // The new cluster must be linked before Entry() is asked again, because Entry() finds
            // it through the FAT. Index i is then its first slot, and clearing the cluster marks
            // all its slots as free.
            const uint16_t added = AllocateChain(1);
            SetFat(last, added);
            std::memset(ClusterData(added), 0, ClusterBytes());
            e = Entry(dir, i);
        }
        // Only a first byte of 0x00 counts as free, so a slot marked 0xE5 is not reused.
        if (e[0] == 0x00) {
            if (dir == kRoot) rootFreeHint_ = i;
            return i;
        }
    }
}

int FatImage::AddRawEntry(uint16_t dir, const uint8_t* entry32) {
    const int i = FreeSlot(dir);
    std::memcpy(Entry(dir, i), entry32, 32);
    return i;
}

uint16_t FatImage::AddFile(uint16_t dir, const std::string& name, const Bytes& content,
                           uint8_t attributes, uint16_t date, uint16_t time) {
    // Rounds up: 3000 bytes in 1024-byte clusters take 3. Empty content takes none, so the first
    // cluster is 0 and the copy loop does not run.
    const uint32_t clusters = uint32_t((content.size() + ClusterBytes() - 1) / ClusterBytes());
    const uint16_t first = AllocateChain(clusters);
    size_t done = 0;
    for (uint16_t c = first; done < content.size(); c = Fat(c)) {
        const size_t n = std::min<size_t>(ClusterBytes(), content.size() - done);
        std::memcpy(ClusterData(c), content.data() + done, n);
        done += n;
    }
    const Bytes e = MakeEntry(DirName(name), attributes, first, uint32_t(content.size()), date, time);
    AddRawEntry(dir, e.data());
    return first;
}

uint16_t FatImage::AddDirectory(uint16_t dir, const std::string& name, uint16_t date,
                                uint16_t time) {
    const uint16_t first = AllocateChain(1);
    std::memset(ClusterData(first), 0, ClusterBytes());
    const Bytes e = MakeEntry(DirName(name), 0x10, first, 0, date, time);
    AddRawEntry(dir, e.data());
    // The dot entries go straight into slots 0 and 1, since DirName() would split "." at its dot
    // and return blanks. The parent number in ".." is 0 when the parent is the root.
    const Bytes dot = MakeEntry(".          ", 0x10, first, 0, date, time);
    const Bytes dotdot = MakeEntry("..         ", 0x10, dir, 0, date, time);
    std::memcpy(ClusterData(first), dot.data(), 32);
    std::memcpy(ClusterData(first) + 32, dotdot.data(), 32);
    return first;
}

// Values are written unchecked, so tests can build bad headers. The last track is inclusive: 80
// tracks end at 79.
Bytes MsaHeader(uint16_t spt, uint16_t sidesMinusOne, uint16_t firstTrack, uint16_t lastTrack) {
    Bytes out{0x0E, 0x0F};
    PutBe16(out, spt);
    PutBe16(out, sidesMinusOne);
    PutBe16(out, firstTrack);
    PutBe16(out, lastTrack);
    return out;
}

void AppendTrackRecord(Bytes& msa, const Bytes& data) {
    // The length field has 16 bits, so data must stay below 65,536 bytes.
    PutBe16(msa, uint16_t(data.size()));
    msa.insert(msa.end(), data.begin(), data.end());
}

namespace {

Bytes CodeTrack(const uint8_t* p, size_t n) {
    Bytes out;
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && p[i + run] == p[i] && run < 0xFFFF) ++run;
        // A coded run costs four bytes, so shorter runs stay literal. 0xE5 introduces a run and is
        // therefore coded even when single: it becomes E5 E5 00 01. The run limit of 0xFFFF keeps
        // the count within its 16 bits.
        if (run >= 4 || p[i] == 0xE5) {
            out.push_back(0xE5);
            out.push_back(p[i]);
            PutBe16(out, uint16_t(run));
            i += run;
        } else {
            out.push_back(p[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace

Bytes MakeMsa(const Bytes& image, uint16_t spt, uint16_t sides, uint16_t tracks, MsaCoding coding) {
    Bytes out = MsaHeader(spt, uint16_t(sides - 1), 0, uint16_t(tracks - 1));
    const size_t trackSize = size_t(spt) * 512;
    for (size_t t = 0; t < size_t(tracks) * sides; ++t) {
        const uint8_t* p = image.data() + t * trackSize;
        Bytes coded = CodeTrack(p, trackSize);
        // A record as long as the track is read as plain data, so coded data of exactly that
        // length cannot be stored as such, even in Coded mode. Coded mode does store records
        // longer than the track.
        const bool plain = coding == MsaCoding::Plain ||
                           (coding == MsaCoding::Auto && coded.size() >= trackSize) ||
                           coded.size() == trackSize;
        if (plain) {
            PutBe16(out, uint16_t(trackSize));
            out.insert(out.end(), p, p + trackSize);
        } else {
            AppendTrackRecord(out, coded);
        }
    }
    return out;
}

Bytes Pattern(size_t size, uint32_t seed) {
    Bytes out(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23 because the low bits of this kind of generator repeat after short
        // periods.
        out[i] = uint8_t(x >> 16);
    }
    return out;
}

FatImage NestedTree(const Geometry& g) {
    FatImage img(g);
    const uint16_t autoDir = img.AddDirectory(FatImage::kRoot, "AUTO");
    img.AddFile(autoDir, "START.PRG", Pattern(3000, 1), 0x20);
    img.AddFile(FatImage::kRoot, "README.TXT", Pattern(600, 2), 0x21, 0x4E5C, 0x7BEF);
    img.AddFile(FatImage::kRoot, "EMPTY.DAT", {}, 0x20);
    const uint16_t games = img.AddDirectory(FatImage::kRoot, "GAMES");
    const uint16_t deep = img.AddDirectory(games, "LEVELS");
    // Sizes run from 100 to 9923 bytes, so files end at varied places in their clusters. With the
    // dot entries the folder holds 22 entries: one 1024-byte cluster is enough, but 512-byte
    // clusters (16 entries) make it grow.
    for (int i = 0; i < 20; ++i)
        img.AddFile(deep, "LEVEL" + std::to_string(i) + ".DAT", Pattern(100 + i * 517, 10 + i));
    img.AddDirectory(games, "SAVES");
    img.AddFile(games, "GAME.PRG", Pattern(20000, 3), 0x20);
    img.AddFile(FatImage::kRoot, "HIDDEN.SYS", Pattern(1024, 4), 0x06);
    return img;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kelvo-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports failure without throwing, which matters in a destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const Bytes& data) const {
    const std::string p = File(name);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + p);
    // Empty data skips the write but still leaves an empty file; an existing file of that name is
    // replaced.
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    return p;
}

Bytes ReadFileBytes(const std::string& path) {
    Bytes out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty one; FileExists() tells
    // a missing file apart.
    if (f == nullptr) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace kelvo_test
