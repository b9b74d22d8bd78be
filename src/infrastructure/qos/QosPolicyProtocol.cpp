// Reliable writer and reader protocol settings and the writer and reader
// protocol policies that hold them.
#include <cstring>

#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

using namespace ddsqos;

namespace {
// Holds the defaults, field tables and consistency rules for the reliable writer and reader
// protocols and for the two policies that embed them. One table per struct drives equality and
// saving through the shared policy engine, and a second table for each protocol converts its
// settings to and from the core's property struct. Consistency is checked by hand, because many
// rules compare one field with another. The outer policies delegate to the embedded protocol's
// table and check, and the closing definitions expose the same tables to the XML reader.
DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }
// A year of 365 days in seconds: 365 * 86400 = 31536000. It is the upper limit passed to most of
// the duration checks below.
constexpr DDS_Long kOneYear = 31536000;
// 24 * 3600 seconds, the tighter limit used for the writer's two nack response delays.
constexpr DDS_Long kOneDay = 86400;
}  // namespace

// Values are positional and must follow the struct's member order. Durations are {seconds,
// nanoseconds}, so {0, 200000000} is 0.2 seconds. The set has to satisfy the writer's own
// consistency check: for example low_watermark 0 is below high_watermark 1, the fast heartbeat
// period does not exceed the normal one, and both send window sizes are -1 together.
const DDS_RtpsReliableWriterProtocol_t DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT = {
    0,                  // low_watermark
    1,                  // high_watermark
    {0, 200000000},     // heartbeat_period
    {0, 200000000},     // fast_heartbeat_period
    {0, 200000000},     // late_joiner_heartbeat_period
    {-1, 0},            // virtual_heartbeat_period
    -1,                 // samples_per_virtual_heartbeat
    150,                // max_heartbeat_retries
    DDS_BOOLEAN_FALSE,  // inactivate_nonprogressing_readers
    8,                  // heartbeats_per_max_samples
    {0, 0},             // min_nack_response_delay
    {0, 200000000},     // max_nack_response_delay
    {0, 0},             // nack_suppression_duration
    131072,             // max_bytes_per_nack_response
    {0, 1000000},       // disable_positive_acks_min_sample_keep_duration
    {1, 0},             // disable_positive_acks_max_sample_keep_duration
    {0, 100000},        // disable_positive_acks_sample_min_separation
    DDS_BOOLEAN_TRUE,   // disable_positive_acks_enable_adaptive_sample_keep_duration
    DDS_BOOLEAN_FALSE,  // disable_positive_acks_enable_spin_wait
    95,                 // disable_positive_acks_decrease_sample_keep_duration_factor
    150,                // disable_positive_acks_increase_sample_keep_duration_factor
    -1,                 // min_send_window_size
    -1,                 // max_send_window_size
    {3, 0},             // send_window_update_period
    105,                // send_window_increase_factor
    70,                 // send_window_decrease_factor
    DDS_BOOLEAN_FALSE,  // enable_multicast_periodic_heartbeat
    2,                  // multicast_resend_threshold
    DDS_BOOLEAN_FALSE,  // disable_repair_piggyback_heartbeat
};

// The reliable writer default is copied into this object, so it must be defined above it: objects
// in one source file are initialized in the order they are defined, and a later definition could
// be read before it had its values.
const DDS_DataWriterProtocolQosPolicy DDS_DATA_WRITER_PROTOCOL_QOS_POLICY_DEFAULT = {
    {{0}},
    0,
    DDS_BOOLEAN_TRUE,
    DDS_BOOLEAN_FALSE,
    DDS_BOOLEAN_FALSE,
    DDS_BOOLEAN_FALSE,
    DDS_BOOLEAN_TRUE,
    DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT,
    {-1, 0xffffffffu},
    DDS_BOOLEAN_FALSE,
    DDS_BOOLEAN_FALSE,
};

const DDS_RtpsReliableReaderProtocol_t DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT = {
    {0, 0}, {0, 500000000}, {0, 62500000}, {5, 0}, 256, {0, 0}, {5, 0}, {0, 0}, 1,
};

// Embeds the reader protocol default above by value, so the same definition order is needed as for
// the writer policy.
const DDS_DataReaderProtocolQosPolicy DDS_DATA_READER_PROTOCOL_QOS_POLICY_DEFAULT = {
    {{0}},
    0,
    DDS_BOOLEAN_FALSE,
    DDS_BOOLEAN_FALSE,
    DDS_BOOLEAN_FALSE,
    DDS_BOOLEAN_FALSE,
    DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT,
    DDS_BOOLEAN_FALSE,
    DDS_BOOLEAN_FALSE,
};

