// One run of a whole application through the public interface, for the
// sweeps that make its allocations fail one by one: a participant over UDP
// and shared memory with a topic, groups, a writer and two readers (one on
// a content-filtered topic, one with a query condition), 100 keyed samples
// written and taken, a participant from an XML profile, one from an XML
// application, a type code with a dynamic-data sample read from and written
// to JSON; then everything deleted, the profiles unloaded and the factory
// finalized. A run allocates nothing of its own through operator new, so
// that only the library's allocations are counted.
#pragma once

#include <string>

#include "dds_c/dds_c.h"

namespace exhaustion {

struct RunResult {
    // The first step that answered an error, NULL when none did.
    const char *failedStep = nullptr;
    // Every step succeeded and every sample arrived intact.
    bool complete() const { return failedStep == nullptr && intact; }
    bool intact = false;
    // The step that found the work not done although every call answered
    // success (samples missing or changed, endpoints never matched).
    const char *silentStep = nullptr;
};

// Writes the XML document the runs load into dir and names it in the
// environment (an empty dir names none); call before the factory first
// loads profiles.
void prepareProfiles(const std::string &dir);

// One run; with profiles, the participants from the XML profile and
// application too (prepareProfiles named the document). The caller
// finalizes the factory again (outside any failure injection) when
// something was left because a deletion failed.
RunResult runScenario(bool withProfiles = true);

// The step the last run was in when it ended, or when an exception left it.
const char *stepUnderWay();

// Deletes whatever a run left (participants, profiles, the factory).
void cleanUpLeftovers();

}  // namespace exhaustion
