// The discovery configuration policy: the tunables of the participant's
// builtin discovery and builtin channels; and the resource limits of the
// builtin discovery readers that it embeds.
#include <initializer_list>
#include <utility>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Utility.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/qos/QosPolicyTables.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"

using namespace ddsqos;

// Describes a large settings struct as tables of fields, so that a generic engine can initialize,
// copy, compare, finalize and write it as XML, and adds hand-written consistency rules. An image
// built at load time supplies the starting values and is the reference for hidden fields on
// saving. Embedded structs join the tables as nested policies or through small sets of adapters
// around their own C functions. The plug-in mask stands outside the table, so equality, copy and
// save handle it by hand and must stay in step. The checks run in a fixed order through a Checker,
// which decides whether an embedded check is still called. A struct must be initialized before
// get_default or finalize is used on it, because both release what it holds.
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_ss = {
    0x0f0424, "inconsistent QoS policy: %s expected range: %s\n"};

namespace {

// The C interface returns DDS_Boolean while the helpers here work with bool; results are converted
// at that border, and the opposite direction is written as a comparison with 0.
DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

using Limits = DDS_BuiltinTopicReaderResourceLimits_t;

// Filled by position, so the thirteen values must follow the member order of the struct; a member
// inserted in the middle would silently shift the values after it. The -1 entries mean unlimited.
// The same image seeds four reader limits in makeDefault, so a change here reaches all four.
const Limits kLimitsDefault = {64, -1, 64, -1, 2, -1, 1024, DDS_BOOLEAN_FALSE, 1024, 4, 256, -1, DDS_BOOLEAN_TRUE};
// The rows marked with kLengthNames are the ones whose default above is -1, that is, the maxima
// that may be unlimited. The other numeric rows are plain counts.
const Field kLimitsFields[] = {
    number(QOS_FIELD(Limits, initial_samples)),
    number(QOS_FIELD(Limits, max_samples), kLengthNames),
    number(QOS_FIELD(Limits, initial_infos)),
    number(QOS_FIELD(Limits, max_infos), kLengthNames),
    number(QOS_FIELD(Limits, initial_outstanding_reads)),
    number(QOS_FIELD(Limits, max_outstanding_reads), kLengthNames),
    number(QOS_FIELD(Limits, max_samples_per_read)),
    boolean(QOS_FIELD(Limits, disable_fragmentation_support)),
    number(QOS_FIELD(Limits, max_fragmented_samples)),
    number(QOS_FIELD(Limits, initial_fragmented_samples)),
    number(QOS_FIELD(Limits, max_fragmented_samples_per_remote_writer)),
    number(QOS_FIELD(Limits, max_fragments_per_sample), kLengthNames),
    boolean(QOS_FIELD(Limits, dynamically_allocate_fragmented_samples)),
};
// The tag is null because this struct appears under several element names; the name comes from
// outside, as in DDS_BuiltinTopicReaderResourceLimits_save, which passes its own tag argument.
const Policy kLimitsPolicy = makePolicy(nullptr, kLimitsFields, &kLimitsDefault, sizeof(Limits));

// An initial count in [1, hi] and a maximum in [1, hi] or unlimited, not
// below the initial count.
void limitPair(Checker &c, DDS_Long initial, DDS_Long max, DDS_Long hi, const char *initialName, const char *maxName) {
    // The final true admits unlimited for the maximum. The initial count gets no such permission,
    // so -1 is refused there.
    c.range(initial, 1, hi, initialName).range(max, 1, hi, maxName, true);
    // Unlimited has to be exempt from the comparison because it is stored as -1: with the default
    // pair 64 and -1, the plain test -1 < 64 would reject the default itself. A pair such as 64
    // and 32 fails and both names are given to the checker. Equal values pass.
    c.policies(c.active() && max != DDS_LENGTH_UNLIMITED && max < initial, initialName, maxName);
}

// ---- Discovery configuration ------------------------------------------------

using Config = DDS_DiscoveryConfigQosPolicy;
using Writer = DDS_RtpsReliableWriterProtocol_t;
using Reader = DDS_RtpsReliableReaderProtocol_t;

// In seconds: 365 days of 86400 seconds each, so leap days are not counted.
constexpr DDS_Long kYear = 31536000;
// Both halves carry the largest signed 32-bit value. The seconds part lies far above kYear, which
// is why the range rules must recognise infinity separately.
constexpr DDS_Duration_t kInfinite = {0x7fffffff, 0x7fffffffu};
// A sentinel and not a real length of time: its negative seconds would fail the range rule, so
// checkLivelinessAndAnnouncements compares with it first and skips the rule on a match.
constexpr DDS_Duration_t kAuto = {-1, 0};
// The names under which failures are logged. The plug-in check has its own, so its detailed
// messages can be told apart from those of the surrounding check.
constexpr const char *kCheck = "DDS_DiscoveryConfigQosPolicy_is_consistent";
constexpr const char *kPluginsCheck = "DDS_DiscoveryConfigQosPolicy_is_builtin_discovery_plugins_consistent";

// Whole seconds as a duration. Being constexpr, it can also be used in constant initializers.
constexpr DDS_Duration_t seconds(DDS_Long s) { return DDS_Duration_t{s, 0}; }

// The reliable-writer columns of the defaults: the discovery writers (3 s),
// the participant message writer (1 s) and the secure volatile writer.
Writer writerDefault(DDS_Long period, DDS_Long heartbeatsPerMax, DDS_Long maxBytes) {
    // A positional initializer: the order is that of the struct's members, and the three
    // parameters are dropped into their places. The period fills four of them, so the writer's
    // timing changes together. Callers that need a different value for one member assign it by
    // name afterwards, as makeDefault does for the secure volatile writer.
    return Writer{0,
                  1,
                  seconds(period),
                  seconds(period),
                  seconds(period),
                  kInfinite,
                  -1,
                  10,
                  DDS_BOOLEAN_FALSE,
                  heartbeatsPerMax,
                  {0, 0},
                  {0, 0},
                  {0, 0},
                  maxBytes,
                  {0, 1000000},
                  seconds(1),
                  {0, 100000},
                  DDS_BOOLEAN_TRUE,
                  DDS_BOOLEAN_FALSE,
                  95,
                  150,
                  -1,
                  -1,
                  seconds(period),
                  105,
                  50,
                  DDS_BOOLEAN_FALSE,
                  2,
                  DDS_BOOLEAN_FALSE};
}

// The name member points at the library's constant and is not a duplicate of it; the const_cast is
// there to fit the member type. Assigning this struct therefore shares the pointer, and the
// characters must not be written through it.
const DDS_PublishModeQosPolicy kPublishModeDefault = {DDS_SYNCHRONOUS_PUBLISH_MODE_QOS,
                                                      const_cast<char *>(DDS_DEFAULT_FLOW_CONTROLLER_NAME), 0};

// The image that get_default gives (initialize differs only in the
// participant state writer's heartbeat retries); hidden fields are written
// when they differ from it.
Config makeDefault() {
    // One set of reader settings shared by the seven reliable-reader members below. To tune a
    // single reader, change its member after the assignment and not this constant.
    const Reader reader = {{0, 0}, {0, 0}, {0, 62500000}, seconds(5), 256, {0, 0}, seconds(5), {0, 0}, 1};
    // Shared by five writers: publication, subscription, service request, participant
    // configuration and participant state. The last one then has its retry count replaced further
    // down.
    const Writer discoveryWriter = writerDefault(3, 8, 131072);
    // Begins with the same three arguments as the participant message writer and then departs from
    // it in two members: a fast heartbeat period of 250 ms and 800 heartbeat retries.
    Writer secureWriter = writerDefault(1, 1, 9216);
    secureWriter.fast_heartbeat_period = {0, 250000000};
    secureWriter.max_heartbeat_retries = 800;
    const DDS_WriterDataLifecycleQosPolicy lifecycle = {DDS_BOOLEAN_FALSE, {0, 0}, kInfinite};
    // The empty braces zero the whole struct first, so a member that gets no assignment below has
    // a defined value of zero and not stack garbage.
    Config d{};
    // Lease and assert period have to be changed together: the consistency check demands that the
    // assert period be strictly shorter. Here 30 s against 100 s leaves room for three assertions
    // within one lease.
    d.participant_liveliness_lease_duration = seconds(100);
    d.participant_liveliness_assert_period = seconds(30);
    // Must stay the sentinel as long as the default plug-in mask is the simple discovery one: the
    // consistency check ties a real period to SPDP2.
    d.participant_announcement_period = kAuto;
    d.remote_participant_purge_kind = DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE;
    d.max_liveliness_loss_detection_period = seconds(60);
    d.initial_participant_announcements = 5;
    d.new_remote_participant_announcements = 2;
    // 10 ms here and 1 s on the next line form a pair; the consistency check refuses a minimum
    // above the maximum.
    d.min_initial_participant_announcement_period = {0, 10000000};
    d.max_initial_participant_announcement_period = seconds(1);
    d.participant_reader_resource_limits = kLimitsDefault;
    d.publication_reader = reader;
    d.publication_reader_resource_limits = kLimitsDefault;
    d.subscription_reader = reader;
    d.subscription_reader_resource_limits = kLimitsDefault;
    d.publication_writer = discoveryWriter;
    d.publication_writer_data_lifecycle = lifecycle;
    d.subscription_writer = discoveryWriter;
    d.subscription_writer_data_lifecycle = lifecycle;
    d.endpoint_plugin_redundancy_level = -1;
    d.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_SDP;
    d.enabled_builtin_channels = DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL;
    d.participant_message_reader_reliability_kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    d.participant_message_reader = reader;
    d.participant_message_writer = writerDefault(1, 1, 9216);
    d.publication_writer_publish_mode = kPublishModeDefault;
    d.subscription_writer_publish_mode = kPublishModeDefault;
    // This embedded policy has its own initializer, so its defaults come from there and are not
    // repeated here.
    DDS_AsynchronousPublisherQosPolicy_initialize(&d.asynchronous_publisher);
    d.default_domain_announcement_period = seconds(30);
    d.ignore_default_domain_announcements = DDS_BOOLEAN_TRUE;
    d.service_request_writer = discoveryWriter;
    d.service_request_writer_data_lifecycle = lifecycle;
    d.service_request_writer_publish_mode = kPublishModeDefault;
    d.service_request_reader = reader;
    d.locator_reachability_assert_period = seconds(20);
    // Infinite also switches off a dependency: a finite lease is accepted by the consistency check
    // only with the service request channel enabled.
    d.locator_reachability_lease_duration = kInfinite;
    d.locator_reachability_change_detection_period = seconds(60);
    d.secure_volatile_writer = secureWriter;
    d.secure_volatile_writer_publish_mode = kPublishModeDefault;
    d.secure_volatile_reader = reader;
    d.endpoint_type_object_lb_serialization_threshold = 0;
    d.dns_tracker_polling_period = seconds(20);
    d.participant_configuration_writer_publish_mode = kPublishModeDefault;
    d.participant_configuration_writer = discoveryWriter;
    d.participant_configuration_writer_data_lifecycle = lifecycle;
    d.participant_configuration_reader = reader;
    d.participant_configuration_reader_resource_limits = kLimitsDefault;
    d.sedp_rely_on_spdp_only = DDS_BOOLEAN_FALSE;
    d.publication_writer_latency_budget = {{0, 0}};
    d.publication_writer_push_on_write = DDS_BOOLEAN_TRUE;
    d.subscription_writer_latency_budget = {{0, 0}};
    d.subscription_writer_push_on_write = DDS_BOOLEAN_TRUE;
    d.participant_state_writer = discoveryWriter;
    // Replaces the value taken over from the shared discovery writer. applyDefault sets this
    // member once more after the image is in place, to 10 for initialize and to -1 for
    // get_default, so the value here matters mainly as the reference for saving.
    d.participant_state_writer.max_heartbeat_retries = -1;
    d.participant_state_writer_latency_budget = {{0, 0}};
    d.participant_state_writer_push_on_write = DDS_BOOLEAN_TRUE;
    d.participant_state_writer_publish_mode = kPublishModeDefault;
    d.participant_proxy_reader = reader;
    // Positional, in the same order as the rows of kFragmentationFields. The six values repeat the
    // fragmentation part at the end of kLimitsDefault, but as a separate literal, so a change to
    // one does not reach the other.
    d.participant_proxy_reader_fragmentation_resource_limits = {DDS_BOOLEAN_FALSE, 1024, 4, 256, -1, DDS_BOOLEAN_TRUE};
    return d;
}

// Computed by a function call during static initialization. The policies below store just its
// address, which is valid earlier, but code run from another translation unit's static initializer
// could still find the contents zero.
const Config kConfigDefault = makeDefault();
// Keeps the offset of each member below 65536, so that it fits in 16 bits. Growing the struct past
// that size stops the build here.
static_assert(sizeof(Config) < 65536);

// Adapts a typed C comparison to the untyped signature a FieldOps entry needs. The C function is a
// template argument, so the result is an ordinary function pointer without captured state. The
// caller must pass pointers to real T objects, since nothing checks the casts.
template <typename T, DDS_Boolean (*Equals)(const T *, const T *)>
bool equalAs(const void *a, const void *b) {
    return Equals(static_cast<const T *>(a), static_cast<const T *>(b)) != 0;
}
// The C copy functions return the destination, or null when they fail; this turns that convention
// into the bool expected by the table.
template <typename T, T *(*Copy)(T *, const T *)>
bool copyAs(void *dst, const void *src) {
    return Copy(static_cast<T *>(dst), static_cast<const T *>(src)) != nullptr;
}

// One writer for two kinds of row. With true the reliable-only settings are written whatever the
// options say; with false options.reliable decides.
template <bool AlwaysReliable>
bool saveReader(const char *tag, const void *self, const void *base, const SaveOptions &options,
                OVXXMLSaveContext *context) {
    // The save function reports nothing through its return, so success is read from the context's
    // error flag afterwards. That flag may already have been set by earlier output, in which case
    // this also returns false and the caller stops.
    DDS_RtpsReliableReaderProtocol_save(tag, static_cast<const Reader *>(self), static_cast<const Reader *>(base),
                                        DDS_BOOLEAN_FALSE, toBoolean(AlwaysReliable || options.reliable), context);
    return context->error == 0;
}

// The null before the save function is the slot for releasing owned memory. The reader settings
// are plain numbers and durations, so there is nothing to release.
const FieldOps kReaderOps = {sizeof(Reader), equalAs<Reader, DDS_RtpsReliableReaderProtocol_equals>,
                             copyAs<Reader, DDS_RtpsReliableReaderProtocol_copy>, nullptr, saveReader<true>};
// The participant message reader writes its reliable-only fields only for a
// reliable reader (SaveOptions::reliable carries that).
const FieldOps kMessageReaderOps = {sizeof(Reader), equalAs<Reader, DDS_RtpsReliableReaderProtocol_equals>,
                                    copyAs<Reader, DDS_RtpsReliableReaderProtocol_copy>, nullptr, saveReader<false>};

// Compare and copy go to the C functions of the writer settings, while saving goes through that
// struct's own field table in the lambda below.
const FieldOps kWriterOps = {
    sizeof(Writer), equalAs<Writer, DDS_RtpsReliableWriterProtocol_equals>,
    copyAs<Writer, DDS_RtpsReliableWriterProtocol_copy>, nullptr,
    [](const char *tag, const void *self, const void *base, const SaveOptions &options, OVXXMLSaveContext *context) {
        // Inside the comment of a hidden writer its own hidden fields are
        // not commented again: comments do not nest.
        SaveOptions inner;
        // Two flags are handed on and nothing else. The reliable flag describes the participant
        // message reader and has no bearing on a writer, so it keeps its default.
        inner.includeHidden = options.includeHidden;
        inner.insideComment = options.insideComment;
        save(tables::rtpsReliableWriter, tag, self, base, inner, context);
        return context->error == 0;
    }};

using Lifecycle = DDS_WriterDataLifecycleQosPolicy;
// The options parameter is unnamed because the lifecycle save function takes neither a hidden nor
// a reliable flag. As with the other adapters, the result is taken from the context.
const FieldOps kLifecycleOps = {
    sizeof(Lifecycle), equalAs<Lifecycle, DDS_WriterDataLifecycleQosPolicy_equals>,
    copyAs<Lifecycle, DDS_WriterDataLifecycleQosPolicy_copy>, nullptr,
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        DDS_WriterDataLifecycleQosPolicy_save(tag, static_cast<const Lifecycle *>(self),
                                              static_cast<const Lifecycle *>(base), context);
        return context->error == 0;
    }};

