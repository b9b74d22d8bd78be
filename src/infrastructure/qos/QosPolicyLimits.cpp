// Resource limits of data writers, data readers and participants.
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

using namespace ddsqos;

namespace {
// Bridges the C++ bool that Checker::ok() yields to the DDS_Boolean the C-style functions return,
// so the checks below can stay in plain bool until their last line.
DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }
// This sentinel is -1, below any real count. A plain "max < initial" would therefore treat
// unlimited as the smallest limit, which is why the comparisons in the checks and conversions
// below first rule it out, by testing for this value or for max >= 0.
constexpr DDS_Long kUnlimited = DDS_LENGTH_UNLIMITED;
// Both halves of the duration carry their own infinite marker, so a field set from this constant
// must take seconds and nanoseconds together.
constexpr DDS_Duration_t kInfinite = {DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE};
}  // namespace

using WriterLimits = DDS_DataWriterResourceLimitsQosPolicy;
using ReaderLimits = DDS_DataReaderResourceLimitsQosPolicy;
using ParticipantLimits = DDS_DomainParticipantResourceLimitsQosPolicy;
using Replacement = DDS_DataReaderResourceLimitsInstanceReplacementSettings;

// The initializers are positional and follow the member order of the struct, not the order of
// kWriterFields: the replacement kind is seventh here but ninth in that table. Inserting or moving
// a struct member means editing this list at the same position, otherwise the values after it
// slide onto their neighbours, and between integer members the compiler will not complain.
// kWriterPolicy points at this object for its defaults.
const WriterLimits DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT = {1,
                                                                         kUnlimited,
                                                                         kUnlimited,
                                                                         8,
                                                                         kUnlimited,
                                                                         kUnlimited,
                                                                         DDS_UNREGISTERED_INSTANCE_REPLACEMENT,
                                                                         DDS_BOOLEAN_FALSE,
                                                                         DDS_BOOLEAN_FALSE,
                                                                         1,
                                                                         kUnlimited,
                                                                         kUnlimited,
                                                                         kUnlimited,
                                                                         1,
                                                                         kUnlimited,
                                                                         {-2, -2, -2},
                                                                         DDS_BOOLEAN_FALSE};

// Positional as well. The two durations close the struct, although kReaderFields lists them ahead
// of the allocation settings and the replacement settings. The {-1, 0} pair is the value that
// DDS_DataReaderResourceLimitsQosPolicy_is_consistentI treats as automatic for
// autopurge_remote_not_alive_writer_delay. The values also have to satisfy the cross-field rules
// of that check: 4 initial and 256 per-writer fragmented samples both fit within the maximum of
// 1024.
const ReaderLimits DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT = {
    kUnlimited,
    kUnlimited,
    kUnlimited,
    kUnlimited,
    2,
    2,
    32,
    2,
    kUnlimited,
    1024,
    DDS_BOOLEAN_FALSE,
    1024,
    4,
    256,
    kUnlimited,
    DDS_BOOLEAN_TRUE,
    DDS_AUTO_MAX_TOTAL_INSTANCES,
    kUnlimited,
    2,
    kUnlimited,
    2,
    3,
    4,
    1,
    DDS_BOOLEAN_TRUE,
    1,
    kUnlimited,
    {-2, -2, -2},
    {DDS_NO_INSTANCE_REMOVAL, DDS_EMPTY_INSTANCE_REMOVAL, DDS_EMPTY_INSTANCE_REMOVAL},
    {-1, 0},
    kInfinite};

// Positional again, so the trailing remarks are the main guide to which member a number belongs
// to. The seventeen leading triples line up with the first seventeen entries of
// kParticipantFields; the eighteenth allocation, for remote topic queries, comes only after the
// ignored-entity replacement kind. Some values sit exactly on a bound of the range rules further
// down, such as 16 gather destinations (the lowest allowed) and 64 partitions (the highest), so
// narrowing those rules would make the defaults inconsistent.
const ParticipantLimits DDS_DOMAIN_PARTICIPANT_RESOURCE_LIMITS_QOS_POLICY_DEFAULT = {
    {16, kUnlimited, kUnlimited},
    {16, kUnlimited, kUnlimited},
    {4, kUnlimited, kUnlimited},
    {4, kUnlimited, kUnlimited},
    {16, kUnlimited, kUnlimited},
    {64, kUnlimited, kUnlimited},
    {64, kUnlimited, kUnlimited},
    {16, kUnlimited, kUnlimited},
    {32, kUnlimited, kUnlimited},
    {32, kUnlimited, kUnlimited},
    {8, kUnlimited, kUnlimited},
    {4, kUnlimited, kUnlimited},
    {4, kUnlimited, kUnlimited},
    {4, kUnlimited, kUnlimited},
    {4, kUnlimited, kUnlimited},
    {64, kUnlimited, kUnlimited},
    {4, kUnlimited, kUnlimited},
    4,
    4,
    1,
    1,
    4,
    16,
    16,
    4,
    32,
    32,
    1,
    1,
    1,
    1,   // hash buckets
    16,  // max_gather_destinations
    256,
    256,
    256,
    256,
    256,
    256,
    256,  // data lengths
    64,
    256,  // partitions
    DDS_BOOLEAN_FALSE,
    DDS_BOOLEAN_FALSE,
    0,
    8192,
    8192,
    kUnlimited,
    4096,  // type codes and objects
    256,
    32,
    256,  // content filter and channels
    32,
    4096,
    32,
    1024,
    32,
    1024,  // properties
    256,
    32,
    1024,
    12,
    DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT,
    {1, kUnlimited, kUnlimited},
    1,
    0,
    0,
    0,
    0,
    500};

// ---- Writer resource limits -------------------------------------------------

