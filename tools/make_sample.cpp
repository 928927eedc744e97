// Writes the sample disk that `make` lists at the end of the build: a
// double-sided 720 KB disk with an AUTO folder, a nested folder, an empty
// file and a few files, stored as a Magic Shadow Archiver image.
#include <cstdio>
#include <string>

#include "tests/image_builder.h"

using namespace kelvo_test;

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUT.msa\n");
        return 2;
    }
    const Geometry g = DoubleSided720K();
    FatImage img(g);
    const uint16_t autoDir = img.AddDirectory(FatImage::kRoot, "AUTO", 0x1A8F, 0x5C20);
    img.AddFile(autoDir, "DESKTOP.PRG", Pattern(14230, 1), 0x20, 0x1A8F, 0x5C20);
    img.AddFile(FatImage::kRoot, "README.TXT", Text("Hello from an Atari ST disk.\r\n"), 0x21, 0x1A93, 0x7A00);
    img.AddFile(FatImage::kRoot, "DESKTOP.INF", Pattern(512, 2), 0x20, 0x1A8F, 0x5C21);
    const uint16_t games = img.AddDirectory(FatImage::kRoot, "GAMES", 0x1A90, 0x4000);
    img.AddFile(games, "TETRIS.PRG", Pattern(38112, 3), 0x20, 0x1A90, 0x4010);
    const uint16_t saves = img.AddDirectory(games, "SAVES", 0x1A90, 0x4100);
    img.AddFile(saves, "SLOT1.SAV", Pattern(2048, 4), 0x20, 0x1A91, 0x9000);
    img.AddFile(saves, "EMPTY.SAV", {}, 0x20, 0x1A91, 0x9001);
    const Bytes msa = MakeMsa(img.bytes(), g.sectorsPerTrack, g.sides, g.tracks);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) return 1;
    const bool ok = std::fwrite(msa.data(), 1, msa.size(), f) == msa.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