using Latency = DDS_LatencyBudgetQosPolicy;
// Has neither a copy nor a release function, in contrast to the publish mode below, which carries
// a name pointer and therefore needs both.
const FieldOps kLatencyOps = {
    sizeof(Latency), equalAs<Latency, DDS_LatencyBudgetQosPolicy_equalI>, nullptr, nullptr,
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        DDS_LatencyBudgetQosPolicy_save(tag, static_cast<const Latency *>(self), static_cast<const Latency *>(base),
                                        DDS_BOOLEAN_FALSE, context);
        return context->error == 0;
    }};

using PublishMode = DDS_PublishModeQosPolicy;
// The one adapter here whose struct carries a string. A plain memory copy would leave two structs
// with the same name pointer and the release function running for each, so copying must go through
// the dedicated function.
const FieldOps kPublishModeOps = {
    sizeof(PublishMode), equalAs<PublishMode, DDS_PublishModeQosPolicy_equals>,
    copyAs<PublishMode, DDS_PublishModeQosPolicy_copy>,
    [](void *self) {
        auto *mode = static_cast<PublishMode *>(self);
        // Freeing goes through the policy's own function and not a bare free, because the pointer
        // may be the shared default name set by kPublishModeDefault and not an allocated string.
        DDS_PublishModeQosPolicy_free_name(mode);
        // Leaves no stale pointer behind: a second finalize, or get_default writing new values
        // after its finalize, finds null and not freed memory.
        mode->flow_controller_name = nullptr;
    },
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        DDS_PublishModeQosPolicy_save(tag, static_cast<const PublishMode *>(self),
                                      static_cast<const PublishMode *>(base), DDS_BOOLEAN_FALSE, context);
        return context->error == 0;
    }};

