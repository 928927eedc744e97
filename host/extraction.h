// Extraction: the entry last reported, read whole and written to the target.
#pragma once

#include "host/archive_handle.h"
#include "host/host_dialect.h"

int ProcessEntry(ArchiveHandle& h, int operation, const char* destPath, const char* destName,
                 HostDialect dialect = kBuildDialect);
