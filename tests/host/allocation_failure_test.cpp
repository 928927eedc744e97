// Every allocation the plug-in makes along an open, a full listing and the
// extraction of every file is made to fail in turn. Each run must end with a
// documented code, leak nothing, and leave no target of a failed extraction.
// The test binary is linked with --wrap=malloc,calloc,free, so the wrappers
// below stand between the plug-in's code and the allocator.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/host/host_fixture.h"

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void __real_free(void* p);

namespace {

bool Armed = false;
long Countdown = -1;  // allocations left before the one that fails; -1: none fails
long Live = 0;        // allocations made while armed and not yet freed

bool FailThisOne() {
    if (!Armed || Countdown < 0) return false;
    return Countdown-- == 0;
}

}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
    if (FailThisOne()) return nullptr;
    void* p = __real_malloc(size);
    if (Armed && p != nullptr) ++Live;
    return p;
}

extern "C" void* __wrap_calloc(size_t count, size_t size) {
    if (FailThisOne()) return nullptr;
    void* p = __real_calloc(count, size);
    if (Armed && p != nullptr) ++Live;
    return p;
}

extern "C" void __wrap_free(void* p) {
    if (Armed && p != nullptr) --Live;
    __real_free(p);
}

using namespace kelvo_test;

namespace {

struct Outcome {
    bool injected;  // the n-th allocation was reached and failed
};

Outcome RunWithFailure(const std::string& image, long n, const TempDir& out) {
    Live = 0;
    Countdown = n;
    Armed = true;
    std::string name = image;
    tOpenArchiveData d{};
    d.ArcName = name.data();
    HANDLE h = OpenArchive(&d);
    const int openResult = d.OpenResult;
    std::vector<std::pair<std::string, int>> extracted;
    if (h != nullptr) {
        tHeaderData hd{};
        int i = 0;
        while (ReadHeader(h, &hd) == 0) {
            if (IsDirectory(hd.FileAttr)) continue;
            const std::string target = out.File("f" + std::to_string(n) + "-" + std::to_string(i++));
            extracted.emplace_back(target, Extract(h, nullptr, target));
        }
        CloseArchive(h);
    }
    Armed = false;
    const bool injected = Countdown < 0;
    EXPECT_EQ(Live, 0) << "leak with allocation " << n << " failing";
    EXPECT_TRUE(openResult == 0 || openResult == 11 || openResult == 12 || openResult == 13)
        << openResult << " at " << n;
    EXPECT_EQ(h != nullptr, openResult == 0 || openResult == 12) << n;
    if (!injected) {
        EXPECT_EQ(openResult, 0);
    }
    for (const auto& [target, r] : extracted) {
        EXPECT_TRUE(r == 0 || r == 11) << r << " at " << n;
        if (r != 0) {
            EXPECT_FALSE(FileExists(target)) << "a target after a failed extraction";
        }
    }
    return {injected};
}

}  // namespace

TEST(AllocationFailure, EveryAllocationOfOpenListAndExtract) {
    TempDir dir;
    FatImage img = NestedTree(DoubleSided720K());
    const std::string images[] = {dir.Write("nested.st", img.bytes()),
                                  dir.Write("nested.msa", MakeMsa(img.bytes(), 9, 2, 80))};
    for (const std::string& image : images) {
        long n = 0;
        TempDir out;
        while (RunWithFailure(image, n, out).injected) ++n;
        std::printf("%s: %ld allocations failed in turn\n", image.c_str(), n);
        // Every allocation along the way has failed once: the handle, the
        // file and image buffers of the MSA decoder, every node, every
        // extraction buffer.
        EXPECT_GT(n, 50) << image;
    }
}
