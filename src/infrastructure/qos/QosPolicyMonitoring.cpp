// The monitoring policy and its tree of settings.
#include "core/log/CommonTemplates.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

using namespace ddsqos;

namespace {

// Describes the monitoring QoS policy as a tree of field tables, and builds its C functions for
// initialize, finalize, equality, copy, save and consistency on the shared policy engine. Leaf
// policies are declared before the groups that nest them, up to the root, and they take their
// defaults from inside one root default object. Sequences sit in this tree through small sets of
// callbacks that compare, copy, release and save them. Public functions check their pointers and
// then hand the matching policy to the engine, while the internal copy and the consistency check
// walk the members by hand and expect valid objects.
DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// Callbacks for a list of strings, in slot order: size, equality, copy, release and save. The
// engine sees untyped pointers, so these lambdas must be paired only with fields that really are a
// DDS_StringSeq, since the casts check nothing.
const FieldOps kStringSeqOps = {
    sizeof(DDS_StringSeq),
    [](const void *a, const void *b) {
        return DDS_StringSeq_equals(static_cast<const DDS_StringSeq *>(a), static_cast<const DDS_StringSeq *>(b)) != 0;
    },
    [](void *d, const void *s) {
        // The sequence copy returns its destination, or null on failure, so the null test turns it
        // into the bool this slot returns.
        return DDS_StringSeq_copy(static_cast<DDS_StringSeq *>(d), static_cast<const DDS_StringSeq *>(s)) != nullptr;
    },
    [](void *self) { DDS_StringSeq_set_maximum(static_cast<DDS_StringSeq *>(self), 0); },
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        // The outcome is read from context->error after the call, which is how a failed write
        // reaches the caller of this slot.
        DDS_XMLHelper_save_string_seq(tag, static_cast<const DDS_StringSeq *>(self),
                                      static_cast<const DDS_StringSeq *>(base), DDS_BOOLEAN_FALSE, context);
        return context->error == 0;
    },
};

// ---- Metric selections -------------------------------------------------------

using Selection = DDS_MonitoringMetricSelection;
// Starting state of a selection: no resource string and two empty lists. It owns no memory, so it
// can serve as the default for any number of elements.
const Selection kSelectionDefault = {nullptr, DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER};
const Field kSelectionFields[] = {
    string(QOS_FIELD(Selection, resource_selection)),
    custom(QOS_FIELD(Selection, enabled_metrics_selection), kStringSeqOps),
    custom(QOS_FIELD(Selection, disabled_metrics_selection), kStringSeqOps),
};
// Must stand above the sequence definition below, whose element macros pass this policy to the
// engine. The tag is "element" because a selection occurs as an item of the metrics list.
const Policy kSelectionPolicy = makePolicy("element", kSelectionFields, &kSelectionDefault, sizeof(Selection));

}  // namespace

// The comma expression runs the initializer and then yields true, because the sequence code wants
// a success value from it. The params_ argument is accepted to fit the expected macro shape and is
// not used.
#define SELECTION_INITIALIZE(e_, params_) (initialize(kSelectionPolicy, (e_)), DDS_BOOLEAN_TRUE)
#define SELECTION_FINALIZE(e_, params_) finalize(kSelectionPolicy, (e_))
// Copies through the policy and not by plain assignment, since a selection holds a string and two
// lists, and assigning the struct would leave two elements sharing the same memory.
#define SELECTION_COPY(dst_, src_) toBoolean(copy(kSelectionPolicy, (dst_), (src_)))
#define SELECTION_EQUALS(a_, b_) toBoolean(equals(kSelectionPolicy, (a_), (b_)))
// Generates the typed sequence functions, with the element macros supplying the deep copy and
// cleanup. It stays outside the unnamed namespace because these functions are exported, and ahead
// of kMetricsOps, whose lambdas call them.
DDS_SEQUENCE_DEFINE(DDS_MonitoringMetricSelectionSeq, DDS_MonitoringMetricSelection, DDS_C_API, SELECTION_INITIALIZE,
                    SELECTION_FINALIZE, SELECTION_COPY)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_MonitoringMetricSelectionSeq, DDS_MonitoringMetricSelection, DDS_C_API, SELECTION_EQUALS)

