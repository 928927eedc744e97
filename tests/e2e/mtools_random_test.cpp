// End to end against an independent FAT implementation: mtools formats blank
// disks and copies random trees onto them; the kelvo command, driving the
// Linux plug-in, must list exactly what mdir lists (names, sizes, order within
// each folder, read-only bits) and extract exactly the bytes that went in,
// from the raw image and from the same disk stored as MSA.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "tests/image_builder.h"
#include "tests/mtools_tree.h"

using namespace kelvo_test;
namespace fs = std::filesystem;

namespace {

const std::string kKelvo = std::string(KELVO_DIST_DIR) + "/kelvo";

struct KelvoEntry {
    std::string path;
    bool directory;
    bool readOnly;
    long size;
};

// Reads one value out of a single line of JSON text. A quoted value runs to the next quote and
// loses its quotes; a bare one, such as a number, runs to the next comma or closing brace. A key
// that is not on the line gives "".
std::string Field(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\": ";
    size_t at = line.find(tag);
    if (at == std::string::npos) return "";
    at += tag.size();
    if (line[at] == '"') {
        const size_t end = line.find('"', at + 1);
        return line.substr(at + 1, end - at - 1);
    }
    const size_t end = line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

// The shell prints the exit status as a last line after the listing, so one captured text carries
// both. exitCode stays -1 when that line never appears. Entries are expected one to a line, and
// lines without a path are passed over.
std::vector<KelvoEntry> KelvoList(const std::string& image, int& exitCode) {
    std::vector<KelvoEntry> out;
    const std::string json = RunCommand("'" + kKelvo + "' list --json '" + image + "'; echo \"exit=$?\"");
    std::istringstream in(json);
    std::string line;
    exitCode = -1;
    while (std::getline(in, line)) {
        if (line.rfind("exit=", 0) == 0) exitCode = std::atoi(line.c_str() + 5);
        if (line.find("{\"path\"") == std::string::npos) continue;
        out.push_back({Field(line, "path"), Field(line, "type") == "directory",
                       Field(line, "attributes").find('r') != std::string::npos,
                       std::atol(Field(line, "size").c_str())});
    }
    return out;
}

// Groups the flat listing by folder, keeping the listed order inside each one, so that it can be
// compared with the tree read through mdir. Keys have no leading slash: "/A/B.TXT" has its last
// slash at 2 and goes into folder "A" as "B.TXT".
Tree AsTree(const std::vector<KelvoEntry>& entries) {
    Tree tree;
    tree[""];
    for (const KelvoEntry& e : entries) {
        const size_t slash = e.path.rfind('/');
        // For an entry in the root the slash is at 0, and slash - 1 would wrap to a huge length
        // and take the whole path as the folder; the explicit 0 gives "".
        const std::string folder = e.path.substr(1, slash == 0 ? 0 : slash - 1);
        tree[folder].push_back({e.path.substr(slash + 1), e.directory, e.size});
        // Makes a key for the folder even if nothing is in it, as the line above the loop does for
        // the root.
        if (e.directory) tree[e.path.substr(1)];
    }
    return tree;
}

// Draws names of 1 to 8 characters, two thirds of them with an extension of 1 to 3, and draws
// again until the name is new to the set.
std::string RandomName(std::mt19937& rng, std::set<std::string>& used) {
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    for (;;) {
        std::string name;
        const int base = 1 + int(rng() % 8);
        for (int i = 0; i < base; ++i) name += alphabet[rng() % (sizeof alphabet - 1)];
        if (rng() % 3 != 0) {
            name += '.';
            const int ext = 1 + int(rng() % 3);
            for (int i = 0; i < ext; ++i) name += alphabet[rng() % (sizeof alphabet - 1)];
        }
        if (used.insert(name).second) return name;
    }
}

// Fills folder with a random tree within the byte budget; returns the files made.
void RandomTree(std::mt19937& rng, const fs::path& folder, int depth, long& budget,
                std::vector<fs::path>& files) {
    // Names are unique per folder, so the same name can turn up in different folders.
    std::set<std::string> used;
    const int count = 2 + int(rng() % 12);
    // The budget is shared by reference with the nested calls, so a deep subtree can end the loops
    // of the folders above it.
    for (int i = 0; i < count && budget > 0; ++i) {
        const std::string name = RandomName(rng, used);
        if (depth < 3 && rng() % 5 == 0) {
            fs::create_directory(folder / name);
            RandomTree(rng, folder / name, depth + 1, budget, files);
            continue;
        }
        long size = (rng() % 5 == 0) ? long(rng() % 300000) : long(rng() % 6000);
        if (rng() % 10 == 0) size = 0;
        if (size > budget) size = budget;
        // The extra 2048 makes empty files cost something too. It can push the budget below zero:
        // with 1000 left and a file cut to 1000 bytes, -2048 remains and the loop ends.
        budget -= size + 2048;
        const Bytes content = Pattern(size_t(size), uint32_t(rng()));
        std::FILE* f = std::fopen((folder / name).string().c_str(), "wb");
        // A fatal assertion returns from this call alone, so the callers carry on; it also
        // requires the function to return void.
        ASSERT_NE(f, nullptr);
        if (size > 0) std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        files.push_back(folder / name);
    }
}

}  // namespace

TEST(MtoolsRandomTrees, KelvoListsAndExtractsWhatMtoolsWrote) {
    if (RunCommand("command -v mformat").empty()) GTEST_SKIP() << "mtools not installed";
    ASSERT_TRUE(FileExists(kKelvo)) << kKelvo;
    size_t images = 0, filesCompared = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        TempDir dir;
        const bool high = seed % 2 == 0;
        const std::string image = dir.File("disk.st");
        RunCommand("MTOOLS_NO_VFAT=1 mformat -C -f " + std::string(high ? "1440" : "720") + " -i '" +
                   image + "' :: 2>&1");
        const fs::path src = dir.File("src");
        fs::create_directories(src);
        // Both budgets stay well below the disk size (737280 and 1474560 bytes), which leaves room
        // for cluster rounding and folders.
        long budget = high ? 1000000 : 480000;
        std::vector<fs::path> files;
        RandomTree(rng, src, 0, budget, files);
        // Run from inside the source folder, so the top-level entries land in the root of the disk
        // and not under a "src" folder.
        RunCommand("cd '" + src.string() + "' && MTOOLS_NO_VFAT=1 mcopy -s -i '" + image + "' * ::/ 2>&1");
        std::set<std::string> readOnly;
        for (const fs::path& f : files) {
            if (rng() % 6 != 0) continue;
            // Keeps the leading slash, as in "/A/B.TXT", which is the form of the paths kelvo
            // lists.
            const std::string rel = f.string().substr(src.string().size());
            RunCommand("mattrib -i '" + image + "' +r '::" + rel + "' 2>&1");
            readOnly.insert(rel);
        }

        const Tree theirs = MdirTree(image);
        int code = -1;
        const std::vector<KelvoEntry> listed = KelvoList(image, code);
        EXPECT_EQ(code, 0) << "seed " << seed;
        EXPECT_EQ(AsTree(listed), theirs) << "seed " << seed;
        for (const KelvoEntry& e : listed) {
            if (!e.directory) { EXPECT_EQ(e.readOnly, readOnly.count(e.path) == 1) << e.path; }
        }

        // The same disk as MSA lists the same.
        const Bytes raw = ReadFileBytes(image);
        const uint16_t spt = high ? 18 : 9;
        const std::string msa = dir.Write("disk.msa", MakeMsa(raw, spt, 2, 80));
        const std::vector<KelvoEntry> fromMsa = KelvoList(msa, code);
        EXPECT_EQ(AsTree(fromMsa), AsTree(listed)) << "seed " << seed;

        for (const std::string& from : {image, msa}) {
            // Gives "out-st" and "out-msa", so files extracted from one image cannot satisfy the
            // check of the other.
            const std::string out = dir.File("out-" + fs::path(from).extension().string().substr(1));
            RunCommand("'" + kKelvo + "' extract '" + from + "' -C '" + out + "' >/dev/null");
            for (const fs::path& f : files) {
                const std::string rel = f.string().substr(src.string().size());
                EXPECT_EQ(ReadFileBytes(out + rel), ReadFileBytes(f.string())) << "seed " << seed << " " << rel;
                ++filesCompared;
            }
        }
        ++images;
    }
    std::printf("compared %zu images, %zu extracted files\n", images, filesCompared);
    // Guards against a run that passes because it compared next to nothing. A file counts twice,
    // once for each image format.
    EXPECT_GT(filesCompared, 300u);
}
