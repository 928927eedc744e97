// Listing: one tHeaderData per entry of the handle's list.
#pragma once

#include "host/archive_handle.h"
#include "host/host_dialect.h"

// Fills hd from the node, field by field as the host expects them.
void FillHeader(tHeaderData& hd, const ArchiveHandle& h, const EntryNode& node,
                HostDialect dialect = kBuildDialect);

// Reports the entry at the cursor and moves on; E_END_ARCHIVE once none is left.
int ReadNextHeader(ArchiveHandle& h, tHeaderData& hd, HostDialect dialect = kBuildDialect);