namespace {

using Writer = DDS_RtpsReliableWriterProtocol_t;
using Reader = DDS_RtpsReliableReaderProtocol_t;

// Equality compares the bytes of the whole struct. The copy and release slots stay null because a
// GUID is a plain value that owns no memory.
const FieldOps kGuidOps = {
    sizeof(DDS_GUID_t),
    [](const void *a, const void *b) { return std::memcmp(a, b, sizeof(DDS_GUID_t)) == 0; },
    nullptr,
    nullptr,
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        DDS_GUID_save(tag, static_cast<const DDS_GUID_t *>(self), static_cast<const DDS_GUID_t *>(base), context);
        // Success is taken from the context's error state after the helper has run.
        return context->error == 0;
    },
};

// Compares the two halves by name, so the result depends only on high and low and not on how the
// struct is laid out. As with the GUID, there is nothing to deep copy or release.
const FieldOps kSequenceNumberOps = {
    sizeof(DDS_SequenceNumber_t),
    [](const void *a, const void *b) {
        const auto *x = static_cast<const DDS_SequenceNumber_t *>(a);
        const auto *y = static_cast<const DDS_SequenceNumber_t *>(b);
        return x->high == y->high && x->low == y->low;
    },
    nullptr,
    nullptr,
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        DDS_XMLHelper_save_sequence_number(tag, static_cast<const DDS_SequenceNumber_t *>(self),
                                           static_cast<const DDS_SequenceNumber_t *>(base), context);
        return context->error == 0;
    },
};

// Gives the value 0 a name for the hexadecimal object id fields. Both protocol policies default to
// 0 there, so the default has a readable form.
const NamedValue kRtpsObjectIdNames[] = {{0, "RTPS_AUTO_ID"}};

// Durations compare with DDS_Duration_compare: any two infinite ones match.
constexpr unsigned kCmp = kCompareDuration;

// One row per setting, used for equality and saving. Counts that may be unlimited carry
// kLengthNames, which gives special values a name in place of a bare number.
// disable_positive_acks_sample_min_separation is marked hidden, so saving it depends on
// includeHidden, but it is still validated and still passed to the core. A new member needs a row
// here, a default, a core mapping and, where its range matters, a check.
const Field kWriterFields[] = {
    number(QOS_FIELD(Writer, low_watermark)),
    number(QOS_FIELD(Writer, high_watermark), kLengthNames),
    duration(QOS_FIELD(Writer, heartbeat_period), kCmp),
    duration(QOS_FIELD(Writer, fast_heartbeat_period), kCmp),
    duration(QOS_FIELD(Writer, late_joiner_heartbeat_period), kCmp),
    duration(QOS_FIELD(Writer, virtual_heartbeat_period), kCmp),
    number(QOS_FIELD(Writer, samples_per_virtual_heartbeat), kLengthNames),
    number(QOS_FIELD(Writer, max_heartbeat_retries), kLengthNames),
    boolean(QOS_FIELD(Writer, inactivate_nonprogressing_readers)),
    number(QOS_FIELD(Writer, heartbeats_per_max_samples), kLengthNames),
    duration(QOS_FIELD(Writer, min_nack_response_delay), kCmp),
    duration(QOS_FIELD(Writer, max_nack_response_delay), kCmp),
    duration(QOS_FIELD(Writer, nack_suppression_duration), kCmp),
    number(QOS_FIELD(Writer, max_bytes_per_nack_response)),
    duration(QOS_FIELD(Writer, disable_positive_acks_min_sample_keep_duration), kCmp),
    duration(QOS_FIELD(Writer, disable_positive_acks_max_sample_keep_duration), kCmp),
    duration(QOS_FIELD(Writer, disable_positive_acks_sample_min_separation), kCmp | kHiddenField),
    boolean(QOS_FIELD(Writer, disable_positive_acks_enable_adaptive_sample_keep_duration)),
    boolean(QOS_FIELD(Writer, disable_positive_acks_enable_spin_wait)),
    number(QOS_FIELD(Writer, disable_positive_acks_decrease_sample_keep_duration_factor)),
    number(QOS_FIELD(Writer, disable_positive_acks_increase_sample_keep_duration_factor)),
    number(QOS_FIELD(Writer, min_send_window_size), kLengthNames),
    number(QOS_FIELD(Writer, max_send_window_size), kLengthNames),
    duration(QOS_FIELD(Writer, send_window_update_period), kCmp),
    number(QOS_FIELD(Writer, send_window_increase_factor)),
    number(QOS_FIELD(Writer, send_window_decrease_factor)),
    boolean(QOS_FIELD(Writer, enable_multicast_periodic_heartbeat)),
    number(QOS_FIELD(Writer, multicast_resend_threshold)),
    boolean(QOS_FIELD(Writer, disable_repair_piggyback_heartbeat)),
};
// The tag matches the member name in the writer policy, and the default is the public constant
// above, so a standalone save and a nested one work from the same description.
const Policy kWriterPolicy =
    makePolicy("rtps_reliable_writer", kWriterFields, &DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT, sizeof(Writer));

