// The settings record the monitoring library is created with, and its
// derivation from the factory's monitoring policy.
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_monitoring.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_qos_provider.h"
#include "dds_c/dds_c_string.h"
#include "src/monitoring/MonitoringTemplates.h"

namespace {

// The submodule that this file's log calls report under.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// Shared by the four part defaults below. Its cpu_list starts as an empty sequence, so assigning a
// default to a part hands over no buffer that two records would both try to release.
constexpr DDS_ThreadSettings_t kDefaultThread = {0, -9999999, -1, DDS_SEQUENCE_INITIALIZER, 0, 0};

// Filled by position, so the order of the values has to follow the field order in the struct. The
// first group is the forwarding level and matches kVerbosityDefault; the null pointer is the
// writer QoS. The same constant serves initialize, finalize and OVX_MonitoringProperty_t_DEFAULT.
constexpr OVX_MonitoringLoggingProperty_t kLoggingDefault = {
    {31, 31, 31, 31}, kDefaultThread, nullptr, {1, 0}, 5, 10240, 10, 1024, 128};
constexpr OVX_MonitoringPeriodicProperty_t kPeriodicDefault = {{5, 0}, kDefaultThread, nullptr};
constexpr OVX_MonitoringEventProperty_t kEventDefault = {{1, 0}, kDefaultThread, nullptr, 5, 10240, 10, 3, 0};
constexpr OVX_MonitoringCommandDispatcherProperty_t kCommandDefault = {{10, 0}, {2, 0}, {15, 0}, kDefaultThread};
constexpr OVX_MonitoringLoggingVerbositySetting_t kVerbosityDefault = {31, 31, 31, 31};

// The monitoring property operations report a missing argument with the
// core's failure template (its own message id), not the DDS template of
// DDS_Argument_isMissingI.
bool missing(const void *p, const char *method, const char *name) {
    // True means the argument is null and has already been logged, so callers return at once
    // without a message of their own. Two checks joined with || log only the first missing
    // argument.
    if (p == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, name);
        return true;
    }
    return false;
}

bool durationEquals(const DDS_Duration_t &a, const DDS_Duration_t &b) {
    return a.sec == b.sec && a.nanosec == b.nanosec;
}

bool threadEquals(const DDS_ThreadSettings_t &a, const DDS_ThreadSettings_t &b) {
    // The CPU list is compared by content through its sequence operation; comparing the structs
    // byte by byte would tell apart equal lists kept in different buffers.
    return a.mask == b.mask && a.priority == b.priority && a.stack_size == b.stack_size &&
           a.cpu_rotation == b.cpu_rotation && DDS_LongSeq_equals(&a.cpu_list, &b.cpu_list);
}

bool writerQosEquals(const DDS_DataWriterQos *a, const DDS_DataWriterQos *b) {
    // With a null on either side the pointers themselves are compared: two nulls are equal, a null
    // and an object are not. The QoS comparison runs only with two objects.
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return DDS_DataWriterQos_equals(a, b) != DDS_BOOLEAN_FALSE;
}

// The five QoS objects a record may own: how to make, copy, compare and
// release each kind.
template <typename Qos, DDS_ReturnCode_t (*Init)(Qos *), DDS_ReturnCode_t (*Copy)(Qos *, const Qos *),
          DDS_ReturnCode_t (*Fini)(Qos *)>
