// History, resource limits, durability service, data lifecycle and entity
// factory policies.
#include <strings.h>

#include "core/log/CommonTemplates.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

using namespace ddsqos;

namespace {
// Describes six QoS policies as data: each has a default value, a table of fields and a Policy
// object that joins the two under a tag. Equals, copy and save hand that object to the generic
// engine, so they learn about a member through its table. The consistency functions run their
// tests through a Checker and return its verdict as a DDS_Boolean. The durability service policy
// is also converted to and from the core's record, and a small parser turns text into
// instance-removal kinds. At the end the Policy objects get names that other files can use.
constexpr DDS_Duration_t kInfinite = {DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE};
DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }
}  // namespace

const DDS_HistoryQosPolicy DDS_HISTORY_QOS_POLICY_DEFAULT = {DDS_KEEP_LAST_HISTORY_QOS, 1};
// The three maxima are -1, DDS_LENGTH_UNLIMITED, so the checks below skip comparing the initial
// counts of 32 with them.
const DDS_ResourceLimitsQosPolicy DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT = {-1, -1, -1, 32, 32, 1};
const DDS_DurabilityServiceQosPolicy DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT = {
    {0, 0}, DDS_KEEP_LAST_HISTORY_QOS, 1, -1, -1, -1};
// Infinite delays mean that neither kind of instance is purged by time unless the user sets a
// finite delay.
const DDS_WriterDataLifecycleQosPolicy DDS_WRITER_DATA_LIFECYCLE_QOS_POLICY_DEFAULT = {DDS_BOOLEAN_FALSE, kInfinite,
                                                                                       kInfinite};
const DDS_ReaderDataLifecycleQosPolicy DDS_READER_DATA_LIFECYCLE_QOS_POLICY_DEFAULT = {
    kInfinite, kInfinite, kInfinite, {0, 0}};
const DDS_EntityFactoryQosPolicy DDS_ENTITY_FACTORY_QOS_POLICY_DEFAULT = {DDS_BOOLEAN_TRUE};

namespace {

// Shared by the history kind and the durability service's history_kind, so both accept the same
// names. The conversions below test the range from KEEP_LAST to KEEP_ALL themselves, so a new kind
// must be added there too.
const NamedValue kHistoryKinds[] = {
    {DDS_KEEP_LAST_HISTORY_QOS, "KEEP_LAST_HISTORY_QOS"},
    {DDS_KEEP_ALL_HISTORY_QOS, "KEEP_ALL_HISTORY_QOS"},
};

const Field kHistoryFields[] = {
    enumeration(QOS_FIELD(DDS_HistoryQosPolicy, kind), kHistoryKinds),
    number(QOS_FIELD(DDS_HistoryQosPolicy, depth)),
};
// Only the maxima take kLengthNames, because a named length such as unlimited has a meaning for
// them; the two initial counts must be real numbers.
const Field kResourceLimitsFields[] = {
    number(QOS_FIELD(DDS_ResourceLimitsQosPolicy, max_samples), kLengthNames),
    number(QOS_FIELD(DDS_ResourceLimitsQosPolicy, max_instances), kLengthNames),
    number(QOS_FIELD(DDS_ResourceLimitsQosPolicy, max_samples_per_instance), kLengthNames),
    number(QOS_FIELD(DDS_ResourceLimitsQosPolicy, initial_samples)),
    number(QOS_FIELD(DDS_ResourceLimitsQosPolicy, initial_instances)),
    number(QOS_FIELD(DDS_ResourceLimitsQosPolicy, instance_hash_buckets)),
};
const Field kDurabilityServiceFields[] = {
    duration(QOS_FIELD(DDS_DurabilityServiceQosPolicy, service_cleanup_delay)),
    enumeration(QOS_FIELD(DDS_DurabilityServiceQosPolicy, history_kind), kHistoryKinds),
    number(QOS_FIELD(DDS_DurabilityServiceQosPolicy, history_depth)),
    number(QOS_FIELD(DDS_DurabilityServiceQosPolicy, max_samples), kLengthNames),
    number(QOS_FIELD(DDS_DurabilityServiceQosPolicy, max_instances), kLengthNames),
    number(QOS_FIELD(DDS_DurabilityServiceQosPolicy, max_samples_per_instance), kLengthNames),
};
// Every delay is written when it differs, infinite ones included, so that
// what is saved reads back as it was.
const Field kWriterDataLifecycleFields[] = {
    boolean(QOS_FIELD(DDS_WriterDataLifecycleQosPolicy, autodispose_unregistered_instances)),
    duration(QOS_FIELD(DDS_WriterDataLifecycleQosPolicy, autopurge_unregistered_instances_delay), kRawDuration),
    duration(QOS_FIELD(DDS_WriterDataLifecycleQosPolicy, autopurge_disposed_instances_delay), kRawDuration),
};
// Uses kRawDuration for the same reason as the writer's table: an infinite delay that differs has
// to survive a save and a reload.
const Field kReaderDataLifecycleFields[] = {
    duration(QOS_FIELD(DDS_ReaderDataLifecycleQosPolicy, autopurge_nowriter_samples_delay), kRawDuration),
    duration(QOS_FIELD(DDS_ReaderDataLifecycleQosPolicy, autopurge_disposed_samples_delay), kRawDuration),
    duration(QOS_FIELD(DDS_ReaderDataLifecycleQosPolicy, autopurge_disposed_instances_delay), kRawDuration),
    duration(QOS_FIELD(DDS_ReaderDataLifecycleQosPolicy, autopurge_nowriter_instances_delay), kRawDuration),
};
const Field kEntityFactoryFields[] = {
    boolean(QOS_FIELD(DDS_EntityFactoryQosPolicy, autoenable_created_entities)),
};

// The tag, struct type, field table and defaults must belong to the same policy, since the
// functions generated below get nothing but the type and this object.
DDS_QOS_POLICY(kHistory, "history", DDS_HistoryQosPolicy, kHistoryFields, DDS_HISTORY_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kResourceLimits, "resource_limits", DDS_ResourceLimitsQosPolicy, kResourceLimitsFields,
               DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kDurabilityService, "durability_service", DDS_DurabilityServiceQosPolicy, kDurabilityServiceFields,
               DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kWriterDataLifecycle, "writer_data_lifecycle", DDS_WriterDataLifecycleQosPolicy,
               kWriterDataLifecycleFields, DDS_WRITER_DATA_LIFECYCLE_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kReaderDataLifecycle, "reader_data_lifecycle", DDS_ReaderDataLifecycleQosPolicy,
               kReaderDataLifecycleFields, DDS_READER_DATA_LIFECYCLE_QOS_POLICY_DEFAULT);
DDS_QOS_POLICY(kEntityFactory, "entity_factory", DDS_EntityFactoryQosPolicy, kEntityFactoryFields,
               DDS_ENTITY_FACTORY_QOS_POLICY_DEFAULT);

}  // namespace

