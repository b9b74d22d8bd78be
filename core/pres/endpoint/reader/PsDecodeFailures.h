// Samples that do not deserialize come again with every sample their
// writer sends, and the type plug-in logs each. A reader tells the first
// failure of each writer's, then at most one every few seconds, followed
// by a line counting those it kept quiet about.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/log/Log.h"
#include "core/osapi/MonotonicClock.h"
#include "dds_c/dds_c_guid.h"

// Whether a failure of the pair now is to be kept quiet.
bool PRESPsDecodeFailures_quiet(const MIGRtpsGuid &reader, const MIGRtpsGuid &writer, std::int64_t now);
// How many pairs failed lately (their entries), read by every decode:
// until one has failed, nothing is kept quiet.
extern std::atomic<std::size_t> PRESPsDecodeFailures_entries;
inline bool PRESPsDecodeFailures_any() { return PRESPsDecodeFailures_entries.load(std::memory_order_acquire) != 0; }
// A failure: counted when kept quiet; otherwise it was told, and so is the
// count of those kept quiet since the last one told.
void PRESPsDecodeFailures_fail(const MIGRtpsGuid &reader, const MIGRtpsGuid &writer, bool keptQuiet, std::int64_t now);

// decode() deserializes (logging what fails, as plug-ins do): its result,
// its failures told at the pace above.
template <typename Decode>
bool PRESPsDecodeFailures_run(const MIGRtpsGuid &reader, const MIGRtpsGuid &writer, Decode &&decode) {
    // While no pair has failed lately nothing is kept quiet: the decode runs
    // bare, and the clock is read only for a failure.
    if (!PRESPsDecodeFailures_any()) {
        if (decode()) {
            return true;
        }
        PRESPsDecodeFailures_fail(reader, writer, false, OVXOsapi_monotonicNs());
        return false;
    }
    const std::int64_t now = OVXOsapi_monotonicNs();
    const bool quiet = PRESPsDecodeFailures_quiet(reader, writer, now);
    bool ok = false;
    {
        OVXLogMuteScope mute(quiet);
        ok = decode();
    }
    if (!ok) {
        PRESPsDecodeFailures_fail(reader, writer, quiet, now);
    }
    return ok;
}
