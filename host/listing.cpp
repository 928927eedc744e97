#include "host/listing.h"

#include <cstring>

namespace {

void CopyBounded(char* dest, const char* src, size_t size) {
    size_t n = std::strlen(src);
    if (n >= size) n = size - 1;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

}  // namespace

void FillHeader(tHeaderData& hd, const ArchiveHandle& h, const EntryNode& node) {
    CopyBounded(hd.ArcName, h.archivePath, sizeof hd.ArcName);
    CopyBounded(hd.FileName, node.path, sizeof hd.FileName);
    hd.FileAttr = node.info.attributes;
    // The packed DOS form: date word in the upper half, time word in the lower.
    hd.FileTime = static_cast<int>((static_cast<uint32_t>(node.info.date) << 16) | node.info.time);
    hd.PackSize = static_cast<int>(node.info.size);
    hd.UnpSize = static_cast<int>(node.info.size);
    hd.FileCRC = 0;
    hd.UnpVer = 0;
    hd.Method = 0;
    hd.CmtBuf = nullptr;
    hd.CmtBufSize = 0;
    hd.CmtSize = 0;
    hd.CmtState = 0;
}

int ReadNextHeader(ArchiveHandle& h, tHeaderData& hd) {
    EntryNode* node = h.cursor;
    // The tail node never holds an entry.
    if (node == nullptr || node->next == nullptr) return E_END_ARCHIVE;
    FillHeader(hd, h, *node);
    h.lastReported = node;
    h.cursor = node->next;
    return E_SUCCESS;
}