namespace {

using SelectionSeq = DDS_MonitoringMetricSelectionSeq;

// Same slots as kStringSeqOps, one level deeper: copying or releasing this sequence goes through
// the SELECTION macros for its elements, which in turn use kStringSeqOps for the two lists inside.
const FieldOps kMetricsOps = {
    sizeof(SelectionSeq),
    [](const void *a, const void *b) {
        return DDS_MonitoringMetricSelectionSeq_equals(static_cast<const SelectionSeq *>(a),
                                                       static_cast<const SelectionSeq *>(b)) != 0;
    },
    [](void *d, const void *s) {
        return DDS_MonitoringMetricSelectionSeq_copy(static_cast<SelectionSeq *>(d),
                                                     static_cast<const SelectionSeq *>(s)) != nullptr;
    },
    [](void *self) { DDS_MonitoringMetricSelectionSeq_set_maximum(static_cast<SelectionSeq *>(self), 0); },
    // The whole sequence, each selection with both lists even when empty.
    [](const char *tag, const void *self, const void *, const SaveOptions &, OVXXMLSaveContext *context) {
        const auto *seq = static_cast<const SelectionSeq *>(self);
        // The block is opened before the loop and closed after it, so an empty sequence still
        // writes an open and a close tag. Every open here needs its matching close, or the XML
        // nesting breaks.
        DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_OPEN_BLOCK, context);
        for (DDS_Long i = 0; i < DDS_MonitoringMetricSelectionSeq_get_length(seq); ++i) {
            const Selection *s = DDS_MonitoringMetricSelectionSeq_get_reference(seq, i);
            DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_OPEN_BLOCK, context);
            // The null base gives the helper no default to compare with. The base argument of this
            // callback is ignored for the same purpose, so the output does not depend on how two
            // lists would line up item by item.
            DDS_XMLHelper_save_string("resource_selection", s->resource_selection, nullptr, DDS_BOOLEAN_FALSE, context);
            DDS_XMLHelper_save_string_seq("enabled_metrics_selection", &s->enabled_metrics_selection, nullptr,
                                          DDS_BOOLEAN_FALSE, context);
            DDS_XMLHelper_save_string_seq("disabled_metrics_selection", &s->disabled_metrics_selection, nullptr,
                                          DDS_BOOLEAN_FALSE, context);
            DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_CLOSE_BLOCK, context);
        }
        DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_CLOSE_BLOCK, context);
        return context->error == 0;
    },
};

// ---- The tree ----------------------------------------------------------------------

constexpr DDS_Long kWarning = 31;
// Each level is one bit wider than the level before and contains its bits: ERROR is 15 (binary
// 1111) and WARNING is 31 (binary 11111). A new level has to keep that pattern to remain
// comparable with the others, and kWarning must stay equal to the WARNING entry.
const NamedValue kLevels[] = {
    {0, "SILENT"},   {1, "EMERGENCY"}, {3, "ALERT"},           {7, "CRITICAL"}, {15, "ERROR"},
    {31, "WARNING"}, {63, "NOTICE"},   {127, "INFORMATIONAL"}, {255, "DEBUG"},
};

using Dedicated = DDS_MonitoringDedicatedParticipantSettings;
using Event = DDS_MonitoringEventDistributionSettings;
using Periodic = DDS_MonitoringPeriodicDistributionSettings;
using Logging = DDS_MonitoringLoggingDistributionSettings;
using Distribution = DDS_MonitoringDistributionSettings;
using Forwarding = DDS_MonitoringLoggingForwardingSettings;
using Telemetry = DDS_MonitoringTelemetryData;
using Monitoring = DDS_MonitoringQosPolicy;

}  // namespace