// The embedded writer protocol is one nested row, so comparing or saving this policy also walks
// kWriterFields. The last two rows are hidden, which ties their output to the includeHidden
// option.
const Field kDataWriterProtocolFields[] = {
    custom(QOS_FIELD(DDS_DataWriterProtocolQosPolicy, virtual_guid), kGuidOps),
    hex(QOS_FIELD(DDS_DataWriterProtocolQosPolicy, rtps_object_id), kRtpsObjectIdNames),
    boolean(QOS_FIELD(DDS_DataWriterProtocolQosPolicy, push_on_write)),
    boolean(QOS_FIELD(DDS_DataWriterProtocolQosPolicy, disable_positive_acks)),
    boolean(QOS_FIELD(DDS_DataWriterProtocolQosPolicy, disable_inline_keyhash)),
    boolean(QOS_FIELD(DDS_DataWriterProtocolQosPolicy, serialize_key_with_dispose)),
    boolean(QOS_FIELD(DDS_DataWriterProtocolQosPolicy, propagate_app_ack_with_no_response)),
    nested(QOS_FIELD(DDS_DataWriterProtocolQosPolicy, rtps_reliable_writer), kWriterPolicy),
    custom(QOS_FIELD(DDS_DataWriterProtocolQosPolicy, initial_virtual_sequence_number), kSequenceNumberOps),
    boolean(QOS_FIELD(DDS_DataWriterProtocolQosPolicy, vendor_specific_entity), kHiddenField),
    boolean(QOS_FIELD(DDS_DataWriterProtocolQosPolicy, meta_entity), kHiddenField),
};
// The writer and the reader policy both use the tag "protocol", so the tag alone does not tell
// which table applies. The caller has to pick the right one.
const Policy kDataWriterProtocolPolicy =
    makePolicy("protocol", kDataWriterProtocolFields, &DDS_DATA_WRITER_PROTOCOL_QOS_POLICY_DEFAULT,
               sizeof(DDS_DataWriterProtocolQosPolicy));

// max_heartbeat_response_delay is marked kReliableOnly as well as compared by duration. That flag
// works with SaveOptions.reliable, which both reader save functions below set from their
// arguments.
const Field kReaderFields[] = {
    duration(QOS_FIELD(Reader, min_heartbeat_response_delay), kCmp),
    duration(QOS_FIELD(Reader, max_heartbeat_response_delay), kCmp | kReliableOnly),
    duration(QOS_FIELD(Reader, heartbeat_suppression_duration), kCmp),
    duration(QOS_FIELD(Reader, nack_period), kCmp),
    number(QOS_FIELD(Reader, receive_window_size)),
    duration(QOS_FIELD(Reader, round_trip_time), kCmp),
    duration(QOS_FIELD(Reader, app_ack_period), kCmp),
    duration(QOS_FIELD(Reader, min_app_ack_response_keep_duration), kCmp),
    number(QOS_FIELD(Reader, samples_per_app_ack), kLengthNames),
};
const Policy kReaderPolicy =
    makePolicy("rtps_reliable_reader", kReaderFields, &DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT, sizeof(Reader));

// Same shape as the writer policy's table, but without a sequence number and with the reader
// protocol nested. vendor_specific_entity and meta_entity are hidden here too.
const Field kDataReaderProtocolFields[] = {
    custom(QOS_FIELD(DDS_DataReaderProtocolQosPolicy, virtual_guid), kGuidOps),
    hex(QOS_FIELD(DDS_DataReaderProtocolQosPolicy, rtps_object_id), kRtpsObjectIdNames),
    boolean(QOS_FIELD(DDS_DataReaderProtocolQosPolicy, expects_inline_qos)),
    boolean(QOS_FIELD(DDS_DataReaderProtocolQosPolicy, disable_positive_acks)),
    boolean(QOS_FIELD(DDS_DataReaderProtocolQosPolicy, propagate_dispose_of_unregistered_instances)),
    boolean(QOS_FIELD(DDS_DataReaderProtocolQosPolicy, propagate_unregister_of_disposed_instances)),
    nested(QOS_FIELD(DDS_DataReaderProtocolQosPolicy, rtps_reliable_reader), kReaderPolicy),
    boolean(QOS_FIELD(DDS_DataReaderProtocolQosPolicy, vendor_specific_entity), kHiddenField),
    boolean(QOS_FIELD(DDS_DataReaderProtocolQosPolicy, meta_entity), kHiddenField),
};
const Policy kDataReaderProtocolPolicy =
    makePolicy("protocol", kDataReaderProtocolFields, &DDS_DATA_READER_PROTOCOL_QOS_POLICY_DEFAULT,
               sizeof(DDS_DataReaderProtocolQosPolicy));