namespace {

// Pairs each kind with its text for the enumeration field below. The two conversions to and from
// the core accept the numbers 0 to 5, which is six values for the six names here, so a new kind
// needs both an entry in this list and a wider bound in both functions.
const NamedValue kWriterReplacementKinds[] = {
    {DDS_UNREGISTERED_INSTANCE_REPLACEMENT, "UNREGISTERED_INSTANCE_REPLACEMENT"},
    {DDS_ALIVE_INSTANCE_REPLACEMENT, "ALIVE_INSTANCE_REPLACEMENT"},
    {DDS_DISPOSED_INSTANCE_REPLACEMENT, "DISPOSED_INSTANCE_REPLACEMENT"},
    {DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT, "ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT"},
    {DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT, "DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT"},
    {DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT, "ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT"},
};

// Every entry carries its own field position, so the order here is free to differ from the struct.
// A new member normally needs an entry here, a row in kWriterMapping and a value in the default
// object. Entries given kLengthNames accept symbolic names besides digits, and cookie_max_length
// is marked hidden, which is why this policy is saved through the macro variant that deals with
// hidden fields.
const Field kWriterFields[] = {
    number(QOS_FIELD(WriterLimits, initial_concurrent_blocking_threads)),
    number(QOS_FIELD(WriterLimits, max_concurrent_blocking_threads), kLengthNames),
    number(QOS_FIELD(WriterLimits, max_remote_reader_filters)),
    number(QOS_FIELD(WriterLimits, initial_batches)),
    number(QOS_FIELD(WriterLimits, max_batches), kLengthNames),
    number(QOS_FIELD(WriterLimits, cookie_max_length), kLengthNames, kHiddenField),
    boolean(QOS_FIELD(WriterLimits, replace_empty_instances)),
    boolean(QOS_FIELD(WriterLimits, autoregister_instances)),
    enumeration(QOS_FIELD(WriterLimits, instance_replacement), kWriterReplacementKinds),
    number(QOS_FIELD(WriterLimits, initial_virtual_writers)),
    number(QOS_FIELD(WriterLimits, max_virtual_writers), kLengthNames),
    number(QOS_FIELD(WriterLimits, max_remote_readers), kLengthNames),
    number(QOS_FIELD(WriterLimits, max_app_ack_remote_readers), kLengthNames),
    number(QOS_FIELD(WriterLimits, initial_active_topic_queries)),
    number(QOS_FIELD(WriterLimits, max_active_topic_queries)),
    custom(QOS_FIELD(WriterLimits, writer_loaned_sample_allocation), kAllocationSettingsOps),
    boolean(QOS_FIELD(WriterLimits, initialize_writer_loaned_sample)),
};
// Ties the element name, the field table, the defaults and the struct size into one object.
// Comparison, saving and the reference exported at the end of the file all go through it, so a
// change to kWriterFields reaches the three of them at once.
const Policy kWriterPolicy = makePolicy("writer_resource_limits", kWriterFields,
                                        &DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT, sizeof(WriterLimits));

using PW = PRESWriterResourceLimits;
// One row serves both directions: toCore reads it from left to right and fromCore from right to
// left. The loaned-sample allocation is a nested struct on the DDS side but three separate
// integers in the core, hence the dotted paths. instance_replacement has no row because the
// conversion functions copy it by hand after a range check.
const CoreMapping kWriterMapping[] = {
    QOS_MAP(WriterLimits, initial_concurrent_blocking_threads, PW, initial_concurrent_blocking_threads, Long),
    QOS_MAP(WriterLimits, max_concurrent_blocking_threads, PW, max_concurrent_blocking_threads, Long),
    QOS_MAP(WriterLimits, max_remote_reader_filters, PW, max_remote_reader_filters, Long),
    QOS_MAP(WriterLimits, initial_batches, PW, initial_batches, Long),
    QOS_MAP(WriterLimits, max_batches, PW, max_batches, Long),
    QOS_MAP(WriterLimits, cookie_max_length, PW, cookie_max_length, Long),
    QOS_MAP(WriterLimits, replace_empty_instances, PW, replace_empty_instances, Boolean01),
    QOS_MAP(WriterLimits, autoregister_instances, PW, autoregister_instances, Boolean01),
    QOS_MAP(WriterLimits, initial_virtual_writers, PW, initial_virtual_writers, Long),
    QOS_MAP(WriterLimits, max_virtual_writers, PW, max_virtual_writers, Long),
    QOS_MAP(WriterLimits, max_remote_readers, PW, max_remote_readers, Long),
    QOS_MAP(WriterLimits, max_app_ack_remote_readers, PW, max_app_ack_remote_readers, Long),
    QOS_MAP(WriterLimits, initial_active_topic_queries, PW, initial_active_topic_queries, Long),
    QOS_MAP(WriterLimits, max_active_topic_queries, PW, max_active_topic_queries, Long),
    QOS_MAP(WriterLimits, writer_loaned_sample_allocation.initial_count, PW, loaned_sample_initial_count, Long),
    QOS_MAP(WriterLimits, writer_loaned_sample_allocation.max_count, PW, loaned_sample_max_count, Long),
    QOS_MAP(WriterLimits, writer_loaned_sample_allocation.incremental_count, PW, loaned_sample_incremental_count, Long),
    QOS_MAP(WriterLimits, initialize_writer_loaned_sample, PW, initialize_writer_loaned_sample, Boolean01),
};

}  // namespace

// The comparison is driven by the field table rather than by the raw bytes of the struct, so
// padding between members cannot make two equal policies differ.
DDS_QOS_DEFINE_EQUALS(DDS_DataWriterResourceLimitsQosPolicy, kWriterPolicy)

DDS_QOS_DEFINE_SAVE_WITH_HIDDEN(DDS_DataWriterResourceLimitsQosPolicy, kWriterPolicy)

DDS_Boolean DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(const WriterLimits *self) {
    // The Checker gathers the outcome of the calls that follow and ok() reports it at the end.
    // Note the polarity: range() is given the permitted interval, whereas policies() and policy()
    // are given the condition that makes the settings inconsistent. self is dereferenced at once
    // and must not be null.
    Checker c("DDS_DataWriterResourceLimitsQosPolicy_is_consistentI");
    const WriterLimits &w = *self;
    c.range(w.initial_concurrent_blocking_threads, 1, 10000, "initial_concurrent_blocking_threads");
    // The test for max >= 0 lets an unlimited maximum through. With an initial count of 8, a
    // maximum of 4 is reported, 8 passes, and -1 skips the comparison altogether.
    c.policies(w.max_concurrent_blocking_threads >= 0 &&
                   w.max_concurrent_blocking_threads < w.initial_concurrent_blocking_threads,
               "max_concurrent_blocking_threads", "initial_concurrent_blocking_threads");
    // The final true marks a limit that may also be unlimited, which the interval from 1 to 10000
    // would otherwise refuse, the default included.
    c.range(w.max_concurrent_blocking_threads, 1, 10000, "max_concurrent_blocking_threads", true);
    // -1 to 2147483645, compared without adding so that no value overflows.
    c.range(w.max_remote_reader_filters, -1, 2147483645, "max_remote_reader_filters");
    // Has no trailing true, because an initial count says how much to set up at the start and so
    // has to be a real number.
    c.range(w.initial_batches, 1, 100000000, "initial_batches");
    c.policies(w.max_batches >= 0 && w.max_batches < w.initial_batches, "max_batches", "initial_batches");
    c.range(w.max_batches, 1, 100000000, "max_batches", true);
    c.range(w.initial_virtual_writers, 1, 1000000, "initial_virtual_writers", true);
    c.range(w.max_virtual_writers, 1, 1000000, "max_virtual_writers", true);
    c.range(w.max_remote_readers, 1, 1000000, "max_remote_readers", true);
    c.range(w.max_app_ack_remote_readers, 1, 1000000, "max_app_ack_remote_readers", true);
    c.range(w.max_active_topic_queries, 1, 1000000, "max_active_topic_queries", true);
    c.range(w.initial_active_topic_queries, 1, 1000000, "initial_active_topic_queries");
    // Same pattern as for threads and batches: the pair counts as inconsistent only when the
    // maximum is a real number below the initial value. With the default initial value of 1, any
    // maximum that passes the range check above also passes here.
    c.policies(w.max_active_topic_queries >= 0 && w.max_active_topic_queries < w.initial_active_topic_queries,
               "max_active_topic_queries", "initial_active_topic_queries");
    // The rules inside the allocation settings belong to their own check function; only its
    // verdict is merged here, under the name of the member so that the message points to the right
    // place.
    c.nestedCheck([&] { return DDS_AllocationSettings_is_consistentI(&w.writer_loaned_sample_allocation) != 0; },
                  "writer_loaned_sample_allocation");
    return toBoolean(c.ok());
}