// Values are positional, so a member added to or moved in the struct shifts what follows. In the
// logging group, {5, 128, ...} means concurrency level 5 and 128 historical logs. Monitoring
// itself starts disabled, yet the distribution settings pass their consistency check: the
// dedicated participant is enabled, polling is 5 seconds and both concurrency levels are 5.
const Monitoring DDS_MONITORING_QOS_POLICY_DEFAULT = {
    DDS_BOOLEAN_FALSE,
    nullptr,
    {{DDS_BOOLEAN_TRUE, 2, nullptr, DDS_SEQUENCE_INITIALIZER},
     nullptr,
     {5, nullptr, DDS_THREAD_SETTINGS_DEFAULT, {1, 0}},
     {nullptr, DDS_THREAD_SETTINGS_DEFAULT, {5, 0}},
     {5, 128, nullptr, DDS_THREAD_SETTINGS_DEFAULT, {1, 0}}},
    {DDS_SEQUENCE_INITIALIZER, {kWarning, kWarning, kWarning, kWarning}},
};

namespace {

// Lets the policies below point at the matching part of the root default and keep no second copy.
// Changing a value in the root therefore changes the default of the nested type as well.
const Monitoring &D = DDS_MONITORING_QOS_POLICY_DEFAULT;

// Rows bind a member's name and offset to a kind of handling. The initial peers need the string
// list callbacks because they own memory that a plain value copy would share.
const Field kDedicatedFields[] = {
    boolean(QOS_FIELD(Dedicated, enable)),
    number(QOS_FIELD(Dedicated, domain_id)),
    string(QOS_FIELD(Dedicated, participant_qos_profile_name)),
    custom(QOS_FIELD(Dedicated, collector_initial_peers), kStringSeqOps),
};
const Field kEventFields[] = {
    unsignedNumber(QOS_FIELD(Event, concurrency_level)),
    string(QOS_FIELD(Event, datawriter_qos_profile_name)),
    nested(QOS_FIELD(Event, thread), kThreadSettingsPolicy),
    duration(QOS_FIELD(Event, publication_period), kRawDuration),
};
const Field kPeriodicFields[] = {
    string(QOS_FIELD(Periodic, datawriter_qos_profile_name)),
    nested(QOS_FIELD(Periodic, thread), kThreadSettingsPolicy),
    duration(QOS_FIELD(Periodic, polling_period), kRawDuration),
};
const Field kLoggingFields[] = {
    unsignedNumber(QOS_FIELD(Logging, concurrency_level)),
    unsignedNumber(QOS_FIELD(Logging, max_historical_logs)),
    string(QOS_FIELD(Logging, datawriter_qos_profile_name)),
    nested(QOS_FIELD(Logging, thread), kThreadSettingsPolicy),
    duration(QOS_FIELD(Logging, publication_period), kRawDuration),
};
// The default pointer and the size must describe the same struct as the field table, because the
// offsets in the rows are relative to that struct. The same holds for the policies below.
const Policy kDedicatedPolicy = makePolicy("dedicated_participant", kDedicatedFields,
                                           &D.distribution_settings.dedicated_participant, sizeof(Dedicated));
const Policy kEventPolicy =
    makePolicy("event_settings", kEventFields, &D.distribution_settings.event_settings, sizeof(Event));
const Policy kPeriodicPolicy =
    makePolicy("periodic_settings", kPeriodicFields, &D.distribution_settings.periodic_settings, sizeof(Periodic));
const Policy kLoggingPolicy =
    makePolicy("logging_settings", kLoggingFields, &D.distribution_settings.logging_settings, sizeof(Logging));

// Nesting refers to the child policies, which is why they are defined above. An operation on the
// distribution settings thereby reaches the strings and thread settings inside the three writer
// groups and the participant group.
const Field kDistributionFields[] = {
    nested(QOS_FIELD(Distribution, dedicated_participant), kDedicatedPolicy),
    string(QOS_FIELD(Distribution, publisher_qos_profile_name)),
    nested(QOS_FIELD(Distribution, event_settings), kEventPolicy),
    nested(QOS_FIELD(Distribution, periodic_settings), kPeriodicPolicy),
    nested(QOS_FIELD(Distribution, logging_settings), kLoggingPolicy),
};
const Policy kDistributionPolicy =
    makePolicy("distribution_settings", kDistributionFields, &D.distribution_settings, sizeof(Distribution));

// These rows share one table of levels, so a level is written with the same name in each of them.
// The members are plain numbers, which is what lets the internal copy below assign the struct
// directly.
const Field kForwardingFields[] = {
    enumeration(QOS_FIELD(Forwarding, middleware_forwarding_level), kLevels),
    enumeration(QOS_FIELD(Forwarding, security_event_forwarding_level), kLevels),
    enumeration(QOS_FIELD(Forwarding, service_forwarding_level), kLevels),
    enumeration(QOS_FIELD(Forwarding, user_forwarding_level), kLevels),
};
const Policy kForwardingPolicy = makePolicy("logs", kForwardingFields, &D.telemetry_data.logs, sizeof(Forwarding));

const Field kTelemetryFields[] = {
    custom(QOS_FIELD(Telemetry, metrics), kMetricsOps),
    nested(QOS_FIELD(Telemetry, logs), kForwardingPolicy),
};
const Policy kTelemetryPolicy = makePolicy("telemetry_data", kTelemetryFields, &D.telemetry_data, sizeof(Telemetry));

// Root of the tree. A new top-level setting needs a row here to be handled by the engine, and also
// a line in DDS_MonitoringQosPolicy_copyI, which does not walk this table.
const Field kMonitoringFields[] = {
    boolean(QOS_FIELD(Monitoring, enable)),
    string(QOS_FIELD(Monitoring, application_name)),
    nested(QOS_FIELD(Monitoring, distribution_settings), kDistributionPolicy),
    nested(QOS_FIELD(Monitoring, telemetry_data), kTelemetryPolicy),
};
const Policy kMonitoringPolicy = makePolicy("monitoring", kMonitoringFields, &D, sizeof(Monitoring));

// Returns true when the pointer is null, after logging the argument's name. Callers chain two
// calls with ||, so a null self is reported and from is then not examined.
bool badArgument(const void *p, const char *method, const char *name) {
    if (p != nullptr) {
        return false;
    }
    DDSLog_exception(DDS_QOS_SUBMODULE, method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, name);
    return true;
}

// A copy that names the member that could not be copied.
bool copyLogged(const Policy &policy, void *self, const void *from, const char *method) {
    // Filled in by the engine's copy when it returns false. The log call below reads failed->tag
    // without a test, so copy must set it on every failure.
    const Field *failed = nullptr;
    if (copy(policy, self, from, &failed)) {
        return true;
    }
    DDSLog_exception(DDS_QOS_SUBMODULE, method, OVX_LOG_FAILED_TO_COPY_TEMPLATE, failed->tag);
    return false;
}

}  // namespace

