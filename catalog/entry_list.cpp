#include "catalog/entry_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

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

bool IsUnsoundName(const char* name) {
    bool onlyDots = true;
    for (const char* p = name; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\\' || c == '/' || c < 0x20) return true;
        if (c != '.') onlyDots = false;
    }
    return onlyDots;
}

VolumeResult ScanDirectory(CatalogScan& scan, char* path) {
    DirCursor cursor;
    cursor.marks = &scan.marks;
    VolumeResult r = OpenDir(cursor, path);
    if (r != VR_OK) return r;
    const size_t len = std::strlen(path);
    for (;;) {
        EntryNode* tail = scan.tail;
        r = ReadDir(cursor, &tail->info);
        if (r != VR_OK) return r;
        const char* name = tail->info.name;
        if (name[0] == '\0') return VR_OK;
        // Unsound names are left out, and so is everything below them.
        if (IsUnsoundName(name)) continue;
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
            r = ScanDirectory(scan, path);
            if (r != VR_OK) return r;
            path[len] = '\0';
        }
    }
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
