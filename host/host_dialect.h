// What differs between the hosts that load this plug-in. The Windows file
// manager takes FAT values as they stand; Double Commander on Linux wants
// "/" separators, Unix times and Unix modes, and leaves setting the
// extracted file's time to the plug-in. Everything below the exports stays
// the same for both.
#pragma once

#include <cstdint>

enum class HostDialect { Windows, Unix };

#if defined(_WIN32)
constexpr HostDialect kBuildDialect = HostDialect::Windows;
#else
constexpr HostDialect kBuildDialect = HostDialect::Unix;
#endif

// FileName: the catalogue path with this separator between levels; the Unix
// dialect leaves out the leading one.
// The separator between levels of FileName and between destPath and destName.
char HostSeparator(HostDialect dialect);

// FileTime: date x 65536 + time, or the same local time as Unix seconds.
int HostFileTime(HostDialect dialect, uint16_t date, uint16_t time);

// FileAttr: the FAT attribute byte, or a Unix mode (folders 0755, files 0644,
// without write bits when read-only).
int HostFileAttr(HostDialect dialect, uint8_t attributes);

// Converts a FAT date and time word to Unix seconds, reading them as local time.
int64_t FatTimeToUnix(uint16_t date, uint16_t time);

// Forgets the converted hours, so that a change of time zone is seen.
void ResetLocalTimeCache();

// Gives an extracted file the entry's time where the host does not do it.
void SetTargetTime(HostDialect dialect, const char* target, uint16_t date, uint16_t time);