// The family of each member type.
#define DDS_MONITORING_DEFINE_FAMILY(TYPE, POLICY)             \
    extern "C" DDS_C_API void TYPE##_initialize(TYPE *self) {  \
        if (!badArgument(self, #TYPE "_initialize", "self")) { \
            initialize(POLICY, self);                          \
        }                                                      \
    }                                                          \
    extern "C" DDS_C_API void TYPE##_finalize(TYPE *self) {    \
        if (self != nullptr) {                                 \
            finalize(POLICY, self);                            \
        }                                                      \
    }                                                          \
    DDS_QOS_DEFINE_EQUALS(TYPE, POLICY)

// Yields self on success and null on failure, so a caller can chain the result or test it. The
// name of the generated function is pasted into the log text, which keeps messages distinct
// between types.
#define DDS_MONITORING_DEFINE_COPY(TYPE, POLICY)                                                    \
    extern "C" DDS_C_API TYPE *TYPE##_copy(TYPE *self, const TYPE *from) {                          \
        if (badArgument(self, #TYPE "_copy", "self") || badArgument(from, #TYPE "_copy", "from")) { \
            return nullptr;                                                                         \
        }                                                                                           \
        return copyLogged(POLICY, self, from, #TYPE "_copy") ? self : nullptr;                      \
    }

// Initialize logs a null pointer, while finalize accepts one quietly, so cleanup code can call it
// without a test. The metric selection gets its family here but no generated copy, because its
// copy returns a DDS_Boolean and is written out below.
DDS_MONITORING_DEFINE_FAMILY(DDS_MonitoringQosPolicy, kMonitoringPolicy)
DDS_MONITORING_DEFINE_FAMILY(DDS_MonitoringDistributionSettings, kDistributionPolicy)
DDS_MONITORING_DEFINE_FAMILY(DDS_MonitoringDedicatedParticipantSettings, kDedicatedPolicy)
DDS_MONITORING_DEFINE_FAMILY(DDS_MonitoringEventDistributionSettings, kEventPolicy)
DDS_MONITORING_DEFINE_FAMILY(DDS_MonitoringPeriodicDistributionSettings, kPeriodicPolicy)
DDS_MONITORING_DEFINE_FAMILY(DDS_MonitoringLoggingDistributionSettings, kLoggingPolicy)
DDS_MONITORING_DEFINE_FAMILY(DDS_MonitoringTelemetryData, kTelemetryPolicy)
DDS_MONITORING_DEFINE_FAMILY(DDS_MonitoringMetricSelection, kSelectionPolicy)
DDS_MONITORING_DEFINE_COPY(DDS_MonitoringQosPolicy, kMonitoringPolicy)
DDS_MONITORING_DEFINE_COPY(DDS_MonitoringDistributionSettings, kDistributionPolicy)
DDS_MONITORING_DEFINE_COPY(DDS_MonitoringDedicatedParticipantSettings, kDedicatedPolicy)
DDS_MONITORING_DEFINE_COPY(DDS_MonitoringEventDistributionSettings, kEventPolicy)
DDS_MONITORING_DEFINE_COPY(DDS_MonitoringPeriodicDistributionSettings, kPeriodicPolicy)
DDS_MONITORING_DEFINE_COPY(DDS_MonitoringLoggingDistributionSettings, kLoggingPolicy)
DDS_MONITORING_DEFINE_COPY(DDS_MonitoringTelemetryData, kTelemetryPolicy)

extern "C" DDS_C_API DDS_Boolean DDS_MonitoringMetricSelection_copy(Selection *self, const Selection *from) {
    // Passed both to the argument checks and to copyLogged, so every message from this copy
    // carries the public function's name.
    static const char *const METHOD_NAME = "DDS_MonitoringMetricSelection_copy";
    if (badArgument(self, METHOD_NAME, "self") || badArgument(from, METHOD_NAME, "from")) {
        return DDS_BOOLEAN_FALSE;
    }
    return toBoolean(copyLogged(kSelectionPolicy, self, from, METHOD_NAME));
}

extern "C" DDS_C_API DDS_Boolean DDS_MonitoringLoggingForwardingSettings_equals(const Forwarding *left,
                                                                                const Forwarding *right) {
    // Takes null pointers as well as objects: two nulls count as equal, so the fields are compared
    // only when there are objects to read.
    return equalsOrBothNull(kForwardingPolicy, left, right);
}

// Copies member by member so that the metrics can be left out: with copy_metrics false, self keeps
// the metrics it already had. Neither pointer is checked, and self must already be initialized
// because its old string and lists are replaced. A failure returns null with the members copied up
// to then already changed.
Monitoring *DDS_MonitoringQosPolicy_copyI(Monitoring *self, const Monitoring *from, DDS_Boolean copy_metrics) {
    static const char *const METHOD_NAME = "DDS_MonitoringQosPolicy_copyI";
    self->enable = from->enable;
    if (!replaceString(&self->application_name, from->application_name)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "application_name");
        return nullptr;
    }
    if (!copyLogged(kDistributionPolicy, &self->distribution_settings, &from->distribution_settings, METHOD_NAME)) {
        // copyLogged has already named the inner member, so this second message adds the group
        // around it. The log reads from the inside out, as it does for metrics and telemetry_data
        // below.
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "distribution_settings");
        return nullptr;
    }
    if (copy_metrics && DDS_MonitoringMetricSelectionSeq_copy(&self->telemetry_data.metrics,
                                                              &from->telemetry_data.metrics) == nullptr) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "metrics");
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "telemetry_data");
        return nullptr;
    }
    // Plain assignment is enough, since the forwarding levels own no memory.
    self->telemetry_data.logs = from->telemetry_data.logs;
    return self;
}