struct OwnedQos {
    // Finalizes the object, frees its memory and clears the slot. The memory goes and the slot is
    // cleared even when Fini fails; the result only tells the caller to log it. An empty slot
    // counts as success, so a second release of the same slot does nothing.
    static bool release(Qos **slot) {
        if (*slot == nullptr) {
            return true;
        }
        const bool ok = Fini(*slot) == DDS_RETCODE_OK;
        OVXOsapiHeap_freeStructure(*slot);
        *slot = nullptr;
        return ok;
    }
    // A new object filled by fetch (library, profile); NULL when it cannot
    // be made or the profile does not resolve.
    template <typename Fetch>
    static Qos *fromProfile(const char *library, const char *profile, const char *structName, Fetch fetch) {
        // The object is initialized before fetch writes into it. When Init fails the memory is
        // freed without Fini, because there is no initialized object to finalize.
        Qos *qos = OVXOsapiHeap_allocateStructure<Qos>(structName);
        if (qos == nullptr || Init(qos) != DDS_RETCODE_OK) {
            OVXOsapiHeap_freeStructure(qos);
            return nullptr;
        }
        // A failed fetch goes through release, which also sets the local pointer to null, so the
        // return below hands back null and the caller has nothing to free.
        if (fetch(qos, library, profile) != DDS_RETCODE_OK) {
            release(&qos);
        }
        return qos;
    }
    // Shallow makes both slots name one object, so just one of the two records may release it
    // later. Deep gives the target its own object: a null source releases what the target had, an
    // existing target object is reused, and a missing one is first made.
    static bool copy(Qos **to, Qos *from, bool shallow, const char *structName) {
        if (shallow) {
            *to = from;
            return true;
        }
        if (from == nullptr) {
            return release(to);
        }
        if (*to == nullptr) {
            *to = OVXOsapiHeap_allocateStructure<Qos>(structName);
            // Copy needs an initialized target, so a new object goes through Init first. If that
            // fails the slot returns to null and no half-made object is left for a later release.
            if (*to == nullptr || Init(*to) != DDS_RETCODE_OK) {
                OVXOsapiHeap_freeStructure(*to);
                *to = nullptr;
                return false;
            }
        }
        // If this copy fails, the object stays in the slot and is still the target's to release.
        return Copy(*to, from) == DDS_RETCODE_OK;
    }
};

using WriterQos =
    OwnedQos<DDS_DataWriterQos, DDS_DataWriterQos_initialize, DDS_DataWriterQos_copy, DDS_DataWriterQos_finalize>;
using ParticipantQos = OwnedQos<DDS_DomainParticipantQos, DDS_DomainParticipantQos_initialize,
                                DDS_DomainParticipantQos_copy, DDS_DomainParticipantQos_finalize>;
using PublisherQos =
    OwnedQos<DDS_PublisherQos, DDS_PublisherQos_initialize, DDS_PublisherQos_copy, DDS_PublisherQos_finalize>;

// Turns the copy operation's pointer result into a bool, true on success.
bool copyThread(DDS_ThreadSettings_t *to, const DDS_ThreadSettings_t *from) {
    return DDS_ThreadSettings_t_copy(to, from) != nullptr;
}

void finalizeThread(DDS_ThreadSettings_t *t) { DDS_ThreadSettings_t_finalize(t); }

// Each part: copy, compare and release its thread and writer QoS; the
// scalar fields go by value.
template <typename Part>
bool copyPart(Part *to, const Part *from, bool shallow) {
    // The target's thread settings are set aside because the struct assignment below would
    // overwrite its cpu_list with the source's. Both records would then own one buffer and
    // finalize it twice. For the same reason the target has to be initialized before it is copied
    // into.
    DDS_ThreadSettings_t thread = to->thread_setting;
    // Chosen at compile time by whether the part has a writer_qos field. The writer is copied into
    // a local first and put back after the assignment, which would otherwise leave the source's
    // pointer in a deep copy.
    if constexpr (requires { to->writer_qos; }) {
        DDS_DataWriterQos *writer = to->writer_qos;
        if (!WriterQos::copy(&writer, from->writer_qos, shallow, "struct DDS_DataWriterQos")) {
            DDSLog_exception(kSubmodule, "OVX_MonitoringProperty_t_copy", OVX_LOG_FAILED_TO_COPY_TEMPLATE,
                             "writer_qos");
            return false;
        }
        *to = *from;
        to->writer_qos = writer;
    } else {
        *to = *from;
    }
    to->thread_setting = thread;
    // The thread settings are copied with their own operation whatever shallow says; the flag
    // governs only the writer QoS. finalizePart follows the same rule and finalizes the thread in
    // both modes.
    return copyThread(&to->thread_setting, &from->thread_setting);
}