using PW = PRESReliableWriterProperty;
// A row pairs a member with its counterpart in the core struct and names the conversion between
// them. The same table serves both directions, so one row keeps to and from in step, and a setting
// without a row would be carried in neither. The conversion kind must suit the core member: flags
// use BooleanByte or Boolean01, and two of the counts use Unlimited where the others use Long.
const CoreMapping kWriterMapping[] = {
    QOS_MAP(Writer, low_watermark, PW, low_watermark, Long),
    QOS_MAP(Writer, high_watermark, PW, high_watermark, Long),
    QOS_MAP(Writer, heartbeat_period, PW, heartbeat_period, Duration),
    QOS_MAP(Writer, fast_heartbeat_period, PW, fast_heartbeat_period, Duration),
    QOS_MAP(Writer, late_joiner_heartbeat_period, PW, late_joiner_heartbeat_period, Duration),
    QOS_MAP(Writer, virtual_heartbeat_period, PW, virtual_heartbeat_period, Duration),
    QOS_MAP(Writer, samples_per_virtual_heartbeat, PW, samples_per_virtual_heartbeat, Unlimited),
    QOS_MAP(Writer, max_heartbeat_retries, PW, max_heartbeat_retries, Unlimited),
    QOS_MAP(Writer, inactivate_nonprogressing_readers, PW, inactivate_nonprogressing_readers, BooleanByte),
    QOS_MAP(Writer, heartbeats_per_max_samples, PW, heartbeats_per_max_samples, Long),
    QOS_MAP(Writer, min_nack_response_delay, PW, min_nack_response_delay, Duration),
    QOS_MAP(Writer, max_nack_response_delay, PW, max_nack_response_delay, Duration),
    QOS_MAP(Writer, nack_suppression_duration, PW, nack_suppression_duration, Duration),
    QOS_MAP(Writer, max_bytes_per_nack_response, PW, max_bytes_per_nack_response, Long),
    QOS_MAP(Writer, disable_positive_acks_min_sample_keep_duration, PW, disable_positive_acks_min_sample_keep_duration,
            Duration),
    QOS_MAP(Writer, disable_positive_acks_max_sample_keep_duration, PW, disable_positive_acks_max_sample_keep_duration,
            Duration),
    QOS_MAP(Writer, disable_positive_acks_sample_min_separation, PW, disable_positive_acks_sample_min_separation,
            Duration),
    QOS_MAP(Writer, disable_positive_acks_enable_adaptive_sample_keep_duration, PW,
            disable_positive_acks_enable_adaptive_sample_keep_duration, Boolean01),
    QOS_MAP(Writer, disable_positive_acks_enable_spin_wait, PW, disable_positive_acks_enable_spin_wait, Boolean01),
    QOS_MAP(Writer, disable_positive_acks_decrease_sample_keep_duration_factor, PW,
            disable_positive_acks_decrease_sample_keep_duration_factor, Long),
    QOS_MAP(Writer, disable_positive_acks_increase_sample_keep_duration_factor, PW,
            disable_positive_acks_increase_sample_keep_duration_factor, Long),
    QOS_MAP(Writer, min_send_window_size, PW, min_send_window_size, Long),
    QOS_MAP(Writer, max_send_window_size, PW, max_send_window_size, Long),
    QOS_MAP(Writer, send_window_update_period, PW, send_window_update_period, Duration),
    QOS_MAP(Writer, send_window_increase_factor, PW, send_window_increase_factor, Long),
    QOS_MAP(Writer, send_window_decrease_factor, PW, send_window_decrease_factor, Long),
    QOS_MAP(Writer, enable_multicast_periodic_heartbeat, PW, enable_multicast_periodic_heartbeat, Boolean01),
    QOS_MAP(Writer, multicast_resend_threshold, PW, multicast_resend_threshold, Long),
    QOS_MAP(Writer, disable_repair_piggyback_heartbeat, PW, disable_repair_piggyback_heartbeat, BooleanByte),
};

