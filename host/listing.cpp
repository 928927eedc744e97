/*
 * Walks a handle's entry list one node per call and turns each node into a host record. The cursor
 * advances only after the record is filled, and the reported node is remembered for a following
 * ProcessFile.
 */
#include "host/listing.h"

#include <cstring>

namespace {

// Cuts an overlong string to size - 1 characters; size must be at least 1, or the subtraction
// wraps.
void CopyBounded(char* dest, const char* src, size_t size) {
    size_t n = std::strlen(src);
    if (n >= size) n = size - 1;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

}  // namespace

void FillHeader(tHeaderData& hd, const ArchiveHandle& h, const EntryNode& node,
                HostDialect dialect) {
    CopyBounded(hd.ArcName, h.archivePath, sizeof hd.ArcName);
    // Double Commander takes names relative to the archive's root: without
    // the leading separator its panels stay empty.
    const char* name = node.path;
    if (dialect == HostDialect::Unix && name[0] == '\\') ++name;
    CopyBounded(hd.FileName, name, sizeof hd.FileName);
    const char separator = HostSeparator(dialect);
    // Rewrites the copy only, since extraction looks the entry up by the node's backslash path. On
    // Unix "\DIR\A.TXT" is reported as "DIR/A.TXT".
    for (char* p = hd.FileName; *p != '\0'; ++p)
        if (*p == '\\') *p = separator;
    hd.FileAttr = HostFileAttr(dialect, node.info.attributes);
    hd.FileTime = HostFileTime(dialect, node.info.date, node.info.time);
    // Files lie uncompressed on the volume, so both sizes are the same.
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

int ReadNextHeader(ArchiveHandle& h, tHeaderData& hd, HostDialect dialect) {
    EntryNode* node = h.cursor;
    // The tail node never holds an entry.
    if (node == nullptr || node->next == nullptr) return E_END_ARCHIVE;
    FillHeader(hd, h, *node, dialect);
    h.lastReported = node;
    h.cursor = node->next;
    return E_SUCCESS;
}