// Copies the mapped fields first and then works on the core struct in place. The three automatic
// counts must be resolved in this order, since the increment is derived from the initial and
// maximum counts after those have become real numbers. resource_limits is read only when the
// initial or the maximum count is automatic. If the replacement kind is refused, core has already
// been filled in except for that one field, so a caller should not use it after a failure.
DDS_ReturnCode_t DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(
    const WriterLimits *self, PRESWriterResourceLimits *core, const DDS_ResourceLimitsQosPolicy *resource_limits) {
    toCore(kWriterMapping, self, core);
    // Resolve the automatic counts of the loaned samples from the writer's
    // standard limits.
    if (core->loaned_sample_initial_count == DDS_AUTO_COUNT) {
        // One more than the writer starts with: 32 initial samples give 33 loaned samples.
        core->loaned_sample_initial_count = resource_limits->initial_samples + 1;
    }
    if (core->loaned_sample_max_count == DDS_AUTO_COUNT) {
        // Unlimited has to be carried over as it is. Adding one to it would turn -1 into 0, a
        // maximum of no samples at all. A finite maximum of 256 becomes 257.
        core->loaned_sample_max_count =
            resource_limits->max_samples == kUnlimited ? kUnlimited : resource_limits->max_samples + 1;
    }
    if (core->loaned_sample_incremental_count == DDS_AUTO_COUNT) {
        // When the pool already starts at its maximum there is nothing left to grow, so the
        // increment is 0. Otherwise it grows by its initial size: 33 initial and 257 maximum give
        // an increment of 33, while 33 and 33 give 0. Explicit counts set by the user take part in
        // this comparison too, because it looks at the core values.
        core->loaned_sample_incremental_count =
            core->loaned_sample_initial_count == core->loaned_sample_max_count ? 0 : core->loaned_sample_initial_count;
    }
    // Checked here because the value is handed to the core as it stands and the table-driven copy
    // has no means of refusing a number outside the known kinds.
    if (!inRange(self->instance_replacement, 0, 5)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy",
                         OVX_LOG_ANY_FAILURE_s, "unexpected DataWriterResourceLimitsInstanceReplacementKind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->instance_replacement = self->instance_replacement;
    return DDS_RETCODE_OK;
}

// Mirror image of the conversion above, except that automatic counts do not come back. A policy
// that went in with automatic loaned-sample counts returns with the numbers they were resolved to,
// so a round trip need not compare equal to the original.
DDS_ReturnCode_t DDS_DataWriterResourceLimitsQosPolicy_from_presentation_qos_policy(
    WriterLimits *self, const PRESWriterResourceLimits *core) {
    fromCore(kWriterMapping, self, core);
    // Runs after the mapped fields have been copied, so on failure self holds the core's values
    // everywhere except in instance_replacement, which keeps what it had before.
    if (!inRange(core->instance_replacement, 0, 5)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_DataWriterResourceLimitsQosPolicy_from_presentation_qos_policy",
                         OVX_LOG_ANY_FAILURE_s, "unexpected PRESInstanceReplacementPolicy kind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->instance_replacement = core->instance_replacement;
    return DDS_RETCODE_OK;
}

// ---- Reader resource limits -------------------------------------------------

namespace {

// Shared by the three fields of kReplacementFields, since alive, disposed and no-writers instances
// choose from the same set of removal kinds.
const NamedValue kRemovalKinds[] = {
    {DDS_NO_INSTANCE_REMOVAL, "NO_INSTANCE_REMOVAL"},
    {DDS_EMPTY_INSTANCE_REMOVAL, "EMPTY_INSTANCE_REMOVAL"},
    {DDS_FULLY_PROCESSED_INSTANCE_REMOVAL, "FULLY_PROCESSED_INSTANCE_REMOVAL"},
    {DDS_ANY_INSTANCE_REMOVAL, "ANY_INSTANCE_REMOVAL"},
};
// This field gets a list of its own because it accepts automatic values besides unlimited. The
// consistency check agrees with that by refusing only values below DDS_LENGTH_AUTO.
const NamedValue kMaxTotalInstancesNames[] = {
    {DDS_AUTO_MAX_TOTAL_INSTANCES, "AUTO_MAX_TOTAL_INSTANCES"},
    {DDS_LENGTH_AUTO, "LENGTH_AUTO"},
    {DDS_LENGTH_UNLIMITED, "LENGTH_UNLIMITED"},
};

// Describes the nested struct by itself, with positions relative to Replacement and not to
// ReaderLimits. The nested entry at the end of kReaderFields supplies the position of the struct
// within the reader policy.
const Field kReplacementFields[] = {
    enumeration(QOS_FIELD(Replacement, alive_instance_removal), kRemovalKinds),
    enumeration(QOS_FIELD(Replacement, disposed_instance_removal), kRemovalKinds),
    enumeration(QOS_FIELD(Replacement, no_writers_instance_removal), kRemovalKinds),
};
// Its defaults are the matching part of the reader's default object, so the two cannot drift
// apart. It has to be defined before kReaderFields, which refers to it.
const Policy kReplacementPolicy =
    makePolicy("instance_replacement", kReplacementFields,
               &DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT.instance_replacement, sizeof(Replacement));

// In the order of the XML element.
const Field kReaderFields[] = {
    number(QOS_FIELD(ReaderLimits, max_remote_writers), kLengthNames),
    number(QOS_FIELD(ReaderLimits, max_remote_writers_per_instance), kLengthNames),
    number(QOS_FIELD(ReaderLimits, max_samples_per_remote_writer), kLengthNames),
    number(QOS_FIELD(ReaderLimits, max_infos), kLengthNames),
    number(QOS_FIELD(ReaderLimits, initial_remote_writers)),
    number(QOS_FIELD(ReaderLimits, initial_remote_writers_per_instance)),
    number(QOS_FIELD(ReaderLimits, initial_infos)),
    number(QOS_FIELD(ReaderLimits, initial_outstanding_reads)),
    number(QOS_FIELD(ReaderLimits, max_outstanding_reads), kLengthNames),
    number(QOS_FIELD(ReaderLimits, max_samples_per_read)),
    boolean(QOS_FIELD(ReaderLimits, disable_fragmentation_support)),
    number(QOS_FIELD(ReaderLimits, max_fragmented_samples)),
    number(QOS_FIELD(ReaderLimits, initial_fragmented_samples)),
    number(QOS_FIELD(ReaderLimits, max_fragmented_samples_per_remote_writer)),
    number(QOS_FIELD(ReaderLimits, max_fragments_per_sample), kLengthNames),
    boolean(QOS_FIELD(ReaderLimits, dynamically_allocate_fragmented_samples)),
    number(QOS_FIELD(ReaderLimits, max_total_instances), kMaxTotalInstancesNames),
    number(QOS_FIELD(ReaderLimits, max_remote_virtual_writers), kLengthNames),
    number(QOS_FIELD(ReaderLimits, initial_remote_virtual_writers)),
    number(QOS_FIELD(ReaderLimits, max_remote_virtual_writers_per_instance), kLengthNames),
    number(QOS_FIELD(ReaderLimits, initial_remote_virtual_writers_per_instance)),
    number(QOS_FIELD(ReaderLimits, max_remote_writers_per_sample)),
    number(QOS_FIELD(ReaderLimits, max_query_condition_filters)),
    number(QOS_FIELD(ReaderLimits, max_app_ack_response_length)),
    boolean(QOS_FIELD(ReaderLimits, keep_minimum_state_for_instances)),
    number(QOS_FIELD(ReaderLimits, initial_topic_queries)),
    number(QOS_FIELD(ReaderLimits, max_topic_queries), kLengthNames),
    duration(QOS_FIELD(ReaderLimits, autopurge_remote_not_alive_writer_delay), kRawDuration),
    duration(QOS_FIELD(ReaderLimits, autopurge_remote_virtual_writer_delay), kRawDuration),
    custom(QOS_FIELD(ReaderLimits, shmem_ref_transfer_mode_attached_segment_allocation), kAllocationSettingsOps),
    nested(QOS_FIELD(ReaderLimits, instance_replacement), kReplacementPolicy),
};
// Plays the same role as kWriterPolicy. No entry in the table above is marked hidden, so the save
// function below can use the plain form.
const Policy kReaderPolicy = makePolicy("reader_resource_limits", kReaderFields,
                                        &DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT, sizeof(ReaderLimits));

using PR = PRESReaderResourceLimits;
// Shorthand for the usual case where the DDS field and the core field share a name. Rows whose
// names differ, such as the flattened segment allocation and the removal kinds, spell out both
// sides with QOS_MAP.
#define READER_MAP(F, CONV) QOS_MAP(ReaderLimits, F, PR, F, CONV)
// Booleans use the BooleanByte conversion here while the writer's table uses Boolean01, so a row
// copied from one table to the other needs its conversion looked at again. The nested allocation
// and replacement structs are flattened into single core fields, and the replacement kinds travel
// as plain integers.
const CoreMapping kReaderMapping[] = {
    READER_MAP(max_remote_writers, Long),
    READER_MAP(max_remote_writers_per_instance, Long),
    READER_MAP(max_samples_per_remote_writer, Long),
    READER_MAP(max_infos, Long),
    READER_MAP(initial_remote_writers, Long),
    READER_MAP(initial_remote_writers_per_instance, Long),
    READER_MAP(initial_infos, Long),
    READER_MAP(initial_outstanding_reads, Long),
    READER_MAP(max_outstanding_reads, Long),
    READER_MAP(max_samples_per_read, Long),
    READER_MAP(disable_fragmentation_support, BooleanByte),
    READER_MAP(max_fragmented_samples, Long),
    READER_MAP(initial_fragmented_samples, Long),
    READER_MAP(max_fragmented_samples_per_remote_writer, Long),
    READER_MAP(max_fragments_per_sample, Long),
    READER_MAP(dynamically_allocate_fragmented_samples, BooleanByte),
    READER_MAP(max_total_instances, Long),
    READER_MAP(max_remote_virtual_writers, Long),
    READER_MAP(initial_remote_virtual_writers, Long),
    READER_MAP(max_remote_virtual_writers_per_instance, Long),
    READER_MAP(initial_remote_virtual_writers_per_instance, Long),
    READER_MAP(max_remote_writers_per_sample, Long),
    READER_MAP(max_query_condition_filters, Long),
    READER_MAP(max_app_ack_response_length, Long),
    READER_MAP(keep_minimum_state_for_instances, BooleanByte),
    READER_MAP(initial_topic_queries, Long),
    READER_MAP(max_topic_queries, Long),
    QOS_MAP(ReaderLimits, shmem_ref_transfer_mode_attached_segment_allocation.initial_count, PR,
            shmem_segment_initial_count, Long),
    QOS_MAP(ReaderLimits, shmem_ref_transfer_mode_attached_segment_allocation.max_count, PR, shmem_segment_max_count,
            Long),
    QOS_MAP(ReaderLimits, shmem_ref_transfer_mode_attached_segment_allocation.incremental_count, PR,
            shmem_segment_incremental_count, Long),
    QOS_MAP(ReaderLimits, instance_replacement.alive_instance_removal, PR, alive_instance_removal, Long),
    QOS_MAP(ReaderLimits, instance_replacement.disposed_instance_removal, PR, disposed_instance_removal, Long),
    QOS_MAP(ReaderLimits, instance_replacement.no_writers_instance_removal, PR, no_writers_instance_removal, Long),
    READER_MAP(autopurge_remote_not_alive_writer_delay, Duration),
    READER_MAP(autopurge_remote_virtual_writer_delay, Duration),
};
#undef READER_MAP

// Only the unlimited sentinel counts as not finite. Other negative numbers still count as finite,
// so the comparisons using this helper lean on the range checks beside them to refuse such values.
bool finite(DDS_Long v) { return v != kUnlimited; }

}  // namespace

DDS_QOS_DEFINE_EQUALS(DDS_DataReaderResourceLimitsQosPolicy, kReaderPolicy)

extern "C" DDS_C_API void DDS_DataReaderResourceLimitsQosPolicy_save(const ReaderLimits *self, const ReaderLimits *base,
                                                                     OVXXMLSaveContext *context) {
    // Passes default options, in contrast to the writer and participant policies, which are saved
    // through the macro that handles hidden fields.
    save(kReaderPolicy, nullptr, self, base, SaveOptions{}, context);
}

// Accepts any combination of removal kinds. The argument is not even read, so the answer is the
// same whatever pointer is passed.
extern "C" DDS_C_API DDS_Boolean
DDS_DataReaderResourceLimitsInstanceReplacementSettings_is_consistent(const Replacement *) {
    return DDS_BOOLEAN_TRUE;
}

// Follows the same scheme as the writer check: intervals for single fields, then comparisons
// between fields that are skipped when the maximum is unlimited. isc_kind does not influence the
// result; it only decides whether the closing message about the purge delay is logged.
DDS_Boolean DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(const ReaderLimits *self,
                                                                 DDS_InstanceStateConsistencyKind isc_kind) {
    static const char *const METHOD_NAME = "DDS_DataReaderResourceLimitsQosPolicy_is_consistentI";
    Checker c(METHOD_NAME);
    const ReaderLimits &r = *self;
    c.range(r.max_remote_writers, 1, 1000000, "max_remote_writers", true);  // 1
    c.range(r.max_remote_writers_per_instance, 1, 1024, "max_remote_writers_per_instance", true);
    // Both limits must be finite before they can be compared. With 10 writers in total, 20 per
    // instance is refused since it could never be reached; if either is unlimited, the pair
    // passes.
    c.policies(finite(r.max_remote_writers) && finite(r.max_remote_writers_per_instance) &&  // 2
                   r.max_remote_writers_per_instance > r.max_remote_writers,
               "max_remote_writers_per_instance", "max_remote_writers");
    c.range(r.max_samples_per_remote_writer, 1, 5000000, "max_samples_per_remote_writer", true);  // 3
    c.range(r.max_infos, 1, 5000000, "max_info", true);
    c.range(r.initial_remote_writers, 1, 1000000, "initial_remote_writers");  // 4
    // A reader cannot start with room for more writers than it may ever have. With the default of
    // 2 initial writers, a maximum of 1 is refused while 2 is accepted.
    c.policies(finite(r.max_remote_writers) && r.max_remote_writers < r.initial_remote_writers,
               "initial_remote_writers", "max_remote_writers");
    c.range(r.initial_remote_writers_per_instance, 1, 1024, "initial_remote_writers_per_instance");  // 5
    c.policies(finite(r.max_remote_writers_per_instance) &&
                   r.max_remote_writers_per_instance < r.initial_remote_writers_per_instance,
               "initial_remote_writers_per_instance", "max_remote_writers_per_instance");
    c.range(r.initial_infos, 1, 1000000, "initial_infos");  // 6
    c.policies(finite(r.max_infos) && r.max_infos < r.initial_infos, "initial_infos", "max_infos");
    c.range(r.max_outstanding_reads, 1, 65536, "max_outstanding_reads", true);  // 7
    c.range(r.initial_outstanding_reads, 1, 65536, "initial_outstanding_reads");
    c.policies(finite(r.max_outstanding_reads) && r.max_outstanding_reads < r.initial_outstanding_reads,
               "initial_outstanding_reads", "max_outstanding_reads");
    c.range(r.max_samples_per_read, 1, 65536, "max_samples_per_read");  // 8
    c.range(r.max_fragmented_samples, 0, 1000000, "max_fragmented_samples");
    // The upper bound is itself a setting, and it has no unlimited form. The default of 4 lies
    // within 0 to 1024. If the maximum is set to 0, the initial count must be lowered to 0 as
    // well, because an initial value left at 4 then falls outside the interval.
    c.policies(!inRange(r.initial_fragmented_samples, 0, r.max_fragmented_samples),  // 9
               "initial_fragmented_samples", "max_fragmented_samples");
    // Has the same shape as the rule before it: what one remote writer may use cannot exceed what
    // the reader may hold in total, 256 against 1024 by default.
    c.policies(!inRange(r.max_fragmented_samples_per_remote_writer, 0, r.max_fragmented_samples),  // 10
               "max_fragmented_samples_per_remote_writer", "max_fragmented_samples");
    // Zero is refused because a sample could then have no fragments. The default, unlimited,
    // passes.
    c.policy(r.max_fragments_per_sample == 0, "max_fragments_per_sample");  // 11
    // Bounded only from below, so that unlimited and the automatic value stay acceptable next to
    // ordinary counts.
    c.policy(r.max_total_instances < DDS_LENGTH_AUTO, "max_total_instances");
    c.range(r.max_remote_virtual_writers, 1, 1000000, "max_remote_virtual_writers", true);  // 12
    c.range(r.initial_remote_virtual_writers, 1, 1000000, "initial_remote_virtual_writers");
    c.range(r.max_remote_virtual_writers_per_instance, 1, 1024, "max_remote_virtual_writers_per_instance", true);
    c.range(r.initial_remote_virtual_writers_per_instance, 1, 1024, "initial_remote_virtual_writers_per_instance");
    c.policies(finite(r.max_remote_virtual_writers_per_instance) &&  // 13
                   r.max_remote_virtual_writers_per_instance < r.initial_remote_virtual_writers_per_instance,
               "initial_remote_virtual_writers_per_instance", "max_remote_virtual_writers_per_instance");
    // The virtual-writer counterpart of the second rule above, again compared only when both
    // limits are finite.
    c.policies(finite(r.max_remote_virtual_writers) && finite(r.max_remote_virtual_writers_per_instance) &&
                   r.max_remote_virtual_writers_per_instance > r.max_remote_virtual_writers,
               "max_remote_virtual_writers_per_instance", "max_remote_virtual_writers");
    c.range(r.max_query_condition_filters, 0, 32, "max_query_condition_filters");  // 14
    c.range(r.max_remote_writers_per_sample, 1, 1024, "max_remote_writers_per_sample");
    // This one is easily tripped when only max_remote_writers is lowered. The default for writers
    // per sample is 3, so setting max_remote_writers to 2 fails here until
    // max_remote_writers_per_sample is reduced too.
    c.policies(finite(r.max_remote_writers) && r.max_remote_writers < r.max_remote_writers_per_sample,
               "max_remote_writers_per_sample", "max_remote_writers");
    c.range(r.max_app_ack_response_length, 0, 32768, "max_app_ack_response_length");  // 15
    c.range(r.max_topic_queries, 1, 1000000, "max_topic_queries", true);
    c.range(r.initial_topic_queries, 1, 1000000, "initial_topic_queries");
    c.policies(finite(r.max_topic_queries) && r.max_topic_queries < r.initial_topic_queries, "initial_topic_queries",
               "max_topic_queries");
    // The allocation settings judge themselves, as in the writer check, and their verdict is
    // merged under the member name.
    c.nestedCheck(  // 16
        [&] { return DDS_AllocationSettings_is_consistentI(&r.shmem_ref_transfer_mode_attached_segment_allocation); },
        "shmem_ref_transfer_mode_attached_segment_allocation");
    const DDS_Duration_t &delay = r.autopurge_remote_not_alive_writer_delay;  // 17
    // Exactly -1 seconds and 0 nanoseconds means automatic, which is also the default. It must be
    // recognised before the sign test below, which would otherwise refuse it as negative. Any
    // other pair, {-1, 5} included, is treated as an ordinary duration.
    const bool automatic = delay.sec == -1 && delay.nanosec == 0;
    // An explicit delay has to be greater than zero, so {0, 0} is refused while {0, 1} passes.
    c.messageWith(OVX_LOG_INCONSISTENT_FAILURE_TEMPLATE, !automatic && !DDS_Duration_isPositive(&delay),
                  "autopurge_remote_not_alive_writer_delay (sec: %d, nanosec: %u) is less than or equal to zero.",
                  delay.sec, delay.nanosec);
    // Gives advice only: it leaves the Checker alone, so the policy still counts as consistent. An
    // explicit delay of 10 seconds with any kind other than DDS_RECOVER_INSTANCE_STATE_CONSISTENCY
    // logs the message and yields true. Testing ok() first keeps the hint from appearing next to a
    // real error.
    if (c.ok() && !automatic && isc_kind != DDS_RECOVER_INSTANCE_STATE_CONSISTENCY) {  // 18
        DDSLog_messageParamString(OVX_LOG_BIT_LOCAL, DDS_QOS_SUBMODULE, METHOD_NAME,
                                  OVX_LOG_INCONSISTENT_FAILURE_TEMPLATE,
                                  "Setting non-default value for autopurge_remote_not_alive_writer_delay (sec: %d, "
                                  "nanosec: %u) while Instance State Consistency is disabled will have no effect.",
                                  delay.sec, delay.nanosec);
    }
    return toBoolean(c.ok());
}

// A pure table copy. Unlike the writer's conversion it resolves no automatic counts and refuses
// nothing, hence the void return: automatic values in the segment allocation reach the core
// unchanged.
void DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(const ReaderLimits *self,
                                                                      PRESReaderResourceLimits *core) {
    toCore(kReaderMapping, self, core);
}

// Uses the same table in reverse. Since nothing was resolved on the way in, automatic values come
// back as they were.
void DDS_DataReaderResourceLimitsQosPolicy_from_presentation_qos_policy(ReaderLimits *self,
                                                                        const PRESReaderResourceLimits *core) {
    fromCore(kReaderMapping, self, core);
}

// ---- Participant resource limits -------------------------------------------------

namespace {

using PL = ParticipantLimits;
// Labels for ignored_entity_replacement_kind; the first one is the default.
const NamedValue kIgnoredEntityReplacementKinds[] = {
    {DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT, "NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT"},
    {DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT, "NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT"},
};

// The two commonest kinds of entry get a short form. Both macros are removed right after the
// table, so fields that need names or flags are written out in full.
#define PL_ALLOC(F) custom(QOS_FIELD(PL, F), kAllocationSettingsOps)
#define PL_NUM(F) number(QOS_FIELD(PL, F))
// Four entries are marked hidden: inter_participant_data_max_length,
// default_partition_matches_all, allow_no_partitions and plugin_info_parameter_max_length. They
// stay in the table so that comparison and saving still see them.
// shmem_ref_transfer_mode_max_segments is the single unsigned field and must keep its own entry
// kind. An entry here does not add a range check; those come from the separate rule tables below.
const Field kParticipantFields[] = {
    PL_ALLOC(local_writer_allocation),
    PL_ALLOC(local_reader_allocation),
    PL_ALLOC(local_publisher_allocation),
    PL_ALLOC(local_subscriber_allocation),
    PL_ALLOC(local_topic_allocation),
    PL_ALLOC(remote_writer_allocation),
    PL_ALLOC(remote_reader_allocation),
    PL_ALLOC(remote_participant_allocation),
    PL_ALLOC(matching_writer_reader_pair_allocation),
    PL_ALLOC(matching_reader_writer_pair_allocation),
    PL_ALLOC(ignored_entity_allocation),
    PL_ALLOC(content_filtered_topic_allocation),
    PL_ALLOC(content_filter_allocation),
    PL_ALLOC(read_condition_allocation),
    PL_ALLOC(query_condition_allocation),
    PL_ALLOC(outstanding_asynchronous_sample_allocation),
    PL_ALLOC(flow_controller_allocation),
    PL_NUM(local_writer_hash_buckets),
    PL_NUM(local_reader_hash_buckets),
    PL_NUM(local_publisher_hash_buckets),
    PL_NUM(local_subscriber_hash_buckets),
    PL_NUM(local_topic_hash_buckets),
    PL_NUM(remote_writer_hash_buckets),
    PL_NUM(remote_reader_hash_buckets),
    PL_NUM(remote_participant_hash_buckets),
    PL_NUM(matching_writer_reader_pair_hash_buckets),
    PL_NUM(matching_reader_writer_pair_hash_buckets),
    PL_NUM(ignored_entity_hash_buckets),
    PL_NUM(content_filtered_topic_hash_buckets),
    PL_NUM(content_filter_hash_buckets),
    PL_NUM(flow_controller_hash_buckets),
    PL_NUM(max_gather_destinations),
    PL_NUM(participant_user_data_max_length),
    number(QOS_FIELD(PL, inter_participant_data_max_length), kHiddenField),
    PL_NUM(topic_data_max_length),
    PL_NUM(publisher_group_data_max_length),
    PL_NUM(subscriber_group_data_max_length),
    PL_NUM(writer_user_data_max_length),
    PL_NUM(reader_user_data_max_length),
    PL_NUM(max_partitions),
    PL_NUM(max_partition_cumulative_characters),
    boolean(QOS_FIELD(PL, default_partition_matches_all), kHiddenField),
    boolean(QOS_FIELD(PL, allow_no_partitions), kHiddenField),
    PL_NUM(type_code_max_serialized_length),
    PL_NUM(type_object_max_serialized_length),
    PL_NUM(serialized_type_object_dynamic_allocation_threshold),
    number(QOS_FIELD(PL, type_object_max_deserialized_length), kLengthNames),
    PL_NUM(deserialized_type_object_dynamic_allocation_threshold),
    PL_NUM(contentfilter_property_max_length),
    PL_NUM(channel_seq_max_length),
    PL_NUM(channel_filter_expression_max_length),
    PL_NUM(participant_property_list_max_length),
    PL_NUM(participant_property_string_max_length),
    PL_NUM(writer_property_list_max_length),
    PL_NUM(writer_property_string_max_length),
    PL_NUM(reader_property_list_max_length),
    PL_NUM(reader_property_string_max_length),
    number(QOS_FIELD(PL, plugin_info_parameter_max_length), kHiddenField),
    PL_NUM(max_endpoint_groups),
    PL_NUM(max_endpoint_group_cumulative_characters),
    PL_NUM(transport_info_list_max_length),
    enumeration(QOS_FIELD(PL, ignored_entity_replacement_kind), kIgnoredEntityReplacementKinds),
    PL_ALLOC(remote_topic_query_allocation),
    PL_NUM(remote_topic_query_hash_buckets),
    PL_NUM(writer_data_tag_list_max_length),
    PL_NUM(writer_data_tag_string_max_length),
    PL_NUM(reader_data_tag_list_max_length),
    PL_NUM(reader_data_tag_string_max_length),
    unsignedNumber(QOS_FIELD(PL, shmem_ref_transfer_mode_max_segments)),
};
#undef PL_ALLOC
#undef PL_NUM
// The element name is "resource_limits" with no participant prefix, unlike the names of the writer
// and reader policies.
const Policy kParticipantPolicy = makePolicy("resource_limits", kParticipantFields,
                                             &DDS_DOMAIN_PARTICIPANT_RESOURCE_LIMITS_QOS_POLICY_DEFAULT, sizeof(PL));

// Couples the text shown in a message with the position of a member, which lets the consistency
// check walk the struct in loops instead of naming every field in code.
struct Named {
    const char *name;
    std::size_t offset;
};
// Builds the name and the position from the same token, so a message cannot name one member while
// the check reads another. It is needed by the rule tables too and is therefore removed only after
// the last of them.
#define PL_NAMED(F) \
    Named { #F, offsetof(PL, F) }

// The allocation settings in the order they are checked.
const Named kCheckedAllocations[] = {
    PL_NAMED(local_writer_allocation),
    PL_NAMED(local_reader_allocation),
    PL_NAMED(local_publisher_allocation),
    PL_NAMED(local_subscriber_allocation),
    PL_NAMED(local_topic_allocation),
    PL_NAMED(remote_writer_allocation),
    PL_NAMED(remote_reader_allocation),
    PL_NAMED(remote_participant_allocation),
    PL_NAMED(remote_topic_query_allocation),
    PL_NAMED(matching_writer_reader_pair_allocation),
    PL_NAMED(matching_reader_writer_pair_allocation),
    PL_NAMED(ignored_entity_allocation),
    PL_NAMED(content_filtered_topic_allocation),
    PL_NAMED(content_filter_allocation),
    PL_NAMED(read_condition_allocation),
    PL_NAMED(query_condition_allocation),
    PL_NAMED(outstanding_asynchronous_sample_allocation),
    PL_NAMED(flow_controller_allocation),
};

// Both bounds are inclusive. The field must be a DDS_Long, because longAt reads it as one.
struct RangeRule {
    Named field;
    DDS_Long lo, hi;
};
// Holds more than hash buckets: data lengths, partitions, content filter, type code and serialized
// type object limits are here as well. The entries for type_object_max_serialized_length and its
// threshold must remain in this table, since the consistency check compares those two right after
// running it. An upper bound of 0x7fffffff is the largest DDS_Long, so such a rule refuses only
// negative values.
const RangeRule kHashBucketRules[] = {
    {PL_NAMED(local_writer_hash_buckets), 1, 10000},
    {PL_NAMED(local_reader_hash_buckets), 1, 10000},
    {PL_NAMED(local_publisher_hash_buckets), 1, 10000},
    {PL_NAMED(local_subscriber_hash_buckets), 1, 10000},
    {PL_NAMED(local_topic_hash_buckets), 1, 10000},
    {PL_NAMED(remote_writer_hash_buckets), 1, 10000},
    {PL_NAMED(remote_reader_hash_buckets), 1, 10000},
    {PL_NAMED(remote_participant_hash_buckets), 1, 10000},
    {PL_NAMED(matching_writer_reader_pair_hash_buckets), 1, 10000},
    {PL_NAMED(matching_reader_writer_pair_hash_buckets), 1, 10000},
    {PL_NAMED(ignored_entity_hash_buckets), 1, 10000},
    {PL_NAMED(content_filtered_topic_hash_buckets), 1, 10000},
    {PL_NAMED(content_filter_hash_buckets), 1, 10000},
    {PL_NAMED(flow_controller_hash_buckets), 1, 10000},
    {PL_NAMED(max_gather_destinations), 16, 1000000},
    {PL_NAMED(participant_user_data_max_length), 0, 0x7fffffff},
    {PL_NAMED(topic_data_max_length), 0, 0x7fffffff},
    {PL_NAMED(publisher_group_data_max_length), 0, 0x7fffffff},
    {PL_NAMED(subscriber_group_data_max_length), 0, 0x7fffffff},
    {PL_NAMED(writer_user_data_max_length), 0, 0x7fffffff},
    {PL_NAMED(reader_user_data_max_length), 0, 0x7fffffff},
    {PL_NAMED(max_partitions), 0, 64},
    {PL_NAMED(max_partition_cumulative_characters), 0, 256},
    {PL_NAMED(contentfilter_property_max_length), 0, 65535},
    {PL_NAMED(channel_filter_expression_max_length), 0, 65535},
    {PL_NAMED(type_code_max_serialized_length), 0, 65535},
    {PL_NAMED(type_object_max_serialized_length), 0, 0x7fffffff},
    {PL_NAMED(serialized_type_object_dynamic_allocation_threshold), 0, 0x7fffffff},
};
// The lower bound of -1 lets the deserialized length be unlimited, which the serialized length in
// the table above may not be. The two rules form a separate table so that they run just before the
// comparison that depends on them.
const RangeRule kDeserializedRules[] = {
    {PL_NAMED(type_object_max_deserialized_length), -1, 0x7fffffff},
    {PL_NAMED(deserialized_type_object_dynamic_allocation_threshold), 0, 0x7fffffff},
};
// Checked last, as nothing later in the consistency check depends on these fields. The final entry
// is written by hand because its message text includes the interval; changing the limit of 100
// means changing both the text and the number.
const RangeRule kLengthRules[] = {
    {PL_NAMED(participant_property_list_max_length), 0, 65535},
    {PL_NAMED(participant_property_string_max_length), 0, 65535},
    {PL_NAMED(writer_property_list_max_length), 0, 65535},
    {PL_NAMED(writer_property_string_max_length), 0, 65535},
    {PL_NAMED(reader_property_list_max_length), 0, 65535},
    {PL_NAMED(reader_property_string_max_length), 0, 65535},
    {PL_NAMED(writer_data_tag_list_max_length), 0, 65535},
    {PL_NAMED(writer_data_tag_string_max_length), 0, 65535},
    {PL_NAMED(reader_data_tag_list_max_length), 0, 65535},
    {PL_NAMED(reader_data_tag_string_max_length), 0, 65535},
    {PL_NAMED(max_endpoint_groups), 0, 65535},
    {PL_NAMED(max_endpoint_group_cumulative_characters), 0, 65535},
    {{"transport_info_list_max_length: range [0, 100]", offsetof(PL, transport_info_list_max_length)}, 0, 100},
};
#undef PL_NAMED

// Copying the bytes reads the member without forming a DDS_Long pointer from a char pointer. The
// offset has to come from offsetof on a DDS_Long member of PL; any other offset would give a
// meaningless number.
DDS_Long longAt(const PL &self, std::size_t offset) {
    DDS_Long v;
    std::memcpy(&v, reinterpret_cast<const char *>(&self) + offset, sizeof(v));
    return v;
}

// The array length is deduced from the argument, so adding a row to a rule table is enough to have
// it checked. Passing a pointer instead of the array would not compile.
template <std::size_t N>
void checkRanges(Checker &c, const PL &self, const RangeRule (&rules)[N]) {
    for (const RangeRule &r : rules) {
        c.range(longAt(self, r.field.offset), r.lo, r.hi, r.field.name);
    }
}

// Only logs. It takes no Checker, so a threshold above its maximum never makes the policy
// inconsistent; the conversion further down lowers the value instead.
void warnThreshold(const char *method, const char *threshold, const char *maximum, const char *note) {
    DDSLog_warn(DDS_QOS_SUBMODULE, method, DDS_LOG_INCONSISTENT_POLICIES_sss, threshold, maximum, note);
}

}  // namespace

// A missing pointer is reported and nothing is written. Otherwise the fields receive the defaults
// through the policy description.
extern "C" DDS_C_API void DDS_DomainParticipantResourceLimitsQosPolicy_initialize(PL *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_DomainParticipantResourceLimitsQosPolicy_initialize",
                                 "self")) {
        initialize(kParticipantPolicy, self);
    }
}

// Produces the same values as the initialize function above, but makes no argument check of its
// own.
extern "C" DDS_C_API void DDS_DomainParticipantResourceLimitsQosPolicy_get_default(PL *self) {
    initialize(kParticipantPolicy, self);
}

// The policy consists of plain values and owns no memory, so there is nothing to release. The call
// exists for symmetry with initialize and does no more than report a missing pointer.
extern "C" DDS_C_API void DDS_DomainParticipantResourceLimitsQosPolicy_finalize(PL *self) {
    DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_DomainParticipantResourceLimitsQosPolicy_finalize", "self");
}

extern "C" DDS_C_API PL *DDS_DomainParticipantResourceLimitsQosPolicy_copy(PL *dst, const PL *src) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantResourceLimitsQosPolicy_copy";
    // The source is tested first and the test stops there, so when both pointers are missing only
    // src is reported. In either case dst is left untouched and the caller gets null.
    if (DDS_Argument_isMissingI(src, DDS_QOS_SUBMODULE, METHOD_NAME, "src") ||
        DDS_Argument_isMissingI(dst, DDS_QOS_SUBMODULE, METHOD_NAME, "dst")) {
        return nullptr;
    }
    *dst = *src;
    // Plain assignment is enough because the fields are values, with no strings or sequences to
    // duplicate. Returning dst lets the caller tell success from failure.
    return dst;
}