// Checks the groups in the order participant, periodic, event, logging, and stops at the first one
// that fails. The detailed message comes first and fail() then names the group. The pointer must
// not be null.
extern "C" DDS_C_API DDS_Boolean DDS_MonitoringDistributionSettings_is_consistent(const Distribution *self) {
    static const char *const METHOD_NAME = "DDS_MonitoringDistributionSettings_is_consistent";
    // Returns DDS_BOOLEAN_FALSE so that a caller can log and leave in one statement. METHOD_NAME
    // is static, which lets the lambda use it without a capture.
    auto fail = [](const char *part) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                                  OVX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s", part);
        return DDS_BOOLEAN_FALSE;
    };
    Checker c(METHOD_NAME);
    if (!self->dedicated_participant.enable) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_NOT_SUPPORTED_TEMPLATE, "non-dedicated Participant");
        return fail("dedicated_participant");
    }
    const DDS_Duration_t &polling = self->periodic_settings.polling_period;
    // The comma runs the check first and then tests the checker's state, which is what decides the
    // branch. A period of 0 seconds and 1 nanosecond passes; exactly zero does not.
    if (c.message(polling.sec == 0 && polling.nanosec == 0, "polling_period must be greater than 0 seconds"), !c.ok()) {
        return fail("periodic_settings");
    }
    const DDS_UnsignedLong eventLevel = self->event_settings.concurrency_level;
    // Both bounds are allowed: 1 and 100 pass, 0 and 101 fail. The value is unsigned, so a
    // negative number stored in it shows up as a very large one and fails the upper bound.
    if (c.message(eventLevel < 1 || eventLevel > 100, "concurrency_level %u must be within [1,100]", eventLevel),
        !c.ok()) {
        return fail("event_settings");
    }
    const DDS_UnsignedLong loggingLevel = self->logging_settings.concurrency_level;
    const DDS_UnsignedLong historical = self->logging_settings.max_historical_logs;
    // Both logging checks run before the result is read, unlike the groups above. The history
    // limit is the largest signed 32-bit value: 2147483647 passes and 2147483648 fails, although
    // the unsigned member could hold it.
    c.message(loggingLevel < 1 || loggingLevel > 100, "concurrency_level %u must be within [1,100]", loggingLevel);
    c.message(historical > 2147483647u, "max_historical_logs %u must be smaller or equal than %d", historical,
              2147483647);
    return c.ok() ? DDS_BOOLEAN_TRUE : fail("logging_settings");
}

// Saving starts from the root policy, so the nested groups are written as part of its tree.
DDS_QOS_DEFINE_SAVE_WITH_HIDDEN(DDS_MonitoringQosPolicy, kMonitoringPolicy)

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

const ddsqos::Policy &ddsqos::tables::monitoring = kMonitoringPolicy;