using Async = DDS_AsynchronousPublisherQosPolicy;
// The tag parameter is unnamed because the save function takes no tag. The hidden-field choice is
// passed on here, unlike for the publish mode, which is called with a fixed false.
const FieldOps kAsyncOps = {
    sizeof(Async), equalAs<Async, DDS_AsynchronousPublisherQosPolicy_equals>,
    copyAs<Async, DDS_AsynchronousPublisherQosPolicy_copy>,
    [](void *self) { DDS_AsynchronousPublisherQosPolicy_finalize(static_cast<Async *>(self)); },
    [](const char *, const void *self, const void *base, const SaveOptions &options, OVXXMLSaveContext *context) {
        DDS_AsynchronousPublisherQosPolicy_save(static_cast<const Async *>(self), static_cast<const Async *>(base),
                                                toBoolean(options.includeHidden), context);
        return context->error == 0;
    }};

// Compares the raw 32 bits, so two masks that differ in an unknown bit are different. The
// comparison still serves policy equality even though saving this field ignores the base.
bool sameMask(const void *a, const void *b) {
    return *static_cast<const DDS_UnsignedLong *>(a) == *static_cast<const DDS_UnsignedLong *>(b);
}

// Always written, whatever the base: the named masks, else the channels.
const FieldOps kChannelsOps = {
    sizeof(DDS_UnsignedLong), sameMask, nullptr, nullptr,
    [](const char *tag, const void *self, const void *, const SaveOptions &, OVXXMLSaveContext *context) {
        // From here the mask is turned into text. Bits without a name below are not written at
        // all, so a mask holding one does not survive a round trip through XML; the consistency
        // check refuses such masks.
        const DDS_UnsignedLong mask = *static_cast<const DDS_UnsignedLong *>(self);
        // Large enough for the longest result: at most three names of fewer than 60 characters
        // each, with two separators of three characters.
        OVXOsapiFixedText<512> text;
        // The separator depends on whether something is already there, so the first name gets none
        // and two names come out as "first | second", in the order of the tests below.
        auto add = [&](const char *name) {
            text.append(text.empty() ? "" : " | ");
            text.append(name);
        };
        // The two special masks are tested before the individual bits. An all-channels mask would
        // otherwise be spelled out as a list, and an empty mask would match no bit and give an
        // empty element.
        if (mask == DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL) {
            add("DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL");
        } else if (mask == DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE) {
            add("DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE");
        } else {
            if (mask & DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL) {
                add("DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL");
            }
            // Compares with the whole constant and not with zero. Having just the request half set
            // would make a non-zero test true, and the text would then name both halves; such a
            // mask has to fall through to the separate names in the else branch.
            if ((mask & DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL) ==
                DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL) {
                add("DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL");
            } else {
                // Reached when at least one half is absent, so a half that is set is named by
                // itself. The text then shows exactly which direction is enabled.
                if (mask & DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REQUEST_CHANNEL) {
                    add("DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REQUEST_CHANNEL");
                }
                if (mask & DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REPLY_CHANNEL) {
                    add("DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REPLY_CHANNEL");
                }
            }
        }
        // The mask has become ordinary text by now, so it is written like a scalar value under the
        // field's tag.
        writeValue(tag, text.c_str(), false, context);
        return context->error == 0;
    }};