// Every field takes part, the hidden ones included.
DDS_QOS_DEFINE_EQUALS(DDS_DomainParticipantResourceLimitsQosPolicy, kParticipantPolicy)

extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(const PL *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent";
    Checker c(METHOD_NAME);
    // Each allocation is reached by its offset and passed to the common allocation check, with the
    // member name for the message. An allocation added to the struct must also be added to
    // kCheckedAllocations, or this loop will pass over it. self is used directly and must not be
    // null.
    for (const Named &a : kCheckedAllocations) {
        const auto *settings =
            reinterpret_cast<const DDS_AllocationSettings_t *>(reinterpret_cast<const char *>(self) + a.offset);
        c.nestedCheck([&] { return DDS_AllocationSettings_is_consistentI(settings) != 0; }, a.name);
    }
    checkRanges(c, *self, kHashBucketRules);
    // Relies on the table just checked having confirmed that both lengths are not negative, hence
    // the ok() test. Lowering the maximum to 4096 while the threshold stays at 8192 triggers the
    // warning, yet the policy remains consistent, because the conversion to discovery limits will
    // use 4096. The equal defaults, 8192 and 8192, stay silent.
    if (c.ok() && self->type_object_max_serialized_length < self->serialized_type_object_dynamic_allocation_threshold) {
        warnThreshold(METHOD_NAME, "serialized_type_object_dynamic_allocation_threshold",
                      "type_object_max_serialized_length",
                      "serialized_type_object_dynamic_allocation_threshold will be adjusted with "
                      "type_object_max_serialized_length.");
    }
    checkRanges(c, *self, kDeserializedRules);
    // Needs the extra test for unlimited because -1 is below any permitted threshold and would
    // cause a warning for the default settings, where the maximum is unlimited and the threshold
    // is 4096.
    if (c.ok() && self->type_object_max_deserialized_length != kUnlimited &&
        self->type_object_max_deserialized_length < self->deserialized_type_object_dynamic_allocation_threshold) {
        warnThreshold(METHOD_NAME, "deserialized_type_object_dynamic_allocation_threshold",
                      "type_object_max_deserialized_length",
                      "deserialized_type_object_dynamic_allocation_threshold will be adjusted with "
                      "type_object_max_deserialized_length.");
    }
    checkRanges(c, *self, kLengthRules);
    return toBoolean(c.ok());
}

