// What the operating-system layer has to say about its own faults.
//
// The layer sits below the logger (the logger uses its heap, threads and
// text buffers), so it cannot print anything itself: it describes each fault
// in a report and hands it to the one function registered here. The logger
// registers its printer when the library loads; with nothing registered a
// report is dropped, which is also what a masked-out message would do.
#pragma once

enum class OVXOsapiReportKind {
    HEAP_BAD_ALIGNMENT,  // an alignment the heap cannot give
    HEAP_NOT_LIVE,       // a block freed already, or never the heap's
    OUT_OF_RESOURCES,    // std::bad_alloc stopped at the C interface
    EXCEPTION            // any other exception stopped at the C interface
};

struct OVXOsapiReport {
    OVXOsapiReportKind kind;
    const char *file;  // where the fault was seen, so the printed line names it
    int line;
    const char *method;
    long long number;   // HEAP_BAD_ALIGNMENT: the alignment asked for
    const void *block;  // HEAP_NOT_LIVE: the block
    const char *text;   // HEAP_NOT_LIVE: why it is not live; EXCEPTION: what the exception said
};

using OVXOsapiReportFunction = void (*)(const OVXOsapiReport &report);

// Registering again (the same or another printer) replaces the previous one;
// registering is safe from any thread at any time.
void OVXOsapi_setReportFunction(OVXOsapiReportFunction function) noexcept;

// Hands report to the registered printer; nothing registered: nothing said.
void OVXOsapi_report(const OVXOsapiReport &report) noexcept;