using Fragmentation = DDS_DiscoveryConfigFragmentationLimits_t;
// A smaller set than kLimitsFields, covering fragmentation alone. Here max_fragments_per_sample
// has no kLengthNames, so its row is a plain number although its default is -1.
const Field kFragmentationFields[] = {
    boolean(QOS_FIELD(Fragmentation, disable_fragmentation_support)),
    number(QOS_FIELD(Fragmentation, max_fragmented_samples)),
    number(QOS_FIELD(Fragmentation, initial_fragmented_samples)),
    number(QOS_FIELD(Fragmentation, max_fragmented_samples_per_remote_writer)),
    number(QOS_FIELD(Fragmentation, max_fragments_per_sample)),
    boolean(QOS_FIELD(Fragmentation, dynamically_allocate_fragmented_samples)),
};
// The default image is the matching member inside kConfigDefault, not a constant of its own, so
// the values exist in one place. Taking the address is fine before makeDefault has run.
const Policy kFragmentationPolicy =
    makePolicy(nullptr, kFragmentationFields, &kConfigDefault.participant_proxy_reader_fragmentation_resource_limits,
               sizeof(Fragmentation));

// Text forms of the two purge kinds. checkLivelinessAndAnnouncements accepts just the values 0 and
// 1, so a new kind needs a row here as well as a wider test there.
const NamedValue kPurgeKinds[] = {
    {DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE, "LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE"},
    {DDS_NO_REMOTE_PARTICIPANT_PURGE, "NO_REMOTE_PARTICIPANT_PURGE"},
};
// The names carry no DDS_ prefix, in contrast to the channel names written by kChannelsOps.
const NamedValue kReliabilityKinds[] = {
    {DDS_BEST_EFFORT_RELIABILITY_QOS, "BEST_EFFORT_RELIABILITY_QOS"},
    {DDS_RELIABLE_RELIABILITY_QOS, "RELIABLE_RELIABILITY_QOS"},
};

// Saves repeating the struct name in each row below. It is undefined again at the end of this
// namespace.
#define CONFIG_FIELD(MEMBER) QOS_FIELD(Config, MEMBER)

// In the order of the XML element; builtin_discovery_plugins is written by
// hand (its form depends on the base in a way no field rule expresses).
const Field kConfigFields[] = {
    duration(CONFIG_FIELD(participant_liveliness_lease_duration), kRawDuration),
    duration(CONFIG_FIELD(participant_liveliness_assert_period), kRawDuration),
    duration(CONFIG_FIELD(participant_announcement_period), kRawDuration),
    enumeration(CONFIG_FIELD(remote_participant_purge_kind), kPurgeKinds),
    duration(CONFIG_FIELD(max_liveliness_loss_detection_period), kRawDuration),
    number(CONFIG_FIELD(initial_participant_announcements)),
    number(CONFIG_FIELD(new_remote_participant_announcements)),
    duration(CONFIG_FIELD(min_initial_participant_announcement_period), kRawDuration),
    duration(CONFIG_FIELD(max_initial_participant_announcement_period), kRawDuration),
    nested(CONFIG_FIELD(participant_reader_resource_limits), kLimitsPolicy),
    custom(CONFIG_FIELD(publication_reader), kReaderOps),
    nested(CONFIG_FIELD(publication_reader_resource_limits), kLimitsPolicy),
    custom(CONFIG_FIELD(subscription_reader), kReaderOps),
    nested(CONFIG_FIELD(subscription_reader_resource_limits), kLimitsPolicy),
    custom(CONFIG_FIELD(publication_writer), kWriterOps),
    custom(CONFIG_FIELD(publication_writer_data_lifecycle), kLifecycleOps),
    custom(CONFIG_FIELD(subscription_writer), kWriterOps),
    custom(CONFIG_FIELD(subscription_writer_data_lifecycle), kLifecycleOps),
    number(CONFIG_FIELD(endpoint_plugin_redundancy_level), kHiddenField),
    // builtin_discovery_plugins stands here.
    enumeration(CONFIG_FIELD(participant_message_reader_reliability_kind), kReliabilityKinds),
    custom(CONFIG_FIELD(participant_message_reader), kMessageReaderOps),
    custom(CONFIG_FIELD(participant_message_writer), kWriterOps),
    custom(CONFIG_FIELD(publication_writer_publish_mode), kPublishModeOps),
    custom(CONFIG_FIELD(subscription_writer_publish_mode), kPublishModeOps),
    custom(CONFIG_FIELD(asynchronous_publisher), kAsyncOps),
    duration(CONFIG_FIELD(default_domain_announcement_period), kRawDuration),
    boolean(CONFIG_FIELD(ignore_default_domain_announcements)),
    custom(CONFIG_FIELD(service_request_writer), kWriterOps),
    custom(CONFIG_FIELD(service_request_writer_data_lifecycle), kLifecycleOps),
    custom(CONFIG_FIELD(service_request_writer_publish_mode), kPublishModeOps),
    custom(CONFIG_FIELD(service_request_reader), kReaderOps),
    duration(CONFIG_FIELD(locator_reachability_assert_period), kRawDuration),
    duration(CONFIG_FIELD(locator_reachability_lease_duration), kRawDuration),
    duration(CONFIG_FIELD(locator_reachability_change_detection_period), kRawDuration),
    custom(CONFIG_FIELD(enabled_builtin_channels), kChannelsOps, kIgnoreBase),
    custom(CONFIG_FIELD(secure_volatile_writer), kWriterOps),
    custom(CONFIG_FIELD(secure_volatile_writer_publish_mode), kPublishModeOps),
    custom(CONFIG_FIELD(secure_volatile_reader), kReaderOps),
    number(CONFIG_FIELD(endpoint_type_object_lb_serialization_threshold)),
    duration(CONFIG_FIELD(dns_tracker_polling_period), kRawDuration),
    boolean(CONFIG_FIELD(sedp_rely_on_spdp_only), kHiddenField),
    custom(CONFIG_FIELD(publication_writer_latency_budget), kLatencyOps, kHiddenField),
    boolean(CONFIG_FIELD(publication_writer_push_on_write), kHiddenField),
    custom(CONFIG_FIELD(subscription_writer_latency_budget), kLatencyOps, kHiddenField),
    boolean(CONFIG_FIELD(subscription_writer_push_on_write), kHiddenField),
    custom(CONFIG_FIELD(participant_state_writer), kWriterOps, kHiddenField),
    custom(CONFIG_FIELD(participant_state_writer_latency_budget), kLatencyOps, kHiddenField),
    boolean(CONFIG_FIELD(participant_state_writer_push_on_write), kHiddenField),
    custom(CONFIG_FIELD(participant_state_writer_publish_mode), kPublishModeOps, kHiddenField),
    custom(CONFIG_FIELD(participant_proxy_reader), kReaderOps, kHiddenField),
    nested(CONFIG_FIELD(participant_proxy_reader_fragmentation_resource_limits), kFragmentationPolicy, kHiddenField),
    custom(CONFIG_FIELD(participant_configuration_reader), kReaderOps),
    nested(CONFIG_FIELD(participant_configuration_reader_resource_limits), kLimitsPolicy),
    custom(CONFIG_FIELD(participant_configuration_writer), kWriterOps),
    custom(CONFIG_FIELD(participant_configuration_writer_data_lifecycle), kLifecycleOps),
    custom(CONFIG_FIELD(participant_configuration_writer_publish_mode), kPublishModeOps),
};
// The number of rows above the place marked for the plug-in mask. It is counted by hand: adding or
// removing a row before the marker without changing this moves the builtin_discovery_plugins
// element to the wrong position. Of the 56 rows, 19 come before it and 37 after.
constexpr std::size_t kBeforePlugins = 19;
constexpr std::size_t kFieldCount = sizeof(kConfigFields) / sizeof(kConfigFields[0]);

