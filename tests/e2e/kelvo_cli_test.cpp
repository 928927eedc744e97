// The kelvo command as scripts use it: exit codes, messages, path filters,
// overwriting, times, and refusing names that would leave the target folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/image_builder.h"
#include "tests/mtools_tree.h"

using namespace kelvo_test;

namespace {

// The folder is set at compile time, so the tests run that build and not a kelvo found through
// PATH.
const std::string kKelvo = std::string(KELVO_DIST_DIR) + "/kelvo";

struct Outcome {
    int code;
    std::string out;
};

// The exit status travels as text at the end of the output: "exit=2" gives code 2, and everything
// before it becomes out. The last match is used, so the same word in the command's own output does
// no harm. Arguments reach the shell unquoted, so callers quote their paths; stderr is merged in
// so that messages can be searched.
Outcome Kelvo(const std::string& args) {
    const std::string out = RunCommand("'" + kKelvo + "' " + args + " 2>&1; echo \"exit=$?\"");
    const size_t at = out.rfind("exit=");
    return {std::atoi(out.c_str() + at + 5), out.substr(0, at)};
}

// dir is declared first, so the folder exists before the images are written.
struct Disks {
    TempDir dir;
    std::string sound, nonfat, loops;
    Disks() {
        FatImage img = NestedTree(DoubleSided720K());
        // 9 sectors x 2 sides x 80 tracks x 512 bytes = 737280, the size of the flat image.
        sound = dir.Write("sound.msa", MakeMsa(img.bytes(), 9, 2, 80));
        // The same size as a real 720K disk, so it has to be refused for its contents and not its
        // length.
        nonfat = dir.Write("nonfat.st", Pattern(737280, 5));
        FatImage bad = NestedTree(DoubleSided720K());
        const Bytes e = MakeEntry(DirName("LOOP"), 0x10, 0, 0);
        bad.AddRawEntry(FatImage::kRoot, e.data());
        loops = dir.Write("loops.st", bad.bytes());
    }
};

}  // namespace

TEST(KelvoCommand, ExitCodesAndMessages) {
    Disks d;
    struct Case {
        std::string args;
        int code;
        const char* says;
    };
    // Code 2 covers command lines that cannot be carried out, 3 an image that is no FAT12 disk,
    // and 1 a partial listing or a probe where one of the files is not taken. The text is searched
    // for as a substring of stdout and stderr together.
    const Case cases[] = {
        {"list '" + d.sound + "'", 0, "25 files, 4 folders"},
        {"list --json '" + d.sound + "'", 0, "\"path\": \"/GAMES/LEVELS/LEVEL19.DAT\""},
        {"list '" + d.nonfat + "'", 3, "not a FAT12 disk image (13)"},
        {"list '" + d.loops + "'", 1, "damaged directory tree, listing is partial (12)"},
        {"probe '" + d.sound + "'", 0, "taken"},
        {"probe '" + d.sound + "' '" + d.nonfat + "'", 1, "not taken"},
        {"", 2, "usage"},
        {"list", 2, "no image given"},
        {"frobnicate x", 2, "unknown command"},
        {"list --bogus x", 2, "unknown option"},
        {"--plugin /nonexistent.wcx list '" + d.sound + "'", 2, "cannot load plug-in"},
        {"--version", 0, "kelvo "},
        {"--help", 0, "exit codes"},
    };
    for (const Case& c : cases) {
        const Outcome r = Kelvo(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
}

TEST(KelvoCommand, ExtractsWithFiltersTimesAndWithoutOverwriting) {
    Disks d;
    const std::string out = d.dir.File("out");
    // A filter may name a folder, which takes in what lies below it, or a single file.
    Outcome r = Kelvo("extract '" + d.sound + "' -C '" + out + "' GAMES/LEVELS README.TXT");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadFileBytes(out + "/README.TXT"), Pattern(600, 2));
    EXPECT_EQ(ReadFileBytes(out + "/GAMES/LEVELS/LEVEL3.DAT"), Pattern(100 + 3 * 517, 13));
    EXPECT_FALSE(FileExists(out + "/GAMES/GAME.PRG")) << "outside the filters";
    EXPECT_FALSE(FileExists(out + "/AUTO"));
    struct stat st {};
    ASSERT_EQ(stat((out + "/README.TXT").c_str(), &st), 0);
    // Unpacks the DOS date and time words. 0x4E5C holds 39, 2 and 28: years count from 1980 and
    // tm_year from 1900, giving 119, and the month drops to 1 because tm_mon starts at 0. 0x7BEF
    // holds 15, 31 and 15, the last in two-second units, so 15:31:30.
    std::tm t{};
    t.tm_year = 80 + (0x4E5C >> 9);
    t.tm_mon = ((0x4E5C >> 5) & 15) - 1;
    t.tm_mday = 0x4E5C & 31;
    t.tm_hour = 0x7BEF >> 11;
    t.tm_min = (0x7BEF >> 5) & 63;
    t.tm_sec = (0x7BEF & 31) * 2;
    // Lets mktime work out whether daylight saving applies, as the stored time is local.
    t.tm_isdst = -1;
    EXPECT_EQ(st.st_mtime, std::mktime(&t)) << "the entry's local time";

    // Existing files are kept unless --overwrite is given.
    std::FILE* f = std::fopen((out + "/README.TXT").c_str(), "wb");
    std::fputs("mine", f);
    std::fclose(f);
    r = Kelvo("extract '" + d.sound + "' -C '" + out + "' README.TXT");
    // Keeping an existing file counts as a failure in the exit code, so a script can notice it.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("not overwritten"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileBytes(out + "/README.TXT"), Bytes({'m', 'i', 'n', 'e'}));
    r = Kelvo("extract '" + d.sound + "' -C '" + out + "' --overwrite README.TXT");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadFileBytes(out + "/README.TXT"), Pattern(600, 2));

    // A filter that matches nothing is an error too, not an empty success.
    r = Kelvo("extract '" + d.sound + "' -C '" + out + "' NO/SUCH/FILE");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("no such file or folder"), std::string::npos) << r.out;
}

TEST(KelvoCommand, RefusesNamesThatLeaveTheTargetFolder) {
    TempDir dir;
    // The target lies below another folder of the temporary directory, so "../escaped.txt" would
    // land in deep, where the test can look for it.
    const std::string out = dir.File("deep/out");
    // The file can be empty because the plug-in reports its fixed names without reading it.
    const std::string image = dir.Write("any.st", {});
    const Outcome r = Kelvo("--plugin '" KELVO_HOSTILE_PLUGIN "' extract '" + image + "' -C '" + out + "'");
    EXPECT_EQ(r.code, 1) << r.out;
    for (const char* name : {"../escaped.txt", "ok/../../escaped2.txt", "./dot.txt", "/abs.txt", "C:/drive.txt"})
        EXPECT_NE(r.out.find("/" + std::string(name) + ": refusing"), std::string::npos) << name << "\n" << r.out;
    // This name comes last in the plug-in's list, so its file shows that the five refusals before
    // it did not stop the run.
    EXPECT_TRUE(FileExists(out + "/good/inside.txt"));
    EXPECT_FALSE(FileExists(dir.File("deep/escaped.txt")));
    EXPECT_FALSE(FileExists(dir.File("escaped2.txt")));
    // "./dot.txt" would stay inside the target, yet a "." component is refused as well.
    EXPECT_FALSE(FileExists(dir.File("deep/out/dot.txt")));
    EXPECT_FALSE(FileExists("/abs.txt"));
}