// Compares the thread and writer QoS first, then the fields of the one part type that matches. A
// field added to a part must be added to its branch too, or two records that differ only there
// compare as equal.
template <typename Part>
bool partEquals(const Part &a, const Part &b) {
    if (!threadEquals(a.thread_setting, b.thread_setting)) {
        return false;
    }
    if constexpr (requires { a.writer_qos; }) {
        if (!writerQosEquals(a.writer_qos, b.writer_qos)) {
            return false;
        }
    }
    // Each branch is picked by a field that marks the part: forwarding_level for logging,
    // polling_period for periodic, aux_value_a for event. publication_period could not serve,
    // since logging and event both have it. Anything else falls to the last branch, which needs
    // the three durations of the command dispatcher.
    if constexpr (requires { a.forwarding_level; }) {
        if (std::memcmp(&a.forwarding_level, &b.forwarding_level, sizeof a.forwarding_level) != 0 ||
            !durationEquals(a.publication_period, b.publication_period) || a.concurrency_level != b.concurrency_level ||
            a.initial_memory_size != b.initial_memory_size || a.gc_threshold != b.gc_threshold ||
            a.max_logs_per_update != b.max_logs_per_update || a.max_historical_logs != b.max_historical_logs) {
            return false;
        }
    } else if constexpr (requires { a.polling_period; }) {
        if (!durationEquals(a.polling_period, b.polling_period)) {
            return false;
        }
    } else if constexpr (requires { a.aux_value_a; }) {
        if (!durationEquals(a.publication_period, b.publication_period) || a.concurrency_level != b.concurrency_level ||
            a.initial_memory_size != b.initial_memory_size || a.gc_threshold != b.gc_threshold ||
            a.aux_value_a != b.aux_value_a || a.aux_value_b != b.aux_value_b) {
            return false;
        }
    } else {
        if (!durationEquals(a.duration_a, b.duration_a) || !durationEquals(a.duration_b, b.duration_b) ||
            !durationEquals(a.duration_c, b.duration_c)) {
            return false;
        }
    }
    return true;
}

template <typename Part>
void finalizePart(Part *part, const Part &defaults, bool shallow) {
    // Released in both modes, because copyPart gives each record its own thread settings even in a
    // shallow copy.
    finalizeThread(&part->thread_setting);
    if constexpr (requires { part->writer_qos; }) {
        // A shallow record only borrows its writer QoS, so the object is left alone and the reset
        // to defaults below just forgets the pointer. In deep mode a failed release is logged and
        // the reset still follows.
        if (!shallow && !WriterQos::release(&part->writer_qos)) {
            DDSLog_exception(kSubmodule, "OVX_MonitoringProperty_t_finalize", OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE,
                             "writer_qos");
        }
    }
    *part = defaults;
}

// The part's fields in the part of the record, for the record's own walk.
bool metricsEqual(const DDS_MonitoringMetricSelectionSeq &a, const DDS_MonitoringMetricSelectionSeq &b) {
    return DDS_MonitoringMetricSelectionSeq_equals(&a, &b) != DDS_BOOLEAN_FALSE;
}

// "Library::Profile" split at the first "::".
bool splitQualifiedProfileName(const char **library, const char **profile, char *buffer, const char *qualified) {
    // buffer must have room for 128 bytes. A name of 127 characters is the longest accepted, which
    // leaves one byte for the terminator copied along with it; 128 characters are logged and
    // refused.
    const std::size_t length = std::strlen(qualified);
    if (length > 127) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, "OVX_MonitoringProperty_splitQualifiedProfileName",
                                  OVX_LOG_FAILED_TO_COPY_TEMPLATE,
                                  "'%s' with length %zu larger than maximum allowed %zu", qualified, length,
                                  static_cast<std::size_t>(127));
        return false;
    }
    std::memcpy(buffer, qualified, length + 1);
    // For "Lib::Prof" the separator is at index 3: a terminator written there ends "Lib", and the
    // profile starts at index 5. Both results point into buffer and last only as long as it does.
    // A second "::" stays in the profile, so "A::B::C" gives "A" and "B::C". With no separator the
    // outputs are left unset, and the caller logs the failure.
    char *separator = std::strstr(buffer, "::");
    if (separator == nullptr) {
        return false;
    }
    *separator = '\0';
    *library = buffer;
    *profile = separator + 2;
    return true;
}

}  // namespace