// The full table, for work where the position of the mask does not matter: initialize, compare,
// copy and finalize. Saving takes just the tag from it.
const Policy kConfigPolicy{"discovery_config", kConfigFields, kFieldCount, &kConfigDefault, sizeof(Config)};
// This policy and the next cut the same table in two for saving. Both keep the image and size of
// the whole struct, because the rows hold offsets from the start of Config, whichever slice they
// are in.
const Policy kBeforePluginsPolicy{"discovery_config", kConfigFields, kBeforePlugins, &kConfigDefault, sizeof(Config)};
const Policy kAfterPluginsPolicy{"discovery_config", kConfigFields + kBeforePlugins, kFieldCount - kBeforePlugins,
                                 &kConfigDefault, sizeof(Config)};

// Whether the two policies agree, the plug-in mask included.
bool configEquals(const Config *left, const Config *right) {
    // The mask has no row in the table, so the engine cannot see it. Without this comparison two
    // policies with different plug-ins would count as equal, and save would then write nothing.
    return left->builtin_discovery_plugins == right->builtin_discovery_plugins && equals(kConfigPolicy, left, right);
}

// Range rules and their texts.
bool inYear(const DDS_Duration_t &d) { return durationPositiveWithin(d, kYear); }
// Infinity must be tested separately, since its seconds part is far beyond one year and inYear
// would refuse it.
bool infiniteOrInYear(const DDS_Duration_t &d) { return isInfinite(d) || inYear(d); }

void rangeRule(Checker &c, const DDS_Duration_t &d, const char *name, bool allowInfinite = false) {
    const bool ok = allowInfinite ? infiniteOrInYear(d) : inYear(d);
    // The first argument is the failure condition, hence the negation. The duration is printed as
    // two hexadecimal halves, so 30 seconds appears as {0000001e,00000000}. The text of the range
    // follows allowInfinite, which keeps the message in line with the test above.
    c.message(!ok, "{%08x,%08X} is not a valid value for %s. The valid range is [1 nanosec, 1 year]%s.\n",
              static_cast<unsigned>(d.sec), static_cast<unsigned>(d.nanosec), name,
              allowInfinite ? " or INFINITE" : "");
}

// An embedded check: when it fails the field's name is the message.
template <typename F>
void embedded(Checker &c, F &&check, const char *name, bool newline = true) {
    // The order of the two conditions matters. Embedded checks write their own log messages, so
    // once the checker is inactive the check must not be called at all. On failure the detailed
    // message comes first and the field name after it.
    if (c.active() && !check()) {
        c.message(true, newline ? "%s\n" : "%s", name);
    }
}

bool hasProperty(const DDS_PropertyQosPolicy *property, const char *name) {
    // A missing property list counts as one without the property, so pluginsConsistent can be
    // called with null.
    return property != nullptr && DDS_PropertyQosPolicyHelper_lookup_property(property, name) != nullptr;
}

bool pluginsConsistent(DDS_UnsignedLong mask, const DDS_PropertyQosPolicy *property) {
    // Each bit alone is accepted, as is neither. This test comes before the early return below, so
    // it also applies when DPSE is off.
    if ((mask & DDS_DISCOVERYCONFIG_BUILTIN_SPDP) && (mask & DDS_DISCOVERYCONFIG_BUILTIN_SPDP2)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, kPluginsCheck, OVX_LOG_INCONSISTENT_QOS_TEMPLATE,
                         "SPDP and SPDP2 cannot both be enabled.\n");
        return false;
    }
    // All further rules concern DPSE. Without that bit the properties are not looked at, and
    // whatever they contain has no influence on the result.
    if ((mask & DDS_DISCOVERYCONFIG_BUILTIN_DPSE) == 0) {
        return true;
    }
    // The plug-in can be requested in two ways, through the mask and through this property. Having
    // both is an error even if they would ask for the same thing.
    if (hasProperty(property, "dds.discovery.endpoint.load_plugins")) {
        DDSLog_exception(DDS_QOS_SUBMODULE, kPluginsCheck, OVX_LOG_ENABLE_FAILURE_s,
                         "Endpoint Discovery Plugin. You are trying to enable the plugin through both the QoS policy "
                         "builtin_discovery_plugins mask and the property dds.discovery.endpoint.load_plugins. You "
                         "should configure it using only one of the two available mechanisms.");
        return false;
    }
    // This property and the next lead to a warning and not to a failure, because the configured
    // value is simply replaced. The warnings are logged before the SEDP test, so they can also
    // appear for a policy that is refused afterwards.
    if (hasProperty(property, "dds.discovery.endpoint.lbediscovery.library")) {
        DDSLog_warn(DDS_QOS_SUBMODULE, kPluginsCheck, OVX_LOG_ANY_ss,
                    "The specified value for the 'dds.discovery.endpoint.lbediscovery.library' property will be "
                    "internally overriden with ",
                    "ovxlbedisc");
    }
    if (hasProperty(property, "dds.discovery.endpoint.lbediscovery.create_function")) {
        DDSLog_warn(DDS_QOS_SUBMODULE, kPluginsCheck, OVX_LOG_ANY_ss,
                    "The specified value for the 'dds.discovery.endpoint.lbediscovery.create_function' property will "
                    "be internally overriden with ",
                    "DDS_LBEDiscoveryPlugin_create");
    }
    // The mask must name one endpoint discovery method; DPSE and SEDP together are refused. This
    // is the last test, so reaching the return below means DPSE stands without SEDP.
    if (mask & DDS_DISCOVERYCONFIG_BUILTIN_SEDP) {
        DDSLog_exception(DDS_QOS_SUBMODULE, kPluginsCheck, OVX_LOG_ENABLE_FAILURE_s,
                         "Endpoint Discovery Plugin. SEDP (Simple Endpoint Discovery Protocol) cannot be enabled "
                         "along with DPSE (Dynamic Participant, Static Endpoint).");
        return false;
    }
    return true;
}

#undef CONFIG_FIELD

}  // namespace

// Checks three pairs of initial and maximum counts plus the read size. The defaults pass: 64 with
// unlimited for samples and infos, 2 with unlimited for outstanding reads, and 1024 samples per
// read, which is exactly the upper bound. DDS_DiscoveryConfigQosPolicy_is_consistent calls this
// for its embedded reader limits.
extern "C" DDS_C_API DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_consistent(const Limits *self) {
    static const char *const METHOD_NAME = "DDS_BuiltinTopicReaderResourceLimits_is_consistent";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    Checker c(METHOD_NAME);
    limitPair(c, self->initial_samples, self->max_samples, 1000000, "initial_samples", "max_samples");
    limitPair(c, self->initial_infos, self->max_infos, 1000000, "initial_infos", "max_infos");
    limitPair(c, self->initial_outstanding_reads, self->max_outstanding_reads, 1024, "initial_outstanding_reads",
              "max_outstanding_reads");
    c.range(self->max_samples_per_read, 1, 1024, "max_samples_per_read");
    return toBoolean(c.ok());
}