DDS_QOS_DEFINE_SAVE_WITH_HIDDEN(DDS_DomainParticipantResourceLimitsQosPolicy, kParticipantPolicy)

DDS_ReturnCode_t DDS_DomainParticipantResourceLimitsQosPolicy_to_sdp_property(const PL *self,
                                                                              PRESParticipantDiscoveryLimits *out) {
    // Copies into the discovery limits only the fields they need. A refusal leaves out partly
    // written: the six user, topic and group data lengths are already stored by then, and
    // max_partitions too if the second test is the one that fails.
    static const char *const METHOD_NAME = "DDS_DomainParticipantResourceLimitsQosPolicy_to_sdp_property";
    out->participant_user_data_max_length = self->participant_user_data_max_length;
    out->topic_data_max_length = self->topic_data_max_length;
    out->publisher_group_data_max_length = self->publisher_group_data_max_length;
    out->writer_user_data_max_length = self->writer_user_data_max_length;
    out->subscriber_group_data_max_length = self->subscriber_group_data_max_length;
    out->reader_user_data_max_length = self->reader_user_data_max_length;
    // Repeats the interval from kHashBucketRules, so this conversion does not depend on the
    // consistency check having run. A change to the limit of 64, or of 256 below, has to be made
    // in both places. Failure gives DDS_RETCODE_ERROR here, not the DDS_RETCODE_BAD_PARAMETER of
    // the writer conversions.
    if (!inRange(self->max_partitions, 0, 64)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "max_partitions");
        return DDS_RETCODE_ERROR;
    }
    out->max_partitions = self->max_partitions;
    if (!inRange(self->max_partition_cumulative_characters, 0, 256)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         "max_partition_cumulative_characters");
        return DDS_RETCODE_ERROR;
    }
    out->max_partition_cumulative_characters = self->max_partition_cumulative_characters;
    // Yields the smaller of the two numbers, with unlimited counting as larger than any value. A
    // threshold of 8192 under a maximum of 4096 becomes 4096, and 4096 under an unlimited maximum
    // stays 4096; without the first test the latter would come out as -1.
    auto threshold = [](DDS_Long value, DDS_Long maximum) {
        return maximum == kUnlimited || value < maximum ? value : maximum;
    };
    out->type_code_max_serialized_length = self->type_code_max_serialized_length;
    out->type_object_max_serialized_length = self->type_object_max_serialized_length;
    // This is the adjustment announced by the warnings in the consistency check. It changes only
    // the copy in out, so the caller's policy keeps the threshold the user wrote.
    out->serialized_type_object_dynamic_allocation_threshold =
        threshold(self->serialized_type_object_dynamic_allocation_threshold, self->type_object_max_serialized_length);
    out->type_object_max_deserialized_length = self->type_object_max_deserialized_length;
    out->deserialized_type_object_dynamic_allocation_threshold = threshold(
        self->deserialized_type_object_dynamic_allocation_threshold, self->type_object_max_deserialized_length);
    out->contentfilter_property_max_length = self->contentfilter_property_max_length;
    out->channel_seq_max_length = self->channel_seq_max_length;
    out->channel_filter_expression_max_length = self->channel_filter_expression_max_length;
    return DDS_RETCODE_OK;
}