// Generates the four C operations of one part type, with method names for the log built from the
// type name. Copy and finalize both pass shallow as true: a part copied this way borrows its
// writer QoS, and finalizing it does not free that object. Equals accepts nulls without logging,
// while the other three report them.
#define OVX_PART_OPERATIONS(T_, DEFAULT_)                                               \
    extern "C" DDS_C_API void T_##_initialize(T_ *self) {                               \
        if (!missing(self, #T_ "_initialize", "self")) {                                \
            *self = DEFAULT_;                                                           \
        }                                                                               \
    }                                                                                   \
    extern "C" DDS_C_API T_ *T_##_copy(T_ *self, const T_ *from) {                      \
        if (missing(self, #T_ "_copy", "self") || missing(from, #T_ "_copy", "from")) { \
            return nullptr;                                                             \
        }                                                                               \
        return copyPart(self, from, true) ? self : nullptr;                             \
    }                                                                                   \
    extern "C" DDS_C_API DDS_Boolean T_##_equals(const T_ *left, const T_ *right) {     \
        if (left == nullptr || right == nullptr) {                                      \
            return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;                \
        }                                                                               \
        return partEquals(*left, *right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;        \
    }                                                                                   \
    extern "C" DDS_C_API void T_##_finalize(T_ *self) {                                 \
        if (!missing(self, #T_ "_finalize", "self")) {                                  \
            finalizePart(self, DEFAULT_, true);                                         \
        }                                                                               \
    }

// These serve parts used on their own. The operations of the whole record call copyPart and
// finalizePart directly instead, so that they can pass on their own shallow flag.
OVX_PART_OPERATIONS(OVX_MonitoringLoggingProperty_t, kLoggingDefault)
OVX_PART_OPERATIONS(OVX_MonitoringEventProperty_t, kEventDefault)
OVX_PART_OPERATIONS(OVX_MonitoringPeriodicProperty_t, kPeriodicDefault)
OVX_PART_OPERATIONS(OVX_MonitoringCommandDispatcherProperty_t, kCommandDefault)

extern "C" DDS_C_API void OVX_MonitoringLoggingVerbositySetting_t_initialize(
    OVX_MonitoringLoggingVerbositySetting_t *self) {
    if (!missing(self, "OVX_MonitoringLoggingVerbositySetting_t_initialize", "self")) {
        *self = kVerbosityDefault;
    }
}

extern "C" DDS_C_API OVX_MonitoringLoggingVerbositySetting_t *OVX_MonitoringLoggingVerbositySetting_t_copy(
    OVX_MonitoringLoggingVerbositySetting_t *self, const OVX_MonitoringLoggingVerbositySetting_t *from) {
    // The setting is copied by plain assignment, since it holds levels and no memory of its own.
    // On a missing argument self is left as it was.
    if (missing(self, "OVX_MonitoringLoggingVerbositySetting_t_copy", "self") ||
        missing(from, "OVX_MonitoringLoggingVerbositySetting_t_copy", "from")) {
        return nullptr;
    }
    *self = *from;
    return self;
}