extern "C" DDS_C_API DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_equal(const Limits *left,
                                                                               const Limits *right) {
    // Comparing the pointers first settles two cases at once: the same object, and two null
    // pointers, which count as equal. The next test can then treat a remaining null as a
    // difference.
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return toBoolean(equals(kLimitsPolicy, left, right));
}

extern "C" DDS_C_API void DDS_BuiltinTopicReaderResourceLimits_save(const char *tag, const Limits *self,
                                                                    const Limits *base, OVXXMLSaveContext *context) {
    // Uses default save options, so the caller has no way to ask for hidden fields here. The tag
    // is the caller's, since the policy has none.
    save(kLimitsPolicy, tag, self, base, SaveOptions{}, context);
}

// ---- Discovery configuration ------------------------------------------------

namespace {

// The image and then the six publish modes on the default flow controller.
void applyDefault(Config *self, DDS_Long stateWriterRetries) {
    // The shared image comes first and the special cases follow; in the opposite order the image
    // would overwrite them.
    initialize(kConfigPolicy, self);
    // The one value that differs between the two callers, 10 for initialize and -1 for
    // get_default.
    self->participant_state_writer.max_heartbeat_retries = stateWriterRetries;
    // The structs are assigned whole, so an earlier name pointer is replaced without being freed.
    // The struct must therefore be raw or already finalized on entry. A new publish mode member of
    // Config has to be added to this list as well as to makeDefault and the field table.
    for (PublishMode *mode :
         {&self->publication_writer_publish_mode, &self->subscription_writer_publish_mode,
          &self->participant_state_writer_publish_mode, &self->service_request_writer_publish_mode,
          &self->secure_volatile_writer_publish_mode, &self->participant_configuration_writer_publish_mode}) {
        *mode = kPublishModeDefault;
    }
    // Runs on the destination itself, so the embedded policy is set up in place by its own
    // initializer and does not rely on the image.
    DDS_AsynchronousPublisherQosPolicy_initialize(&self->asynchronous_publisher);
}

}  // namespace

// Meant for raw memory: nothing is released beforehand, as the pointers in an uninitialized struct
// would be garbage. On a struct already in use, whatever it owns would be lost, so finalize it
// first. A null pointer is reported and nothing else happens.
extern "C" DDS_C_API void DDS_DiscoveryConfigQosPolicy_initialize(Config *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_DiscoveryConfigQosPolicy_initialize", "self")) {
        applyDefault(self, 10);
    }
}

extern "C" DDS_C_API void DDS_DiscoveryConfigQosPolicy_get_default(Config *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_DiscoveryConfigQosPolicy_get_default", "self")) {
        // Releases what the struct owns before the defaults overwrite its pointers. This is why
        // the struct must have been initialized already: on raw memory the release functions would
        // be given arbitrary addresses.
        finalize(kConfigPolicy, self);
        applyDefault(self, -1);
    }
}

extern "C" DDS_C_API void DDS_DiscoveryConfigQosPolicy_finalize(Config *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_DiscoveryConfigQosPolicy_finalize", "self")) {
        // Works through the field table, so publish mode names and the asynchronous publisher
        // policy are released by the functions in their FieldOps. The plug-in mask needs nothing,
        // being a plain number.
        finalize(kConfigPolicy, self);
    }
}

extern "C" DDS_C_API Config *DDS_DiscoveryConfigQosPolicy_copy(Config *self, const Config *from) {
    static const char *const METHOD_NAME = "DDS_DiscoveryConfigQosPolicy_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(from, DDS_QOS_SUBMODULE, METHOD_NAME, "from")) {
        return nullptr;
    }
    // A failure in the table copy ends the function before the mask is copied. The null result
    // tells the caller not to rely on the contents of self.
    if (!copy(kConfigPolicy, self, from)) {
        return nullptr;
    }
    // Copied by hand because the table has no row for it. Without this line a successful copy
    // could still compare as different in configEquals.
    self->builtin_discovery_plugins = from->builtin_discovery_plugins;
    return self;
}

extern "C" DDS_C_API DDS_Boolean DDS_DiscoveryConfigQosPolicy_equals(const Config *left, const Config *right) {
    // Two null pointers are equal and a single null differs from a real policy; configEquals below
    // reads both arguments and must not receive null.
    if (left == nullptr || right == nullptr) {
        return toBoolean(left == right);
    }
    return toBoolean(configEquals(left, right));
}

extern "C" DDS_C_API DDS_Boolean DDS_DiscoveryConfigQosPolicy_isEnabledBuiltinChannelConsistent(
    DDS_UnsignedLong mask, DDS_UnsignedLong writer_bit, DDS_UnsignedLong reader_bit) {
    const bool writer = (mask & writer_bit) != 0;
    const bool reader = (mask & reader_bit) != 0;
    // Both ends enabled or both disabled is fine; one alone is not. For a mask of 0x1 with writer
    // bit 0x1 and reader bit 0x2, writer is true and reader false, so the log says that the writer
    // is enabled without corresponding reader.
    if (writer == reader) {
        return DDS_BOOLEAN_TRUE;
    }
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE,
                              "DDS_DiscoveryConfigQosPolicy_isEnabledBuiltinChannelConsistent",
                              OVX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s is enabled without corresponding %s",
                              writer ? "writer" : "reader", writer ? "reader" : "writer");
    return DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API DDS_Boolean
DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent(const DDS_Duration_t *period) {
    static const char *const METHOD_NAME = "DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent";
    if (DDS_Argument_isMissingI(period, DDS_QOS_SUBMODULE, METHOD_NAME, "period")) {
        return DDS_BOOLEAN_FALSE;
    }
    // Wider than isInfinite-style equality with one constant: the largest seconds value, or either
    // of two special nanosecond values, is enough, whatever the other half holds.
    const bool infinite = period->sec == 0x7fffffff || period->nanosec == 0x7fffffffu || period->nanosec == 0xffffffffu;
    // The lower bound is a full second, so half a second is refused, and so are negative values.
    // At the upper end {31536000, 0} passes while {31536000, 1} does not, because the year itself
    // is the limit.
    const bool inRange = period->sec >= 1 && (period->sec < kYear || (period->sec == kYear && period->nanosec == 0));
    if (infinite || inRange) {
        return DDS_BOOLEAN_TRUE;
    }
    DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_ss,
                     "dns_tracker_polling_period", "[1 second, 1 year] or DDS_DURATION_INFINITE");
    return DDS_BOOLEAN_FALSE;
}