using PR = PRESSrReaderProperty;
// Works like kWriterMapping for the reader's property struct, with durations converted and the two
// counts passed as Long. It covers the same nine settings as kReaderFields.
const CoreMapping kReaderMapping[] = {
    QOS_MAP(Reader, min_heartbeat_response_delay, PR, min_heartbeat_response_delay, Duration),
    QOS_MAP(Reader, max_heartbeat_response_delay, PR, max_heartbeat_response_delay, Duration),
    QOS_MAP(Reader, heartbeat_suppression_duration, PR, heartbeat_suppression_duration, Duration),
    QOS_MAP(Reader, nack_period, PR, nack_period, Duration),
    QOS_MAP(Reader, receive_window_size, PR, receive_window_size, Long),
    QOS_MAP(Reader, round_trip_time, PR, round_trip_time, Duration),
    QOS_MAP(Reader, app_ack_period, PR, app_ack_period, Duration),
    QOS_MAP(Reader, min_app_ack_response_keep_duration, PR, min_app_ack_response_keep_duration, Duration),
    QOS_MAP(Reader, samples_per_app_ack, PR, samples_per_app_ack, Long),
};

// The result is positive when a is longer than b, so "compare(min, max) > 0" below reads as "min
// exceeds max", and equal durations pass.
int compare(const DDS_Duration_t &a, const DDS_Duration_t &b) { return DDS_Duration_compare(&a, &b); }

}  // namespace

