#include "host/host_dialect.h"

#include <ctime>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/time.h>
#endif

namespace {

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrDirectory = 0x10;

constexpr int kModeDirectory = 0040000;
constexpr int kModeRegular = 0100000;
constexpr int kWriteBits = 0222;

}  // namespace

char HostSeparator(HostDialect dialect) { return dialect == HostDialect::Windows ? '\\' : '/'; }

namespace {

// mktime consults the time zone files at every call, which costs more than
// the rest of a listing. Local time within one hour of one day differs from
// its start by the minutes and seconds alone, so each hour's start is
// converted once and kept; the cache is emptied at every open.
struct HourStart {
    uint32_t key = 0;  // date << 5 | hour, plus 1; 0 marks an empty slot
    int64_t seconds = 0;
};
HourStart HourStarts[256];

int64_t LocalHourStart(uint16_t date, uint16_t hour) {
    const uint32_t key = ((static_cast<uint32_t>(date) << 5) | hour) + 1;
    HourStart& slot = HourStarts[key % 256];
    if (slot.key == key) return slot.seconds;
    std::tm t{};
    t.tm_year = 80 + (date >> 9);
    t.tm_mon = ((date >> 5) & 0x0F) - 1;
    t.tm_mday = date & 0x1F;
    t.tm_hour = hour;
    t.tm_isdst = -1;  // FAT times are local times, whatever the season
    const int64_t seconds = static_cast<int64_t>(std::mktime(&t));
    slot.key = key;
    slot.seconds = seconds;
    return seconds;
}

}  // namespace

void ResetLocalTimeCache() {
    for (HourStart& slot : HourStarts) slot = HourStart{};
}

int64_t FatTimeToUnix(uint16_t date, uint16_t time) {
    const int64_t start = LocalHourStart(date, static_cast<uint16_t>(time >> 11));
    if (start == -1) return -1;
    return start + ((time >> 5) & 0x3F) * 60 + (time & 0x1F) * 2;
}

int HostFileTime(HostDialect dialect, uint16_t date, uint16_t time) {
    if (dialect == HostDialect::Windows)
        return static_cast<int>((static_cast<uint32_t>(date) << 16) | time);
    return static_cast<int>(FatTimeToUnix(date, time));
}

int HostFileAttr(HostDialect dialect, uint8_t attributes) {
    if (dialect == HostDialect::Windows) return attributes;
    int mode = (attributes & kAttrDirectory) ? (kModeDirectory | 0755) : (kModeRegular | 0644);
    if (attributes & kAttrReadOnly) mode &= ~kWriteBits;
    return mode;
}

void SetTargetTime(HostDialect dialect, const char* target, uint16_t date, uint16_t time) {
#if defined(_WIN32)
    (void)dialect;
    (void)target;
    (void)date;
    (void)time;
#else
    if (dialect != HostDialect::Unix) return;
    const int64_t seconds = FatTimeToUnix(date, time);
    if (seconds == -1) return;
    struct timeval times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_usec = 0;
    times[1] = times[0];
    utimes(target, times);
#endif
}