namespace {

// The participant's liveliness and the pacing of its announcements.
void checkLivelinessAndAnnouncements(Checker &c, const Config &s) {
    // Prepares the two unsigned halves for the %08x,%08X form in the messages below. The values
    // serve the text alone; the comparisons use the original durations.
    const auto hex = [](const DDS_Duration_t &d) {
        return std::pair<unsigned, unsigned>{static_cast<unsigned>(d.sec), static_cast<unsigned>(d.nanosec)};
    };

    rangeRule(c, s.participant_liveliness_lease_duration, "participant_liveliness_lease_duration");
    rangeRule(c, s.participant_liveliness_assert_period, "participant_liveliness_assert_period");
    // The raw comparison detects the automatic setting. It skips both rules inside, which is what
    // lets the default policy pass without SPDP2. A real period needs the SPDP2 bit and must also
    // lie within a year.
    if (!durationEqualsRaw(s.participant_announcement_period, kAuto)) {
        c.message((s.builtin_discovery_plugins & DDS_DISCOVERYCONFIG_BUILTIN_SPDP2) == 0,
                  "participant_announcement_period should only be set when using SPDP2.\n");
        rangeRule(c, s.participant_announcement_period, "participant_announcement_period");
    }
    // The cast makes one comparison cover negative values too: -1 becomes 4294967295, which is
    // above 1 and is refused.
    c.message(static_cast<DDS_UnsignedLong>(s.remote_participant_purge_kind) > 1,
              "%d is not a valid value for remote_participant_purge_kind. Valid values are 0 "
              "(DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE) and 1 (DDS_NO_REMOTE_PARTICIPANT_PURGE).\n",
              s.remote_participant_purge_kind);
    rangeRule(c, s.max_liveliness_loss_detection_period, "max_liveliness_loss_detection_period");
    {
        const auto assert = hex(s.participant_liveliness_assert_period);
        const auto lease = hex(s.participant_liveliness_lease_duration);
        // The individual ranges have been tested by now; this is the relation between the two.
        // Equality fails as well: with a lease of 100 s, an assert period of 100 s is refused and
        // 99 s passes.
        c.message(DDS_Duration_compare(&s.participant_liveliness_assert_period,
                                       &s.participant_liveliness_lease_duration) >= 0,
                  "{%08x,%08X} is not a valid value for participant_liveliness_assert_period with value of "
                  "{%08x,%08X} for participant_liveliness_lease_duration. participant_liveliness_assert_period "
                  "must be < participant_liveliness_lease_duration.\n",
                  assert.first, assert.second, lease.first, lease.second);
    }
    constexpr DDS_Long kMaxAnnouncements = 1000000;
    // Zero is tolerated with a warning and does not make the policy inconsistent, so it has to be
    // taken out before the range test, which would reject it. Asking for active() first keeps the
    // warning out of the log when the checker has stopped.
    if (c.active() && s.initial_participant_announcements == 0) {
        DDSLog_messageParamString(OVX_LOG_BIT_WARN, DDS_QOS_SUBMODULE, kCheck, OVX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                  "0 is not a valid value for initial_participant_announcements. The valid range is "
                                  "[1, %d]. At least 1 initial participant announcement is always sent.\n",
                                  kMaxAnnouncements);
    } else {
        c.message(!inRange(s.initial_participant_announcements, 1, kMaxAnnouncements),
                  "%d is not a valid value for initial_participant_announcements. The valid range is [1, %d].\n",
                  s.initial_participant_announcements, kMaxAnnouncements);
    }
    // Compared as unsigned, so a negative count turns into a very large number and is refused by
    // the same test as one above a million.
    c.message(static_cast<DDS_UnsignedLong>(s.new_remote_participant_announcements) >
                  static_cast<DDS_UnsignedLong>(kMaxAnnouncements),
              "%d is not a valid value for new_remote_participant_announcements. The valid range is [1, %d].\n",
              s.new_remote_participant_announcements, kMaxAnnouncements);
    rangeRule(c, s.min_initial_participant_announcement_period, "min_initial_participant_announcement_period");
    rangeRule(c, s.max_initial_participant_announcement_period, "max_initial_participant_announcement_period");
    {
        const auto min = hex(s.min_initial_participant_announcement_period);
        const auto max = hex(s.max_initial_participant_announcement_period);
        c.message(
            DDS_Duration_compare(&s.min_initial_participant_announcement_period,
                                 &s.max_initial_participant_announcement_period) > 0,
            "{%08x,%08X} is not a valid value for min_initial_participant_announcement_period with value of "
            "{%08x,%08X} for max_initial_participant_announcement_period. "
            "min_initial_participant_announcement_period must be < max_initial_participant_announcement_period.\n",
            min.first, min.second, max.first, max.second);
    }
}

// The builtin channels enabled: known bits, each channel's writer and
// reader together.
void checkBuiltinChannels(Checker &c, const Config &s) {
    // Looks for bits outside the known channels; a mask with bit 0x4 set fails here. The numbers
    // in the message are the writer and reader bits added up: 3 is 0x1 + 0x2, 12288 is 0x1000 +
    // 0x2000, 49152 is 0x4000 + 0x8000, and 61443 is all of them.
    c.message((s.enabled_builtin_channels & ~DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL) != 0,
              "enabled_builtin_channels value of %u is not valid. Valid values are %u, %u, %u, %u and %u.\n",
              static_cast<unsigned>(s.enabled_builtin_channels), 0u, 3u, 12288u, 49152u, 61443u);
    struct Pair {
        DDS_UnsignedLong writer, reader;
        const char *message;
    };
    // One row per channel, with its writer bit, its reader bit and the message for a half-enabled
    // channel. A new channel needs a row here and names in kChannelsOps.
    static const Pair kPairs[] = {
        {0x1, 0x2, "enabled_builtin_channels bad configuration of Service Request channel"},
        {0x4000, 0x8000, "enabled_builtin_channels bad configuration of TypeLookup Service Reply channel"},
        {0x1000, 0x2000, "enabled_builtin_channels bad configuration of TypeLookup Service Request channel"},
    };
    for (const Pair &p : kPairs) {
        // The lambda captures the loop variable by reference, which is fine because embedded calls
        // it before returning and does not keep it.
        embedded(
            c,
            [&] {
                return DDS_DiscoveryConfigQosPolicy_isEnabledBuiltinChannelConsistent(s.enabled_builtin_channels,
                                                                                      p.writer, p.reader) != 0;
            },
            p.message);
    }
}

}  // namespace