// The writer data lifecycle policy takes the equals-only macro because its save is written out by
// hand below; the combined macro would define that function twice.
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_HistoryQosPolicy, kHistory)
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_ResourceLimitsQosPolicy, kResourceLimits)
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_DurabilityServiceQosPolicy, kDurabilityService)
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_ReaderDataLifecycleQosPolicy, kReaderDataLifecycle)
DDS_QOS_DEFINE_EQUALS_AND_SAVE(DDS_EntityFactoryQosPolicy, kEntityFactory)
DDS_QOS_DEFINE_EQUALS(DDS_WriterDataLifecycleQosPolicy, kWriterDataLifecycle)

extern "C" DDS_C_API DDS_WriterDataLifecycleQosPolicy *DDS_WriterDataLifecycleQosPolicy_copy(
    DDS_WriterDataLifecycleQosPolicy *dst, const DDS_WriterDataLifecycleQosPolicy *src) {
    // Copying is driven by the same field table as equals and save, so a member left out of the
    // table would be left out here too. The result is dst itself, not a status.
    copy(kWriterDataLifecycle, dst, src);
    return dst;
}

extern "C" DDS_C_API void DDS_WriterDataLifecycleQosPolicy_save(const char *tag,
                                                                const DDS_WriterDataLifecycleQosPolicy *self,
                                                                const DDS_WriterDataLifecycleQosPolicy *base,
                                                                OVXXMLSaveContext *context) {
    save(kWriterDataLifecycle, tag, self, base, SaveOptions{}, context);
}

// ---- Consistency ------------------------------------------------------------------

DDS_Boolean DDS_HistoryQosPolicy_is_consistentI(const DDS_HistoryQosPolicy *self) {
    // Only depth is tested, whatever the kind: a KEEP_ALL policy with depth 0 is rejected as well.
    Checker c("DDS_HistoryQosPolicy_is_consistentI");
    return toBoolean(c.range(self->depth, 1, 100000000, "depth").ok());
}

