// Samples that do not deserialize come again with every sample their
// writer sends, and the type plug-in logs each. A reader tells the first
// failure of each writer's, then at most one every few seconds, followed
// by a line counting those it kept quiet about.
#pragma once

#include <cstdint>

#include "core/log/Log.h"
#include "dds_c/dds_c_guid.h"

std::int64_t PRESPsClock_nowNanos();

// Whether a failure of the pair now is to be kept quiet.
bool PRESPsDecodeFailures_quiet(const MIGRtpsGuid &reader, const MIGRtpsGuid &writer, std::int64_t now);
// Whether any pair has failed lately: until one has, nothing is kept quiet.
bool PRESPsDecodeFailures_any();
// A failure: counted when kept quiet; otherwise it was told, and so is the
// count of those kept quiet since the last one told.
void PRESPsDecodeFailures_fail(const MIGRtpsGuid &reader, const MIGRtpsGuid &writer, bool keptQuiet,
                               std::int64_t now);

// decode() deserializes (logging what fails, as plug-ins do): its result,
// its failures told at the pace above.
template <typename Decode>
bool PRESPsDecodeFailures_run(const MIGRtpsGuid &reader, const MIGRtpsGuid &writer, Decode &&decode) {
    // The clock is read only where a failure may need the time: a process
    // whose samples all deserialize reads none per sample.
    std::int64_t now = 0;
    bool quiet = false;
    if (PRESPsDecodeFailures_any()) {
        now = PRESPsClock_nowNanos();
        quiet = PRESPsDecodeFailures_quiet(reader, writer, now);
    }
    bool ok = false;
    {
        OVXLogMuteScope mute(quiet);
        ok = decode();
    }
    if (!ok) {
        PRESPsDecodeFailures_fail(reader, writer, quiet, now != 0 ? now : PRESPsClock_nowNanos());
    }
    return ok;
}