extern "C" DDS_C_API DDS_Boolean OVX_MonitoringLoggingVerbositySetting_t_equals(
    const OVX_MonitoringLoggingVerbositySetting_t *left, const OVX_MonitoringLoggingVerbositySetting_t *right) {
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Comparing bytes works as long as the struct holds nothing but its levels. A pointer or a
    // field that brings padding would need a comparison field by field.
    return std::memcmp(left, right, sizeof *left) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Nothing is owned, so there is nothing to release. The argument is not looked at, and a null one
// is not logged here, unlike in initialize.
extern "C" DDS_C_API void OVX_MonitoringLoggingVerbositySetting_t_finalize(OVX_MonitoringLoggingVerbositySetting_t *) {}

extern "C" DDS_C_API void OVX_MonitoringLoggingVerbositySetting_t_get_from_logger(
    OVX_MonitoringLoggingVerbositySetting_t *self, const KLUV_Config_Logger *logger) {
    static const char *const METHOD_NAME = "OVX_MonitoringLoggingVerbositySetting_t_get_from_logger";
    if (missing(self, METHOD_NAME, "self") || missing(logger, METHOD_NAME, "logger")) {
        return;
    }
    // Maps the logger's verbosity for one facility to a forwarding level: 0 gives 0, 3 gives 15, 7
    // gives 31, and both 15 and 31 give 127. Any other value gives 255. A verbosity of 7 therefore
    // yields the same level as kVerbosityDefault.
    auto level = [logger](KLUV_Config_LogFacility facility) -> DDS_UnsignedLong {
        switch (KLUV_Config_Logger_get_verbosity_by_facility(const_cast<KLUV_Config_Logger *>(logger), facility)) {
            case 0:
                return 0;
            case 3:
                return 15;
            case 7:
                return 31;
            case 15:
            case 31:
                return 127;
            default:
                return 255;
        }
    };
    // The facilities are queried one by one, so the four levels can differ from each other. They
    // overwrite what self held.
    self->middleware = level(static_cast<KLUV_Config_LogFacility>(23));
    self->security_event = level(static_cast<KLUV_Config_LogFacility>(10));
    self->service = level(static_cast<KLUV_Config_LogFacility>(22));
    self->user = level(static_cast<KLUV_Config_LogFacility>(1));
}

// Filled by position like the part defaults. Its pointers are null and its sequences empty, so the
// plain struct assignments in initialize, finalize_ex and the policy conversion share no memory
// with it.
extern "C" const OVX_MonitoringProperty_t OVX_MonitoringProperty_t_DEFAULT = {2,
                                                                              nullptr,
                                                                              nullptr,
                                                                              nullptr,
                                                                              kLoggingDefault,
                                                                              kPeriodicDefault,
                                                                              kEventDefault,
                                                                              kCommandDefault,
                                                                              DDS_SEQUENCE_INITIALIZER,
                                                                              DDS_SEQUENCE_INITIALIZER};

// Overwrites self without releasing what it held, so it is for new storage. A record already in
// use goes through finalize, which ends in the same default state.
extern "C" DDS_C_API void OVX_MonitoringProperty_t_initialize(OVX_MonitoringProperty_t *self) {
    if (!missing(self, "OVX_MonitoringProperty_t_initialize", "self")) {
        *self = OVX_MonitoringProperty_t_DEFAULT;
    }
}

// Copies field by field into an initialized record. shallow decides only whether the participant,
// publisher and writer QoS objects are shared or duplicated; the name, sequences and thread
// settings are copied in both modes. There is no rollback: on failure the fields copied before it
// keep their new values and null is returned.
extern "C" DDS_C_API OVX_MonitoringProperty_t *OVX_MonitoringProperty_t_copy_ex(OVX_MonitoringProperty_t *self,
                                                                                const OVX_MonitoringProperty_t *from,
                                                                                DDS_Boolean shallow) {
    static const char *const METHOD_NAME = "OVX_MonitoringProperty_t_copy";
    if (missing(self, METHOD_NAME, "self") || missing(from, METHOD_NAME, "from")) {
        return nullptr;
    }
    // Logs the field that failed and returns the null that the caller passes straight on. The
    // static METHOD_NAME needs no capture, and it leaves out the _ex suffix, so both forms of the
    // copy log under one name.
    auto fail = [](const char *what) -> OVX_MonitoringProperty_t * {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_COPY_TEMPLATE, what);
        return nullptr;
    };
    if (!copyPart(&self->periodic, &from->periodic, shallow)) {
        return fail("periodic");
    }
    if (!copyPart(&self->event, &from->event, shallow)) {
        return fail("event");
    }
    if (!copyPart(&self->logging, &from->logging, shallow)) {
        return fail("logging");
    }
    if (!copyPart(&self->command_dispatcher, &from->command_dispatcher, shallow)) {
        return fail("command_dispatcher");
    }
    // A null name in the source clears the one in self. The pointer is set to null after the free
    // so that a later finalize does not free the same string again.
    if (from->application_name == nullptr) {
        DDS_String_free(self->application_name);
        self->application_name = nullptr;
    } else if (DDS_String_replace(&self->application_name, from->application_name) == nullptr) {
        return fail("application_name");
    }
    self->domain_id = from->domain_id;
    if (DDS_MonitoringMetricSelectionSeq_copy(&self->metric_selection_list, &from->metric_selection_list) == nullptr) {
        return fail("metric_selection_list");
    }
    if (DDS_StringSeq_copy(&self->collector_initial_peers, &from->collector_initial_peers) == nullptr) {
        return fail("collector_initial_peers");
    }
    // Here the flag takes effect for the record's own two QoS objects; those of the parts were
    // handled by copyPart above.
    if (!ParticipantQos::copy(&self->participant_qos, from->participant_qos, shallow,
                              "struct DDS_DomainParticipantQos")) {
        return fail("participant_qos");
    }
    if (!PublisherQos::copy(&self->publisher_qos, from->publisher_qos, shallow, "struct DDS_PublisherQos")) {
        return fail("publisher_qos");
    }
    return self;
}