extern "C" DDS_C_API DDS_Boolean DDS_DiscoveryConfigQosPolicy_is_consistent(
    const Config *self, const DDS_FlowControllerLookupI *participant, const DDS_PropertyQosPolicy *property) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, kCheck, "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The publish mode is the embedded struct whose check needs context from outside, so the
    // lookup interface and the properties are captured here and passed on unchanged.
    auto publishMode = [&](const PublishMode &mode) {
        return DDS_PublishModeQosPolicy_is_consistentI(&mode, participant, property) != 0;
    };
    auto reader = [](const Reader &r) { return DDS_RtpsReliableReaderProtocol_is_consistentI(&r) != 0; };
    auto writer = [](const Writer &w) { return DDS_RtpsReliableWriterProtocol_is_consistentI(&w) != 0; };
    auto limits = [](const Limits &l) { return DDS_BuiltinTopicReaderResourceLimits_is_consistent(&l) != 0; };
    const auto &s = *self;
    // A single checker serves all the rules below, including those in the helper functions, so the
    // order of the calls decides which problem is reported first. Each new embedded struct needs
    // its own line in this sequence.
    Checker c(kCheck);
    checkLivelinessAndAnnouncements(c, s);
    embedded(
        c, [&] { return limits(s.participant_reader_resource_limits); }, "participant_reader_resource_limits");
    embedded(
        c, [&] { return reader(s.publication_reader); }, "publication_reader");
    embedded(
        c, [&] { return limits(s.publication_reader_resource_limits); }, "publication_reader_resource_limits");
    embedded(
        c, [&] { return reader(s.subscription_reader); }, "subscription_reader");
    embedded(
        c, [&] { return limits(s.subscription_reader_resource_limits); }, "subscription_reader_resource_limits");
    embedded(
        c, [&] { return writer(s.publication_writer); }, "publication_writer");
    embedded(
        c, [&] { return writer(s.subscription_writer); }, "subscription_writer");
    // The properties are needed here because the mask can clash with settings made there.
    embedded(
        c, [&] { return pluginsConsistent(s.builtin_discovery_plugins, property); }, "builtin_discovery_plugins");
    checkBuiltinChannels(c, s);
    embedded(
        c, [&] { return publishMode(s.publication_writer_publish_mode); }, "publication_writer_publish_mode");
    embedded(
        c, [&] { return publishMode(s.subscription_writer_publish_mode); }, "subscription_writer_publish_mode");
    // The final true accepts INFINITE. The other durations checked by rangeRule, apart from the
    // locator lease below, have to be finite.
    rangeRule(c, s.default_domain_announcement_period, "default_domain_announcement_period", true);
    // With best effort, the default, the reliable reader settings are not checked, so odd values
    // there do not make the policy inconsistent. DDS_DiscoveryConfigQosPolicy_save makes the same
    // distinction through options.reliable.
    if (s.participant_message_reader_reliability_kind == DDS_RELIABLE_RELIABILITY_QOS) {
        embedded(
            c, [&] { return reader(s.participant_message_reader); }, "participant_message_reader");
    }
    embedded(
        c, [&] { return writer(s.participant_message_writer); }, "participant_message_writer");
    embedded(
        c, [&] { return reader(s.service_request_reader); }, "service_request_reader");
    embedded(
        c, [&] { return writer(s.service_request_writer); }, "service_request_writer");
    embedded(
        c, [&] { return publishMode(s.service_request_writer_publish_mode); }, "service_request_writer_publish_mode");
    rangeRule(c, s.locator_reachability_assert_period, "locator_reachability_assert_period");
    rangeRule(c, s.locator_reachability_lease_duration, "locator_reachability_lease_duration", true);
    // Ties a duration to a channel: a finite lease needs all bits of the service request channel.
    // A lease of 60 s with no channels enabled fails, while an infinite lease passes with the same
    // mask.
    c.message(!isInfinite(s.locator_reachability_lease_duration) &&
                  (s.enabled_builtin_channels & DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL) !=
                      DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL,
              "non-infinite locator_reachability_lease_duration but discovery_config.enabled_builtin_channels has "
              "been set to disable the service request channel.\n");
    rangeRule(c, s.locator_reachability_change_detection_period, "locator_reachability_change_detection_period");
    embedded(
        c, [&] { return reader(s.secure_volatile_reader); }, "secure_volatile_reader");
    embedded(
        c, [&] { return writer(s.secure_volatile_writer); }, "secure_volatile_writer");
    embedded(
        c, [&] { return publishMode(s.secure_volatile_writer_publish_mode); }, "secure_volatile_writer_publish_mode");
    // Testing the lower end is enough, because the upper bound in the message is the largest value
    // the type can hold. -1 is accepted and -2 is not.
    c.message(s.endpoint_type_object_lb_serialization_threshold < -1,
              "%d is not a valid value for endpoint_type_object_lb_serialization_threshold. The valid range is "
              "[-1, %d].\n",
              s.endpoint_type_object_lb_serialization_threshold, 2147483647);
    // From this check through the one on participant_configuration_writer_publish_mode the last
    // argument is false, so the field name is logged without a line break. The checks after those
    // go back to the usual form.
    embedded(
        c,
        [&] {
            return DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent(
                       &s.dns_tracker_polling_period) != 0;
        },
        "dns_tracker_polling_period", false);
    embedded(
        c, [&] { return reader(s.participant_configuration_reader); }, "participant_configuration_reader", false);
    embedded(
        c, [&] { return limits(s.participant_configuration_reader_resource_limits); },
        "participant_configuration_reader_resource_limits", false);
    embedded(
        c, [&] { return writer(s.participant_configuration_writer); }, "participant_configuration_writer", false);
    embedded(
        c, [&] { return publishMode(s.participant_configuration_writer_publish_mode); },
        "participant_configuration_writer_publish_mode", false);
    embedded(
        c, [&] { return writer(s.participant_state_writer); }, "participant_state_writer");
    embedded(
        c, [&] { return publishMode(s.participant_state_writer_publish_mode); },
        "participant_state_writer_publish_mode");
    embedded(
        c, [&] { return reader(s.participant_proxy_reader); }, "participant_proxy_reader");
    return toBoolean(c.ok());
}

extern "C" DDS_C_API void DDS_DiscoveryConfigQosPolicy_save(const Config *self, const Config *base,
                                                            DDS_Boolean include_hidden_fields,
                                                            OVXXMLSaveContext *context) {
    // A policy equal to its base produces no element at all, not even an empty one. An earlier
    // error also ends the call here, so nothing is added to output that has already failed.
    // Without a base the comparison is skipped and the element is written.
    if (context == nullptr || context->error || self == nullptr || (base != nullptr && configEquals(self, base))) {
        return;
    }
    SaveOptions options;
    options.includeHidden = include_hidden_fields != 0;
    // Lets kMessageReaderOps decide whether to write the reliable-only settings. It comes from the
    // policy being saved and not from the base.
    options.reliable = self->participant_message_reader_reliability_kind == DDS_RELIABLE_RELIABILITY_QOS;
    const char *tag = kConfigPolicy.tag;
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_OPEN_BLOCK, context);
    // The first 19 rows, up to the place of the plug-in element. When it returns false the
    // function ends at once, and the block opened above gets no closing tag.
    if (!saveFields(kBeforePluginsPolicy, tag, self, base, options, context)) {
        return;
    }
    // Without a base the line is always there; with one, only when the mask
    // names no simple discovery plug-in (then empty).
    const DDS_UnsignedLong mask = self->builtin_discovery_plugins;
    // One bit shared with the simple discovery mask is enough. Other plug-ins in the mask do not
    // appear in the text.
    const bool sdp = (mask & DDS_DISCOVERYCONFIG_BUILTIN_SDP) != 0;
    if (base == nullptr || !sdp) {
        // Free-form output is written as it stands, so the indentation has to be produced
        // separately to line up with the fields around it.
        OVXXMLSaveContext_indent(context);
        OVXXMLSaveContext_freeform(context, "<builtin_discovery_plugins>%s</builtin_discovery_plugins>\n",
                                   sdp ? "DISCOVERYCONFIG_BUILTIN_SDP" : "");
    }
    // The remaining 37 rows, with the same tag, base and options, so that both halves appear as
    // one element.
    if (!saveFields(kAfterPluginsPolicy, tag, self, base, options, context)) {
        return;
    }
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_CLOSE_BLOCK, context);
}

// The tables the XML QoS reader walks.

const ddsqos::Policy &ddsqos::tables::discoveryConfig = kConfigPolicy;
