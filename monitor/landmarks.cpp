/*
 * Loads the landmark file of a named map and checks each player's reported drome position against
 * its records. loadLandmarks picks the map's row, opens its file, keeps the row's scale and offset
 * for turning grid positions into degrees, and counts whole records by reading to the end.
 * checkDromes reuses that open file and count, scanning records in order for each session due a
 * check. closeLandmarks ends the shared file handle.
 */
#include "monitor/landmarks.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "monitor/monitor.h"

namespace vkst {
namespace {

// A record matches only when latitude and longitude each differ by less than this and altitude by
// less than kAltTolerance.
constexpr double kLatLonTolerance = 0.025;  // degrees
constexpr double kAltTolerance = 40.0;

// Assembles the four bytes as little-endian whatever the host order, then copies the bits into a
// float.
float floatAt(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// Records are read in order from record 1, so one seek serves the whole search and the reads
// stay buffered (a join of many players at once checks every record for each of them).
bool seekFirstRecord(std::FILE* f) { return std::fseek(f, 36 + kLandmarkRecord, SEEK_SET) == 0; }

// A short read, such as a partial record at the end of the file, returns false and ends the
// search.
bool readRecord(std::FILE* f, uint8_t rec[kLandmarkRecord]) {
    return std::fread(rec, 1, kLandmarkRecord, f) == static_cast<size_t>(kLandmarkRecord);
}

}  // namespace

uint32_t loadLandmarks(Monitor& m, const std::string& mapName) {
    const MapRow* row = findMapRow(mapName.c_str());
    if (!row) throw Fatal{"Wrong map name!\n", -1, 5};
    LandmarkState& l = m.landmarks;
    // Closing first lets a reload replace the file without leaking the old handle; if the open
    // then fails, file stays null.
    closeLandmarks(m);
    l.file = openIn(m, row->file, "rb");
    if (!l.file) throw Fatal{std::string("\nERROR -- Can't find ") + row->file + "!\n\n", -1, 5};
    l.latScale = row->latScale;
    l.latOffset = row->latOffset;
    l.lonScale = row->lonScale;
    l.lonOffset = row->lonOffset;
    // Counted by reading, as the file may be a pipe or a device as well as a plain file.
    uint64_t size = 0;
    char piece[100];
    for (;;) {
        size_t n = std::fread(piece, 1, sizeof piece, l.file);
        size += n;
        // A short read means end of file or an error; either way counting stops.
        if (n < sizeof piece) {
            if (std::ferror(l.file)) sayErr(m, "Read error: %s\n", std::strerror(errno));
            break;
        }
    }
    // Clears the end-of-file and error flags that counting left, so the later seeks and reads
    // start clean.
    std::clearerr(l.file);
    // Integer division drops a trailing partial record; a file shorter than the head has no
    // records.
    uint64_t records = size < static_cast<uint64_t>(kLandmarkHead) ? 0 : (size - kLandmarkHead) / kLandmarkRecord;
    // Record offsets are seeked as long; a file too large for them is counted only that far.
    const uint64_t most = (static_cast<uint64_t>(LONG_MAX) - 36) / kLandmarkRecord - 1;
    l.count = static_cast<uint32_t>(std::min<uint64_t>({records, most, UINT32_MAX}));
    return l.count;
}

void checkDromes(Monitor& m) {
    LandmarkState& l = m.landmarks;
    char now[9];
    for (Session& s : m.sessions) {
        // Only sessions whose inGameTicks is exactly 4 are checked.
        if (!s.inUse || s.inGameTicks != 4) continue;
        const int slot = static_cast<int>(&s - m.sessions.data());
        double lat = s.latGrid * l.latScale + l.latOffset;
        double lon = s.lonGrid * l.lonScale + l.lonOffset;
        unsigned long alt = s.altitude;
        say(m, "%s drome location (LAT,LON,ALT) is %2.2f, %2.2f, %lu\n", s.name, lat, lon, alt);
        uint32_t match = 0;
        uint8_t rec[kLandmarkRecord];
        // With no file, no records or a failed seek, match stays 0 and the player is reported as a
        // bad drome location.
        bool readable = l.file && l.count > 0 && seekFirstRecord(l.file);
        for (uint32_t k = 1; readable && k <= l.count; ++k) {
            if (!readRecord(l.file, rec)) break;
            float rlat = floatAt(rec + kRecLat);
            // Records with a nonzero kind byte or a latitude of exactly zero never match.
            if (rec[kRecKind] != 0 || rlat == 0.0f) continue;
            if (std::fabs(rlat - lat) < kLatLonTolerance &&
                std::fabs(floatAt(rec + kRecLon) - lon) < kLatLonTolerance &&
                std::fabs(floatAt(rec + kRecAlt) - static_cast<double>(alt)) < kAltTolerance) {
                // The first matching record wins; its number counts from 1.
                match = k;
                break;
            }
        }
        freshTime(m, now);
        if (match) {
            say(m, "%s drome number is #%d\n", s.name, static_cast<int>(match));
            eventLine(m, now, s.ipText, s.port, " %s, DROME LOC, DROME LOC, #%d @ %2.2f-%2.2f-%lu, \n", s.name,
                      static_cast<int>(match), lat, lon, alt);
            jsonSessionEvent(m, monitorNow(m), slot, "DROME LOC", "#%d @ %2.2f-%2.2f-%lu", static_cast<int>(match), lat,
                             lon, alt);
            continue;
        }
        eventPrefix(m, now, s.ipText, s.port);
        say(m, "INCORRECT DROME LOCATION from %s\n", s.name);
        logf(m, " %s, BAD DROME LOC, BAD DROME LOC, %2.2f-%2.2f-%lu, \n", s.name, lat, lon, alt);
        jsonSessionEvent(m, monitorNow(m), slot, "BAD DROME LOC", "%2.2f-%2.2f-%lu", lat, lon, alt);
        // With NETonLocation at 0 a bad location is only reported, never blocked.
        if (m.settings.NETonLocation != 0)
            scheduleBlock(m, s.ipText, s.port, BlockMode::Immediate, 1, "BAD DROME LOC");
    }
}

void closeLandmarks(Monitor& m) {
    // Resetting to nullptr makes repeated calls harmless and marks the file as absent for
    // checkDromes.
    if (m.landmarks.file) std::fclose(m.landmarks.file);
    m.landmarks.file = nullptr;
}

}  // namespace vkst