// The plain-value copy, the equality and its internal twin of a reliable
// protocol's settings (no argument is checked: callers pass valid objects).
#define DDS_QOS_DEFINE_RELIABLE_PROTOCOL_VALUE(PREFIX, TYPE, EQUAL_I, POLICY)        \
    extern "C" DDS_C_API TYPE *PREFIX##_copy(TYPE *dst, const TYPE *src) {           \
        *dst = *src;                                                                 \
        return dst;                                                                  \
    }                                                                                \
    extern "C" DDS_C_API DDS_Boolean PREFIX##_equals(const TYPE *a, const TYPE *b) { \
        return toBoolean(equals(POLICY, a, b));                                      \
    }                                                                                \
    DDS_Boolean EQUAL_I(const TYPE *a, const TYPE *b) { return PREFIX##_equals(a, b); }

// ---- Reliable writer -----------------------------------------------------------

DDS_QOS_DEFINE_RELIABLE_PROTOCOL_VALUE(DDS_RtpsReliableWriterProtocol, Writer, DDS_RtpsReliableWriterProtocol_is_equalI,
                                       kWriterPolicy)

extern "C" DDS_C_API void DDS_RtpsReliableWriterProtocol_save(const char *tag, const Writer *self, const Writer *base,
                                                              DDS_Boolean commented, DDS_Boolean include_hidden_fields,
                                                              OVXXMLSaveContext *context) {
    // The writer's commented flag sets commentWhole, while the reader's counterpart below sets
    // commentFields, so the two functions comment their output at different levels. Options not
    // set here keep the defaults of SaveOptions.
    SaveOptions options;
    options.commentWhole = commented != 0;
    options.includeHidden = include_hidden_fields != 0;
    // The caller's tag is used as the element name, and base is the object whose values the output
    // is measured against.
    save(kWriterPolicy, tag, self, base, options, context);
}

// Runs thirty numbered checks without leaving early, so one call can report several bad settings,
// and the result is false if any of them failed. Some rules overlap on purpose of ordering: a
// value may break both its own range and its relation to another field, and is then reported for
// each. self must not be null.
DDS_Boolean DDS_RtpsReliableWriterProtocol_is_consistentI(const Writer *self) {
    Checker c("DDS_RtpsReliableWriterProtocol_is_consistentI", Checker::LogEvery);
    const Writer &w = *self;
    // Heartbeat periods must be above zero, unlike the delays tested with withinYear, where zero
    // is a valid setting. Periods of 0.2 seconds, the default, pass.
    auto heartbeatBad = [](const DDS_Duration_t &d) { return !durationPositiveWithin(d, kOneYear); };
    auto withinYear = [](const DDS_Duration_t &d) { return durationWithin(d, kOneYear); };
    // Accepts DDS_LENGTH_UNLIMITED or a count from 1 up to hi. Zero fails, as does any negative
    // number other than the unlimited value.
    auto countBad = [](DDS_Long v, DDS_Long hi) { return !(v == DDS_LENGTH_UNLIMITED || inRange(v, 1, hi)); };

    c.range(w.low_watermark, 0, 100000000, "low_watermark");                                           // 1
    c.policy(countBad(w.high_watermark, 100000000), "high_watermark");                                 // 2
    // Skipped for a negative high_watermark, because the unlimited value is -1 and every valid low
    // mark would seem too large beside it. For finite marks low must be strictly below high: 0 and
    // 1 pass, 1 and 1 fail.
    c.policies(w.high_watermark >= 0 && (w.low_watermark < 0 || w.low_watermark >= w.high_watermark),  // 3
               "high_watermark", "low_watermark");
    c.policy(heartbeatBad(w.heartbeat_period), "heartbeat_period");                                // 4
    c.policy(heartbeatBad(w.fast_heartbeat_period), "fast_heartbeat_period");                      // 5
    // The fast period may equal the normal one but not exceed it. The defaults rely on this, since
    // both are 0.2 seconds, so raising only the fast period from there makes the settings
    // inconsistent.
    c.policies(compare(w.fast_heartbeat_period, w.heartbeat_period) > 0, "fast_heartbeat_period",  // 6
               "heartbeat_period");
    c.policy(heartbeatBad(w.late_joiner_heartbeat_period), "late_joiner_heartbeat_period");  // 7
    // The late joiner period has the same ceiling. Lowering heartbeat_period alone to 0.1 seconds
    // while the other two stay at 0.2 therefore fails both this check and the previous comparison.
    c.policies(compare(w.late_joiner_heartbeat_period, w.heartbeat_period) > 0,              // 8
               "late_joiner_heartbeat_period", "heartbeat_period");
    // Any positive duration passes, and so does exactly {-1, 0}, which is the default and would
    // fail a plain test for being positive. Zero is rejected. No upper limit is applied here, in
    // contrast to the other heartbeat periods.
    const DDS_Duration_t &virt = w.virtual_heartbeat_period;  // 9
    c.policy(!(DDS_Duration_isPositive(&virt) || (virt.sec == -1 && virt.nanosec == 0)), "virtual heartbeat_period");
    // Unlimited is valid for this count and is the default. A finite value is capped at a million,
    // far below the hundred million allowed for the watermarks.
    c.policy(countBad(w.samples_per_virtual_heartbeat, 1000000), "samples_per_virtual_heartbeat");  // 10
    c.policy(countBad(w.max_heartbeat_retries, 1000000), "max_heartbeat_retries");                  // 11
    c.range(w.heartbeats_per_max_samples, 0, 100000000, "heartbeats_per_max_samples");              // 12
    // Zero is a valid lower delay, meaning no minimum wait. The limit is one day here and for the
    // maximum, not the year used for most other durations.
    c.policy(!durationWithin(w.min_nack_response_delay, kOneDay), "min_nack_response_delay");       // 13
    // Compares the pair before the maximum's own range is tested, so when both go wrong the
    // relation is logged first. Equal delays pass, and the defaults are 0 and 0.2 seconds.
    c.policies(compare(w.min_nack_response_delay, w.max_nack_response_delay) > 0,                   // 14
               "min_nack_response_delay", "max_nack_response_delay");
    c.policy(!durationWithin(w.max_nack_response_delay, kOneDay), "max_nack_response_delay");  // 15
    c.policy(!withinYear(w.nack_suppression_duration), "nack_suppression_duration");           // 16
    // The upper bound is 2 to the power of 30, or 1 GiB when counted in bytes. The default of
    // 131072 is 128 KiB.
    c.range(w.max_bytes_per_nack_response, 0, 1073741824, "max_bytes_per_nack_response");      // 17
    c.policy(!withinYear(w.disable_positive_acks_min_sample_keep_duration),                    // 18
             "disable_positive_acks_min_sample_keep_duration");
    c.policy(!withinYear(w.disable_positive_acks_max_sample_keep_duration),  // 19
             "disable_positive_acks_max_sample_keep_duration");
    c.policy(!withinYear(w.disable_positive_acks_sample_min_separation),  // 20
             "disable_positive_acks_sample_min_separation");
    // The order of the two keep durations matters only when the adaptive mode is on. With it off,
    // a minimum of 2 seconds beside a maximum of 1 second passes this check. The defaults, with
    // the mode on, are 1 millisecond and 1 second.
    c.policies(w.disable_positive_acks_enable_adaptive_sample_keep_duration &&  // 21
                   compare(w.disable_positive_acks_min_sample_keep_duration,
                           w.disable_positive_acks_max_sample_keep_duration) > 0,
               "disable_positive_acks_min_sample_keep_duration", "disable_positive_acks_max_sample_keep_duration");
    // The two factors meet at 100: the decrease lies between 1 and 100 and the increase starts at
    // 100, so neither can push in the opposite direction. The defaults are 95 and 150.
    c.range(w.disable_positive_acks_decrease_sample_keep_duration_factor, 1, 100,  // 22
            "disable_positive_acks_decrease_sample_keep_duration_factor");
    c.range(w.disable_positive_acks_increase_sample_keep_duration_factor, 100, 50000,  // 23
            "disable_positive_acks_increase_sample_keep_duration_factor");
    // Zero is refused for both window sizes, while -1 stands for unlimited as the message below
    // spells out.
    c.policy(w.min_send_window_size == 0, "min_send_window_size");             // 24
    c.policy(w.max_send_window_size == 0, "max_send_window_size");             // 25
    // Unlimited and finite sizes may not be mixed: -1 with -1 passes and so does 32 with 64, but
    // 32 with -1 fails. A zero does not reach this rule, because it is caught by the two checks
    // above.
    c.message((w.min_send_window_size == -1 && w.max_send_window_size > 0) ||  // 26
                  (w.min_send_window_size > 0 && w.max_send_window_size == -1),
              "min_send_window_size (%d) and max_window_size (%d) must both be set to finite values or both set to "
              "LENGTH_UNLIMITED (-1)",
              w.min_send_window_size, w.max_send_window_size);
    // The factor has to be strictly greater than 100: 105, the default, passes and 100 fails. The
    // decrease factor below likewise stops at 99, so 100 is invalid for both and a factor can't
    // leave the window as it is.
    c.policy(w.send_window_increase_factor <= 100, "send_window_increase_factor");    // 27
    c.range(w.send_window_decrease_factor, 1, 99, "send_window_decrease_factor");     // 28
    c.policy(!withinYear(w.send_window_update_period), "send_window_update_period");  // 29
    // At least 1 is required, and no upper limit is set.
    c.policy(w.multicast_resend_threshold < 1, "multicast_resend_threshold");         // 30
    return toBoolean(c.ok());
}

// Writes into a property struct supplied by the caller, through the rows of kWriterMapping. It
// does not validate, so the settings should have gone through the consistency check before.
void DDS_RtpsReliableWriterProtocol_to_presentation_qosI(const Writer *self, PRESReliableWriterProperty *core) {
    toCore(kWriterMapping, self, core);
}

// The reverse of the function above with the same rows, so adding a mapping changes both together.
void DDS_RtpsReliableWriterProtocol_from_presentation_qosI(Writer *self, const PRESReliableWriterProperty *core) {
    fromCore(kWriterMapping, self, core);
}

// Accepts null pointers through equalsOrBothNull, unlike the equality of the embedded protocol,
// which reads both objects directly.
extern "C" DDS_C_API DDS_Boolean DDS_DataWriterProtocolQosPolicy_equals(const DDS_DataWriterProtocolQosPolicy *a,
                                                                        const DDS_DataWriterProtocolQosPolicy *b) {
    return equalsOrBothNull(kDataWriterProtocolPolicy, a, b);
}

// Generates the policy's save function with control over hidden fields, which matters here because
// the table marks two of its own rows and one writer protocol row as hidden.
DDS_QOS_DEFINE_SAVE_WITH_HIDDEN(DDS_DataWriterProtocolQosPolicy, kDataWriterProtocolPolicy)

DDS_Boolean DDS_DataWriterProtocolQosPolicy_is_consistentI(const DDS_DataWriterProtocolQosPolicy *self,
                                                           DDS_Boolean reliable) {
    Checker c("DDS_DataWriterProtocolQosPolicy_is_consistentI");
    // The protocol settings are examined only for a reliable writer. For any other writer the
    // check is skipped and the policy counts as consistent, even if the embedded values are out of
    // range.
    if (reliable) {
        // The inner function logs the exact setting, and nestedCheck ties its result to the name
        // of the member that holds it. The comparison with 0 turns the DDS_Boolean into the bool
        // expected by the checker.
        c.nestedCheck([&] { return DDS_RtpsReliableWriterProtocol_is_consistentI(&self->rtps_reliable_writer) != 0; },
                      "rtps_reliable_writer");
    }
    return toBoolean(c.ok());
}

// ---- Reliable reader -----------------------------------------------------------

DDS_QOS_DEFINE_RELIABLE_PROTOCOL_VALUE(DDS_RtpsReliableReaderProtocol, Reader, DDS_RtpsReliableReaderProtocol_equalI,
                                       kReaderPolicy)

extern "C" DDS_C_API void DDS_RtpsReliableReaderProtocol_save(const char *tag, const Reader *self, const Reader *base,
                                                              DDS_Boolean commented, DDS_Boolean reliable,
                                                              OVXXMLSaveContext *context) {
    SaveOptions options;
    // Comments are requested per field here, not for the whole block as in the writer's save.
    options.commentFields = commented != 0;
    // Passed on for the sake of max_heartbeat_response_delay, the one reader row marked
    // kReliableOnly. A caller has to know the reader's reliability, as the settings themselves do
    // not record it.
    options.reliable = reliable != 0;
    save(kReaderPolicy, tag, self, base, options, context);
}

// Uses the checker's default logging mode, whereas the writer's check asks for LogEvery. The
// verdict is formed in the same way, from the checker's state after the last test. self must not
// be null.
DDS_Boolean DDS_RtpsReliableReaderProtocol_is_consistentI(const Reader *self) {
    Checker c("DDS_RtpsReliableReaderProtocol_is_consistentI");
    const Reader &r = *self;
    auto outsideYear = [](const DDS_Duration_t &d) { return !durationWithin(d, kOneYear); };
    c.policy(outsideYear(r.min_heartbeat_response_delay), "min_heartbeat_response_delay");
    // The minimum may equal the maximum but not exceed it. With the default maximum of 0.5
    // seconds, a minimum of 1 second fails although it is within the year on its own.
    c.policies(compare(r.min_heartbeat_response_delay, r.max_heartbeat_response_delay) > 0,
               "min_heartbeat_response_delay", "max_heartbeat_response_delay");
    c.policy(outsideYear(r.max_heartbeat_response_delay), "max_heartbeat_response_delay");
    c.policy(outsideYear(r.heartbeat_suppression_duration), "heartbeat_suppression_duration");
    // Must be above zero, like app_ack_period below, while the delays and suppression times may be
    // zero.
    c.policy(!durationPositiveWithin(r.nack_period, kOneYear), "nack_period");
    // A window has to hold at least one sample. No upper limit is set, and the default is 256.
    c.policy(r.receive_window_size < 1, "receive_window_size");
    c.policy(outsideYear(r.round_trip_time), "round_trip_time");
    c.policy(!durationPositiveWithin(r.app_ack_period, kOneYear), "app_ack_period");
    c.policy(outsideYear(r.min_app_ack_response_keep_duration), "min_app_ack_response_keep_duration");
    // The default of 1 sits on the lower bound, so lowering it to 0 makes the settings
    // inconsistent.
    c.range(r.samples_per_app_ack, 1, 1000000, "samples_per_app_ack", true);
    return toBoolean(c.ok());
}

// Fills the caller's core property from kReaderMapping, without checking ranges first.
void DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(const Reader *self, PRESSrReaderProperty *core) {
    toCore(kReaderMapping, self, core);
}

// Reads the same rows in the other direction, so the reader's settings and the core property keep
// one shared description.
void DDS_RtpsReliableReaderProtocol_from_SrReaderPropertyI(Reader *self, const PRESSrReaderProperty *core) {
    fromCore(kReaderMapping, self, core);
}

// Two null pointers compare as equal. For real objects the nested row brings the reader protocol
// settings into the comparison.
extern "C" DDS_C_API DDS_Boolean DDS_DataReaderProtocolQosPolicy_equals(const DDS_DataReaderProtocolQosPolicy *a,
                                                                        const DDS_DataReaderProtocolQosPolicy *b) {
    return equalsOrBothNull(kDataReaderProtocolPolicy, a, b);
}

extern "C" DDS_C_API void DDS_DataReaderProtocolQosPolicy_save(const DDS_DataReaderProtocolQosPolicy *self,
                                                               const DDS_DataReaderProtocolQosPolicy *base,
                                                               DDS_Boolean include_hidden_fields,
                                                               DDS_Long reliability_kind, OVXXMLSaveContext *context) {
    // Hidden rows and reliable-only rows are controlled separately: the first by the caller's
    // flag, the second by whether reliability_kind is DDS_RELIABLE_RELIABILITY_QOS. Any other kind
    // leaves the reliable option false.
    SaveOptions options;
    options.includeHidden = include_hidden_fields != 0;
    options.reliable = reliability_kind == DDS_RELIABLE_RELIABILITY_QOS;
    // No tag is passed here, whereas the save of the embedded protocol hands on the tag its caller
    // gave.
    save(kDataReaderProtocolPolicy, nullptr, self, base, options, context);
}

// Takes no reliability argument, so the reader protocol settings are checked for every reader.
// This differs from the writer policy, which skips them unless the writer is reliable.
DDS_Boolean DDS_DataReaderProtocolQosPolicy_is_consistentI(const DDS_DataReaderProtocolQosPolicy *self) {
    Checker c("DDS_DataReaderProtocolQosPolicy_is_consistentI");
    c.nestedCheck([&] { return DDS_RtpsReliableReaderProtocol_is_consistentI(&self->rtps_reliable_reader) != 0; },
                  "rtps_reliable_reader");
    return toBoolean(c.ok());
}

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// Binds a public reference to the table that lives in the unnamed namespace. Nothing is copied, so
// the XML reader and the functions above work from the same rows, and a change to a table reaches
// both.
const ddsqos::Policy &ddsqos::tables::dataWriterProtocol = kDataWriterProtocolPolicy;

const ddsqos::Policy &ddsqos::tables::dataReaderProtocol = kDataReaderProtocolPolicy;

// The embedded protocols are exposed on their own as well as through the policies that nest them,
// so they can be looked up without going through the outer table.
const ddsqos::Policy &ddsqos::tables::rtpsReliableWriter = kWriterPolicy;

const ddsqos::Policy &ddsqos::tables::rtpsReliableReader = kReaderPolicy;