extern "C" DDS_C_API OVX_MonitoringProperty_t *OVX_MonitoringProperty_t_copy(OVX_MonitoringProperty_t *self,
                                                                             const OVX_MonitoringProperty_t *from) {
    // The shallow form: self borrows the QoS objects of from, which must outlive it, and is
    // released with the plain finalize. A record filled by a deep copy needs finalize_ex with
    // false, or its QoS objects are not released.
    return OVX_MonitoringProperty_t_copy_ex(self, from, DDS_BOOLEAN_TRUE);
}

extern "C" DDS_C_API DDS_Boolean OVX_MonitoringProperty_t_equals(const OVX_MonitoringProperty_t *left,
                                                                 const OVX_MonitoringProperty_t *right) {
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Same rule as writerQosEquals for the other two QoS types: a null equals only another null,
    // and the given comparison is called only with two objects.
    auto qosEqual = [](const auto *a, const auto *b, auto equals) {
        return a == nullptr || b == nullptr ? a == b : equals(a, b) != DDS_BOOLEAN_FALSE;
    };
    // A null name and an empty one count as different, since strcmp is reached only when both are
    // set.
    const bool nameEqual = left->application_name == nullptr || right->application_name == nullptr
                               ? left->application_name == right->application_name
                               : std::strcmp(left->application_name, right->application_name) == 0;
    // Evaluation stops at the first difference. A field added to the record has to be added here
    // as well as in copy_ex, and in finalize_ex if it owns memory.
    const bool equal = partEquals(left->periodic, right->periodic) && partEquals(left->event, right->event) &&
                       partEquals(left->logging, right->logging) &&
                       partEquals(left->command_dispatcher, right->command_dispatcher) && nameEqual &&
                       metricsEqual(left->metric_selection_list, right->metric_selection_list) &&
                       DDS_StringSeq_equals(&left->collector_initial_peers, &right->collector_initial_peers) &&
                       left->domain_id == right->domain_id &&
                       qosEqual(left->participant_qos, right->participant_qos, DDS_DomainParticipantQos_equals) &&
                       qosEqual(left->publisher_qos, right->publisher_qos, DDS_PublisherQos_equals);
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// shallow must match the way the record was filled: true leaves borrowed QoS objects to their
// owner, false releases them. Passing false for a shallow copy would free objects that the source
// still points to. Afterwards self equals the default record and can be filled again.
extern "C" DDS_C_API void OVX_MonitoringProperty_t_finalize_ex(OVX_MonitoringProperty_t *self, DDS_Boolean shallow) {
    static const char *const METHOD_NAME = "OVX_MonitoringProperty_t_finalize";
    if (missing(self, METHOD_NAME, "self")) {
        return;
    }
    finalizePart(&self->periodic, kPeriodicDefault, shallow);
    finalizePart(&self->event, kEventDefault, shallow);
    finalizePart(&self->logging, kLoggingDefault, shallow);
    finalizePart(&self->command_dispatcher, kCommandDefault, shallow);
    if (!shallow) {
        // The function returns nothing, so a failed release is only logged and the remaining
        // fields are still released.
        if (!ParticipantQos::release(&self->participant_qos)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "participant_qos");
        }
        if (!PublisherQos::release(&self->publisher_qos)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "publisher_qos");
        }
    }
    // Freed in both modes, because copy_ex gives self its own name and sequences even when the
    // copy is shallow.
    DDS_String_free(self->application_name);
    DDS_MonitoringMetricSelectionSeq_finalize(&self->metric_selection_list);
    DDS_StringSeq_finalize(&self->collector_initial_peers);
    *self = OVX_MonitoringProperty_t_DEFAULT;
}

