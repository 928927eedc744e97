// The catalogue: every file and directory of a volume, in one list built at open.
#pragma once

#include <cstdint>

#include "fat12/directory.h"

constexpr uint32_t kMaxPath = 260;  // bytes of a stored path, NUL included

struct EntryNode {
    FileInfo info;
    char path[kMaxPath] = {};  // "\DIR\NAME.EXT"
    // First cluster of the entry listed: extraction checks that the path
    // leads back to this entry and not to an earlier one of the same name.
    uint16_t firstCluster = 0;
    EntryNode* next = nullptr;
    EntryNode* previous = nullptr;
};

// State of one scan of a volume's tree: where the next entry goes, and which
// directory data has been read already.
struct CatalogScan {
    EntryNode* tail = nullptr;  // the empty last node of the list
    DirectoryMarks marks;
};

// The first node of the list being served; the handle that owns it makes it current.
extern EntryNode* EntryListHead;

// Lists the directory named by path (a kMaxPath buffer, "" for the root) and
// everything below it, pre-order in directory order, appending behind
// scan.tail. On success path holds what it held on entry.
VolumeResult ScanDirectory(CatalogScan& scan, char* path);

// Builds the whole list behind head, which must be empty. A failure leaves
// the entries gathered before it in place.
VolumeResult ScanVolume(EntryNode& head);

// Frees every node after head and empties head's next link.
void FreeEntryList(EntryNode& head);

// True for a listed name that is not a sound 8.3 name: one holding a
// separator, or made of dots alone, which would steer the host's target
// path; or one whose lookup would not lead back to its own stored bytes (a
// control byte, or a space or dot inside the name field), so that
// extracting it would find another entry or none. rawName holds the
// entry's stored name bytes.
bool IsUnsoundName(const char* name, const uint8_t* rawName);