// Checks the limits one by one and against each other. None of the tests returns early; the
// Checker carries the outcome to the single return at the end. The keyed flag matters only when
// max_samples_per_instance is finite.
DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistentI(const DDS_ResourceLimitsQosPolicy *self, DDS_Boolean keyed) {
    Checker c("DDS_ResourceLimitsQosPolicy_is_consistentI");
    const DDS_Long maxSamples = self->max_samples;
    const DDS_Long perInstance = self->max_samples_per_instance;
    const bool samplesUnlimited = maxSamples == DDS_LENGTH_UNLIMITED;
    // A lambda because both branches below need the same two tests, and in the finite branch they
    // come after the per-instance ones.
    auto initialSamples = [&]() {
        c.range(self->initial_samples, 1, 100000000, "initial_samples");
        // Unlimited is -1, so without the guard any valid initial count would count as greater.
        // With max_samples 16 and initial_samples 32 the test fails; with max_samples unlimited it
        // is skipped.
        c.policies(!samplesUnlimited && self->initial_samples > maxSamples, "max_samples", "initial_samples");
    };
    // The trailing true admits DDS_LENGTH_UNLIMITED besides the range; initial_samples and
    // initial_instances are checked without it.
    c.range(maxSamples, 1, 100000000, "max_samples", true);
    c.range(self->max_instances, 1, 1000000, "max_instances", true);
    if (perInstance == DDS_LENGTH_UNLIMITED) {
        initialSamples();
    } else {
        // An unkeyed type has a single instance, so its per-instance limit and its total are the
        // same limit. 10 and 10 pass, 10 and 20 fail, and 10 with an unlimited max_samples fails
        // too, because 10 differs from -1.
        c.message(!keyed && perInstance != maxSamples,
                  "For an unkeyed type, max_samples_per_instance (%d) must equal max_samples (%d) or "
                  "DDS_LENGTH_UNLIMITED.",
                  perInstance, maxSamples);
        c.message(!inRange(perInstance, 1, 100000000),
                  "max_samples_per_instance (%d) must be either within [1, 100000000] or DDS_LENGTH_UNLIMITED.",
                  perInstance);
        // Any finite per-instance limit fits under an unlimited total; comparing it with -1 would
        // reject them all.
        if (!samplesUnlimited) {
            c.message(perInstance > maxSamples,
                      "For a keyed type, max_samples_per_instance (%d) must be either no greater than max_samples "
                      "(%d) or DDS_LENGTH_UNLIMITED.",
                      perInstance, maxSamples);
        }
        initialSamples();
    }
    c.range(self->initial_instances, 1, 1000000, "initial_instances");
    // Same guard as for samples: a finite max_instances of 8 conflicts with 32 initial instances,
    // an unlimited one does not.
    c.policies(self->max_instances != DDS_LENGTH_UNLIMITED && self->initial_instances > self->max_instances,
               "max_instances", "initial_instances");
    c.range(self->instance_hash_buckets, 1, 1000000, "instance_hash_buckets", true);
    return toBoolean(c.ok());
}

// Checks that the history depth fits the tightest limit that applies to one instance. It looks at
// neither the history kind nor the validity of the limits themselves, which the two checks above
// cover.
DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(const DDS_ResourceLimitsQosPolicy *self,
                                                                 const DDS_HistoryQosPolicy *history) {
    Checker c("DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI");
    const DDS_Long depth = history->depth;
    // With no per-instance limit, one instance may use the whole of max_samples. If both are
    // unlimited, neither branch runs and any depth is accepted, even a negative one.
    if (self->max_samples_per_instance == DDS_LENGTH_UNLIMITED && self->max_samples >= 0) {
        c.message(depth < 0 || depth > self->max_samples,
                  "DDS_HistoryQosPolicy depth (%d) exceeds DDS_ResourceLimitsQosPolicy max_samples (%d) "
                  "(max_samples_per_instance is unlimited, so max_samples is the relevant limit)",
                  depth, self->max_samples);
    } else if (self->max_samples_per_instance >= 0) {
        // A finite per-instance limit takes precedence over max_samples: with a limit of 5 and
        // max_samples 100, depth 8 is reported because 8 > 5.
        c.message(depth < 0 || depth > self->max_samples_per_instance,
                  "DDS_HistoryQosPolicy depth (%d) exceeds DDS_ResourceLimitsQosPolicy max_samples_per_instance (%d)",
                  depth, self->max_samples_per_instance);
    }
    return toBoolean(c.ok());
}

// ---- Durability service conversions ----------------------------------------------

DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(const DDS_DurabilityServiceQosPolicy *self,
                                                                           PRESDurabilityServiceQosPolicy *core) {
    // Written before the kind is checked, so after DDS_RETCODE_BAD_PARAMETER core already holds
    // the new delay but still its former history and limits.
    DDS_Duration_to_ntp_time(&self->service_cleanup_delay, &core->service_cleanup_delay);
    // Only the kind is validated here. Depth and limits are passed on as they are, so consistency
    // has to be checked separately.
    if (!inRange(self->history_kind, DDS_KEEP_LAST_HISTORY_QOS, DDS_KEEP_ALL_HISTORY_QOS)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy",
                         DDS_LOG_BAD_PARAMETER_s, "history (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->history_kind = self->history_kind;
    core->history_depth = self->history_depth;
    // The braces fill the core's struct by position, so this order must follow its declaration;
    // the reverse conversion assigns by member name.
    core->resource_limits = {self->max_samples, self->max_instances, self->max_samples_per_instance};
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(
    DDS_DurabilityServiceQosPolicy *self, const PRESDurabilityServiceQosPolicy *core) {
    DDS_Duration_from_ntp_time(&self->service_cleanup_delay, &core->service_cleanup_delay);
    // The core's kind is tested before the cast below, so an unknown number never becomes a
    // DDS_HistoryQosPolicyKind. As in the other direction, the delay has already been written when
    // this fails.
    if (!inRange(core->history_kind, DDS_KEEP_LAST_HISTORY_QOS, DDS_KEEP_ALL_HISTORY_QOS)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy",
                         DDS_LOG_BAD_PARAMETER_s, "history (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->history_kind = static_cast<DDS_HistoryQosPolicyKind>(core->history_kind);
    self->history_depth = core->history_depth;
    self->max_samples = core->resource_limits.max_samples;
    self->max_instances = core->resource_limits.max_instances;
    self->max_samples_per_instance = core->resource_limits.max_samples_per_instance;
    return DDS_RETCODE_OK;
}

// ---- Instance-removal kinds ----------------------------------------------------------

DDS_Boolean DDS_DataReaderInstanceRemovalKind_parse(DDS_DataReaderInstanceRemovalKind *out, const char *text) {
    // Names are stored without the DDS_ prefix, which the lookup removes from the input, so each
    // kind needs one row for both spellings.
    static const NamedValue kKinds[] = {
        {DDS_NO_INSTANCE_REMOVAL, "NO_INSTANCE_REMOVAL"},
        {DDS_EMPTY_INSTANCE_REMOVAL, "EMPTY_INSTANCE_REMOVAL"},
        {DDS_FULLY_PROCESSED_INSTANCE_REMOVAL, "FULLY_PROCESSED_INSTANCE_REMOVAL"},
        {DDS_ANY_INSTANCE_REMOVAL, "ANY_INSTANCE_REMOVAL"},
    };
    if (text != nullptr) {
        // The prefix is matched without regard to case and removed once:
        // "dds_any_instance_removal" becomes "any_instance_removal" and matches, while a doubled
        // prefix does not. Text shorter than four characters cannot match, so text + 4 stays
        // inside the string.
        const char *bare = strncasecmp(text, "DDS_", 4) == 0 ? text + 4 : text;
        for (const NamedValue &k : kKinds) {
            // The whole name must match; an abbreviation or surrounding spaces make the parse
            // fail.
            if (strcasecmp(bare, k.name) == 0) {
                *out = static_cast<DDS_DataReaderInstanceRemovalKind>(k.value);
                return DDS_BOOLEAN_TRUE;
            }
        }
    }
    // Reached for null and for unknown text. *out is not written on this path, so the caller keeps
    // whatever value it had. A null is replaced by a word before it goes to the log's string
    // argument.
    DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_DataReaderInstanceRemovalKind_parse", OVX_LOG_PARSER_FAILURE_s,
                     text != nullptr ? text : "NULL");
    return DDS_BOOLEAN_FALSE;
}

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// The Policy objects sit in an unnamed namespace and cannot be named from other files; these
// references make them reachable without copying them. A policy added above needs its own
// reference here and a declaration in QosPolicyTables.h.
const ddsqos::Policy &ddsqos::tables::durabilityService = kDurabilityService;

const ddsqos::Policy &ddsqos::tables::history = kHistory;

const ddsqos::Policy &ddsqos::tables::resourceLimits = kResourceLimits;

const ddsqos::Policy &ddsqos::tables::writerDataLifecycle = kWriterDataLifecycle;

const ddsqos::Policy &ddsqos::tables::readerDataLifecycle = kReaderDataLifecycle;

const ddsqos::Policy &ddsqos::tables::entityFactory = kEntityFactory;
