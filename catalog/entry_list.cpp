#include "catalog/entry_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "image/bytes.h"

EntryNode* EntryListHead = nullptr;

namespace {

EntryNode* AppendNode(CatalogScan& scan) {
    void* memory = std::calloc(1, sizeof(EntryNode));
    if (memory == nullptr) return nullptr;
    auto* node = new (memory) EntryNode();
    node->previous = scan.tail;
    scan.tail->next = node;
    scan.tail = node;
    return node;
}

}  // namespace

bool IsUnsoundName(const char* name, const uint8_t* rawName) {
    // A lookup takes "/" as an ordinary character, so only it needs a test of
    // its own: a "\", a name of dots, a control byte, or a space or dot inside
    // the name field all make the lookup miss the entry's own bytes.
    return std::strchr(name, '/') != nullptr || !ListedNameResolvesTo(name, rawName);
}

namespace {

// Lists the directory open in cursor, whose path is `path`, and everything below it.
VolumeResult ScanOpenedDirectory(CatalogScan& scan, char* path, DirCursor& cursor) {
    VolumeResult r;
    const size_t len = std::strlen(path);
    for (;;) {
        EntryNode* tail = scan.tail;
        uint8_t rawEntry[kDirEntrySize] = {};
        r = ReadDir(cursor, &tail->info, rawEntry);
        if (r != VR_OK) return r;
        const char* name = tail->info.name;
        if (name[0] == '\0') return VR_OK;
        // Unsound names are left out, and so is everything below them.
        if (IsUnsoundName(name, rawEntry)) continue;
        tail->firstCluster = LoadLe16(rawEntry + DIR_FstClus);
        const size_t nameLength = std::strlen(name);
        if (len + nameLength + 1 >= kMaxPath) return VR_NO_FILESYSTEM;
        // path + "\" + name; the test above keeps it within the buffer.
        std::memcpy(tail->path, path, len);
        tail->path[len] = '\\';
        std::memcpy(tail->path + len + 1, name, nameLength + 1);
        const bool isDirectory = (tail->info.attributes & kAttrDirectory) != 0;
        if (AppendNode(scan) == nullptr) return VR_DISK_ERROR;
        if (isDirectory) {
            std::memcpy(path, tail->path, len + 1 + nameLength + 1);
            // Opening parent\name from the parent found here gives what
            // resolving the whole path from the root gives, without walking
            // every ancestor again at every level.
            DirCursor child;
            child.marks = &scan.marks;
            r = OpenSubdirectory(child, cursor.startCluster, name);
            if (r != VR_OK) return r;
            r = ScanOpenedDirectory(scan, path, child);
            if (r != VR_OK) return r;
            path[len] = '\0';
        }
    }
}

}  // namespace

VolumeResult ScanDirectory(CatalogScan& scan, char* path) {
    DirCursor cursor;
    cursor.marks = &scan.marks;
    const VolumeResult r = OpenDir(cursor, path);
    if (r != VR_OK) return r;
    return ScanOpenedDirectory(scan, path, cursor);
}

VolumeResult ScanVolume(EntryNode& head) {
    head.next = nullptr;
    head.previous = nullptr;
    CatalogScan scan;
    scan.tail = &head;
    char path[kMaxPath] = {};
    return ScanDirectory(scan, path);
}

void FreeEntryList(EntryNode& head) {
    EntryNode* node = head.next;
    while (node != nullptr) {
        EntryNode* next = node->next;
        std::free(node);
        node = next;
    }
    head.next = nullptr;
}
