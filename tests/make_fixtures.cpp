// Writes the fixture images that the cross-build tests feed to every build.
#include <cstdio>
#include <string>

#include "tests/image_builder.h"

using namespace kelvo_test;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_fixtures OUTDIR [--tiny]\n");
        return 2;
    }
    const std::string out = argv[1];
    auto write = [&](const std::string& name, const Bytes& data) {
        std::FILE* f = std::fopen((out + "/" + name).c_str(), "wb");
        if (f == nullptr) return false;
        // An empty image still leaves a zero-length file behind, because opening it for writing
        // creates it; zero.st depends on this.
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
        return std::fclose(f) == 0;
    };
    struct Disk {
        const char* name;
        Geometry g;
    };
    const Disk disks[] = {{"dd720", DoubleSided720K()}, {"hd1440", HighDensity1440K()},
                          {"ed2880", ExtraDensity2880K()}, {"ss360", SingleSided360K()}};
    // Results are gathered with &=, which still calls write after an earlier failure, so one bad
    // file does not keep the rest from being tried.
    bool ok = true;
    for (const Disk& d : disks) {
        FatImage img = NestedTree(d.g);
        // Even-numbered files are empty and odd ones hold i * 3 bytes, so F119.DAT has 357. At 32
        // bytes per FAT entry the 120 files need 3840 bytes of directory, well past one 512-byte
        // sector.
        const uint16_t many = img.AddDirectory(FatImage::kRoot, "MANY");
        for (int i = 0; i < 120; ++i)
            img.AddFile(many, "F" + std::to_string(i) + ".DAT", Pattern(i % 2 ? i * 3 : 0, i));
        ok &= write(std::string(d.name) + ".st", img.bytes());
        ok &= write(std::string(d.name) + ".msa",
                    MakeMsa(img.bytes(), d.g.sectorsPerTrack, d.g.sides, d.g.tracks));
    }
    FatImage sound = NestedTree(DoubleSided720K());
    Bytes badHeader = MakeMsa(sound.bytes(), 9, 2, 80);
    // An MSA file starts with 0x0E 0x0F. Only the first byte changes, so the rest of the file
    // stays well formed.
    badHeader[0] = 0x0F;
    ok &= write("badheader.msa", badHeader);
    // 80 tracks * 2 sides * 9 sectors * 512 bytes is 737280: the exact size of a 720 KB disk,
    // filled with pattern bytes instead of a FAT volume.
    ok &= write("nonfat.st", Pattern(737280, 99));
    ok &= write("zero.st", {});
    ok &= write("x.img", sound.bytes());
    // Two folders leading back to the root: the tree guard stops the scan.
    FatImage loops = NestedTree(DoubleSided720K());
    for (const char* n : {"LOOPA", "LOOPB"}) {
        // Attribute 0x10 marks a folder, and start cluster 0 is how FAT refers to the root.
        const Bytes e = MakeEntry(DirName(n), 0x10, 0, 0);
        loops.AddRawEntry(FatImage::kRoot, e.data());
    }
    ok &= write("loops.st", loops.bytes());
    if (argc == 3 && std::string(argv[2]) == "--tiny") {
        // Small volumes with the same kinds of content, so that a fuzzer's
        // mutations reach the interesting bytes quickly.
        const Geometry tiny{8, 1, 8, 1, 1, 2, 1, 16};
        FatImage img(tiny);
        const uint16_t d = img.AddDirectory(FatImage::kRoot, "AUTO");
        img.AddFile(d, "A.PRG", Pattern(700, 1));
        const uint16_t sub = img.AddDirectory(d, "SUB");
        img.AddFile(sub, "B.TXT", Pattern(30, 2));
        img.AddFile(FatImage::kRoot, "EMPTY", {});
        img.AddFile(FatImage::kRoot, "C.DAT", Pattern(1500, 3), 0x21);
        ok &= write("tiny.st", img.bytes());
        // The same 8 * 1 * 8 = 64 sectors are stored in both codings, so each form has a small
        // example.
        ok &= write("tiny-plain.msa", MakeMsa(img.bytes(), 8, 1, 8, MsaCoding::Plain));
        ok &= write("tiny-coded.msa", MakeMsa(img.bytes(), 8, 1, 8, MsaCoding::Coded));
    }
    return ok ? 0 : 1;
}