// Applies a floor of 1070. The default writer property string length of 1024 is raised to 1070,
// 2000 stays as it is, and zero or a negative length also gives 1070.
extern "C" DDS_C_API DDS_Long
DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedWriterMaxPropertyStringLength(DDS_Long length) {
    return length > 1070 ? length : 1070;
}

// Delegates to the writer's version so that both sides share a single floor; changing the number
// there changes it for readers as well.
extern "C" DDS_C_API DDS_Long
DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedReaderMaxPropertyStringLength(DDS_Long length) {
    return DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedWriterMaxPropertyStringLength(length);
}

// The XML engine records field positions in 16 bits.
static_assert(sizeof(ParticipantLimits) < 65536 && sizeof(ReaderLimits) < 65536 && sizeof(WriterLimits) < 65536);

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// The policy objects have internal linkage, so this reference is the way other source files get at
// them. It is an alias and not a copy, which means the XML reader works from the same table that
// comparison and saving use here.
const ddsqos::Policy &ddsqos::tables::writerResourceLimits = kWriterPolicy;

// Reaches the replacement settings as well, since kReaderPolicy refers to kReplacementPolicy
// through its nested entry and no separate reference is needed for them.
const ddsqos::Policy &ddsqos::tables::readerResourceLimits = kReaderPolicy;

// Exposes the hidden fields along with the rest, as the reference covers the whole participant
// table with its flags.
const ddsqos::Policy &ddsqos::tables::participantResourceLimits = kParticipantPolicy;