extern "C" DDS_C_API void OVX_MonitoringProperty_t_finalize(OVX_MonitoringProperty_t *self) {
    OVX_MonitoringProperty_t_finalize_ex(self, DDS_BOOLEAN_TRUE);
}

// Builds a temporary record from the policy and deep-copies it into self, which must be
// initialized beforehand. Failures before that copy leave self untouched. A successful result owns
// its QoS objects and needs finalize_ex with shallow false. provider may be null only while the
// policy names no QoS profile.
extern "C" DDS_C_API DDS_Boolean OVX_MonitoringProperty_fromMonitoringQosPolicy(OVX_MonitoringProperty_t *self,
                                                                                const DDS_MonitoringQosPolicy *policy,
                                                                                void *provider) {
    static const char *const METHOD_NAME = "OVX_MonitoringProperty_fromMonitoringQosPolicy";
    if (missing(self, METHOD_NAME, "self") || missing(policy, METHOD_NAME, "policy")) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_MonitoringDistributionSettings &d = policy->distribution_settings;
    // Only a dedicated participant is supported. This is checked first, before any QoS object has
    // been made, so the return has nothing to release.
    if (!d.dedicated_participant.enable) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_NOT_SUPPORTED_TEMPLATE,
                         "Using the first application's Participant instead of a dedicated Participant to publish "
                         "telemetry data.");
        return DDS_BOOLEAN_FALSE;
    }
    // The QoS values of the named profiles, resolved through the provider
    // into objects that work holds until self has its own copies.
    OVX_MonitoringProperty_t work = OVX_MonitoringProperty_t_DEFAULT;
    // The caller must pass a DDS_QosProvider here; the cast from void cannot check it.
    auto *qosProvider = static_cast<DDS_QosProvider *>(provider);
    // Releases just the five objects that resolving creates. Finalizing work as a whole would also
    // free the name, sequences and thread settings that it borrows from the policy. Slots still
    // null are skipped, so this works after any number of profiles has been resolved.
    auto releaseResolved = [&work] {
        ParticipantQos::release(&work.participant_qos);
        PublisherQos::release(&work.publisher_qos);
        WriterQos::release(&work.periodic.writer_qos);
        WriterQos::release(&work.event.writer_qos);
        WriterQos::release(&work.logging.writer_qos);
    };
    // Each profile: its name, its field (for the messages) and where its
    // QoS goes.
    auto resolve = [&](const char *qualified, const char *field, auto make) {
        // An unset profile name is not an error: the slot keeps its null and the next profile is
        // tried.
        if (qualified == nullptr) {
            return true;
        }
        // library and name will point into this local buffer, so make has to finish with them
        // before resolve returns. The size matches the 127-character limit of the split.
        char buffer[128];
        const char *library = nullptr;
        const char *name = nullptr;
        if (!splitQualifiedProfileName(&library, &name, buffer, qualified)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_PARSE_TEMPLATE, field);
            return false;
        }
        // A missing provider is reported like a profile that could not be found, and make is not
        // called.
        if (qosProvider == nullptr || !make(library, name)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_FIND_TEMPLATE, field);
            return false;
        }
        return true;
    };
    auto writerInto = [&](DDS_DataWriterQos **slot) {
        // slot is captured by value because it is a parameter of writerInto and is gone by the
        // time resolve calls the returned function. The rest is captured by reference and lives in
        // the enclosing function.
        return [&, slot](const char *library, const char *name) {
            *slot = WriterQos::fromProfile(
                library, name, "struct DDS_DataWriterQos", [&](DDS_DataWriterQos *q, const char *l, const char *n) {
                    return DDS_QosProvider_get_datawriter_qos_from_profile(qosProvider, q, l, n, nullptr);
                });
            return *slot != nullptr;
        };
    };
    // The chain stops at the first failure. If the publisher profile resolves and the participant
    // profile does not, the three writer profiles are not tried, and the publisher QoS is the one
    // object releaseResolved finds.
    const bool resolved =
        resolve(d.publisher_qos_profile_name, "distribution_settings.publisher_qos_profile_name",
                [&](const char *library, const char *name) {
                    work.publisher_qos = PublisherQos::fromProfile(
                        library, name, "struct DDS_PublisherQos",
                        [&](DDS_PublisherQos *q, const char *l, const char *n) {
                            return DDS_QosProvider_get_publisher_qos_from_profile(qosProvider, q, l, n);
                        });
                    return work.publisher_qos != nullptr;
                }) &&
        resolve(d.dedicated_participant.participant_qos_profile_name,
                "distribution_settings.dedicated_participant.participant_qos_profile_name",
                [&](const char *library, const char *name) {
                    work.participant_qos = ParticipantQos::fromProfile(
                        library, name, "struct DDS_DomainParticipantQos",
                        [&](DDS_DomainParticipantQos *q, const char *l, const char *n) {
                            return DDS_QosProvider_get_participant_qos_from_profile(qosProvider, q, l, n);
                        });
                    return work.participant_qos != nullptr;
                }) &&
        resolve(d.periodic_settings.datawriter_qos_profile_name,
                "distribution_settings.periodic_settings.datawriter_qos_profile_name",
                writerInto(&work.periodic.writer_qos)) &&
        resolve(d.event_settings.datawriter_qos_profile_name,
                "distribution_settings.event_settings.datawriter_qos_profile_name",
                writerInto(&work.event.writer_qos)) &&
        resolve(d.logging_settings.datawriter_qos_profile_name,
                "distribution_settings.logging_settings.datawriter_qos_profile_name",
                writerInto(&work.logging.writer_qos));
    if (!resolved) {
        releaseResolved();
        return DDS_BOOLEAN_FALSE;
    }
    // The limit is the largest signed 32-bit value: 2147483647 passes, 2147483648 is refused. The
    // profiles are resolved by now, so this exit has to release them.
    if (d.logging_settings.max_historical_logs > 2147483647u) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
                                  "max_historical_logs %u must be smaller or equal than %d",
                                  d.logging_settings.max_historical_logs, 2147483647);
        releaseResolved();
        return DDS_BOOLEAN_FALSE;
    }
    // Settings not assigned from here on keep their defaults: the whole command dispatcher, the
    // initial memory size and collection threshold of event and logging, the two auxiliary event
    // values and max_logs_per_update.
    work.application_name = policy->application_name;
    work.domain_id = d.dedicated_participant.domain_id;
    // This copies the sequence struct and not its elements, so work must not finalize it; the
    // policy still owns the buffer. The metric list and the thread settings are handled the same
    // way.
    work.collector_initial_peers = d.dedicated_participant.collector_initial_peers;
    work.periodic.thread_setting = d.periodic_settings.thread;
    work.periodic.polling_period = d.periodic_settings.polling_period;
    work.event.concurrency_level = d.event_settings.concurrency_level;
    work.event.thread_setting = d.event_settings.thread;
    work.event.publication_period = d.event_settings.publication_period;
    work.logging.concurrency_level = d.logging_settings.concurrency_level;
    work.logging.max_historical_logs = d.logging_settings.max_historical_logs;
    work.logging.thread_setting = d.logging_settings.thread;
    work.logging.publication_period = d.logging_settings.publication_period;
    const DDS_MonitoringLoggingForwardingSettings &logs = policy->telemetry_data.logs;
    // Filled by position: middleware, security event, service, user. The order has to match the
    // fields of the verbosity setting.
    work.logging.forwarding_level = {static_cast<DDS_UnsignedLong>(logs.middleware_forwarding_level),
                                     static_cast<DDS_UnsignedLong>(logs.security_event_forwarding_level),
                                     static_cast<DDS_UnsignedLong>(logs.service_forwarding_level),
                                     static_cast<DDS_UnsignedLong>(logs.user_forwarding_level)};
    work.metric_selection_list = policy->telemetry_data.metrics;
    // work borrows everything else from the policy; the copy makes self own
    // it all.
    const bool copied = OVX_MonitoringProperty_t_copy_ex(self, &work, DDS_BOOLEAN_FALSE) != nullptr;
    // Needed on both outcomes: after a deep copy self has its own QoS objects, and after a failed
    // one nothing else would release those in work. The result was stored first so that this
    // cleanup runs before it is examined.
    releaseResolved();
    if (!copied) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "property");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
