// Publish mode, asynchronous publisher, batch, transfer mode, service and
// user-object policies.
#include <cstdint>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

using namespace ddsqos;

namespace {
// Folds a C++ truth value into the two DDS_Boolean constants, so the C callers of the functions
// below get DDS_BOOLEAN_TRUE or DDS_BOOLEAN_FALSE and no other value.
DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }
// Shared by both durations of the batch default: the flush delay and the source timestamp
// resolution.
constexpr DDS_Duration_t kInfinite = {DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE};
}  // namespace

// ---- Publish mode -------------------------------------------------------------

extern "C" DDS_C_API const char *const DDS_DEFAULT_FLOW_CONTROLLER_NAME = "DDS_DEFAULT_FLOW_CONTROLLER_NAME";
extern "C" DDS_C_API const char *const DDS_FIXED_RATE_FLOW_CONTROLLER_NAME = "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME";
extern "C" DDS_C_API const char *const DDS_ON_DEMAND_FLOW_CONTROLLER_NAME = "DDS_ON_DEMAND_FLOW_CONTROLLER_NAME";

namespace {

// Builtin names are recognised by pointer and never freed.
bool isBuiltinName(const char *name) {
    // The comparison is by address, so a separately allocated string with the same text gives
    // false and counts as an ordinary name. A null name gives false too, since none of the three
    // constants is null.
    return name == DDS_DEFAULT_FLOW_CONTROLLER_NAME || name == DDS_FIXED_RATE_FLOW_CONTROLLER_NAME ||
           name == DDS_ON_DEMAND_FLOW_CONTROLLER_NAME;
}

// Names for the two kinds. is_consistentI accepts the range 0 to 1, so a further kind would need
// an entry here and a wider range there.
const NamedValue kPublishModeKinds[] = {
    {DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, "SYNCHRONOUS_PUBLISH_MODE_QOS"},
    {DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "ASYNCHRONOUS_PUBLISH_MODE_QOS"},
};
// Names for two special priority values. The field itself is a number rather than an enumeration,
// so other priorities are legal and have no entry here.
const NamedValue kPriorityNames[] = {
    {DDS_PUBLICATION_PRIORITY_AUTOMATIC, "PUBLICATION_PRIORITY_AUTOMATIC"},
    {DDS_PUBLICATION_PRIORITY_UNDEFINED, "PUBLICATION_PRIORITY_UNDEFINED"},
};
// Describes the policy's members to the generic engine, which initializes, finalizes, copies,
// compares and saves from this table. A new member of the struct needs a row here, or those
// operations do not know about it. isBuiltinName is handed to the string row because this member
// may point at a constant instead of at owned memory.
const Field kPublishModeFields[] = {
    enumeration(QOS_FIELD(DDS_PublishModeQosPolicy, kind), kPublishModeKinds),
    string(QOS_FIELD(DDS_PublishModeQosPolicy, flow_controller_name), 0, isBuiltinName),
    number(QOS_FIELD(DDS_PublishModeQosPolicy, priority), kPriorityNames),
};

}  // namespace

// The name points straight at the builtin constant, and the cast only satisfies the member's
// non-const type. The text must not be written through this pointer, nor freed; isBuiltinName
// recognises it by this very address.
const DDS_PublishModeQosPolicy DDS_PUBLISH_MODE_QOS_POLICY_DEFAULT = {
    DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, const_cast<char *>(DDS_DEFAULT_FLOW_CONTROLLER_NAME),
    DDS_PUBLICATION_PRIORITY_UNDEFINED};

namespace {
// Bundles the XML element name, the field table, the default value and the struct size. The fields
// and the default must be defined above this line because it refers to both.
const Policy kPublishModePolicy = makePolicy("publish_mode", kPublishModeFields, &DDS_PUBLISH_MODE_QOS_POLICY_DEFAULT,
                                             sizeof(DDS_PublishModeQosPolicy));
}  // namespace

// These macros stamp out the C entry points from the policy table, so their behaviour follows
// kPublishModeFields and not code written by hand here.
DDS_QOS_DEFINE_INITIALIZE(DDS_PublishModeQosPolicy, kPublishModePolicy)
DDS_QOS_DEFINE_FINALIZE(DDS_PublishModeQosPolicy, kPublishModePolicy)
DDS_QOS_DEFINE_EQUALS(DDS_PublishModeQosPolicy, kPublishModePolicy)

extern "C" DDS_C_API void DDS_PublishModeQosPolicy_free_name(DDS_PublishModeQosPolicy *self) {
    // Runs the whole table-driven finalize. The flow controller name is the single string in the
    // table, so it is the member this call is about, and a builtin name is left alone through
    // isBuiltinName.
    finalize(kPublishModePolicy, self);
}

// Returns self when the copy succeeds and null when it fails, so callers must test the result
// before relying on self.
extern "C" DDS_C_API DDS_PublishModeQosPolicy *DDS_PublishModeQosPolicy_copy(DDS_PublishModeQosPolicy *self,
                                                                             const DDS_PublishModeQosPolicy *src) {
    // A name that cannot be copied fails the copy.
    return checkedCopy(kPublishModePolicy, self, src, "DDS_PublishModeQosPolicy_copy", "src") ? self : nullptr;
}

// The tag comes from the caller, unlike the batch and service saves, which pass null for it. Any
// nonzero value of commented turns on commentWhole.
extern "C" DDS_C_API void DDS_PublishModeQosPolicy_save(const char *tag, const DDS_PublishModeQosPolicy *self,
                                                        const DDS_PublishModeQosPolicy *base, DDS_Boolean commented,
                                                        OVXXMLSaveContext *context) {
    SaveOptions options;
    options.commentWhole = commented != 0;
    save(kPublishModePolicy, tag, self, base, options, context);
}

// Checks the controller name against whichever source the caller can offer, then the kind and the
// priority. With a participant the name is looked up there and the properties are ignored; with
// properties alone it is matched against the builtin names and the property names; with neither,
// the name is not checked. Problems are gathered in the Checker, whose verdict is the return
// value.
DDS_Boolean DDS_PublishModeQosPolicy_is_consistentI(const DDS_PublishModeQosPolicy *self,
                                                    const DDS_FlowControllerLookupI *participant,
                                                    const DDS_PropertyQosPolicy *properties) {
    Checker c("DDS_PublishModeQosPolicy_is_consistentI");
    const char *name = self->flow_controller_name;
    // A synchronous writer needs no flow controller, so its name is not examined, even if it names
    // nothing that exists.
    if (self->kind == DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS && (participant != nullptr || properties != nullptr)) {
        // An empty or null name stands for the default controller, as in the conversion to the
        // core below. Returning here is enough: the kind is already known to be the asynchronous
        // one, and the priority rule at the end applies to the synchronous kind.
        if (name == nullptr || name[0] == '\0') {
            return DDS_BOOLEAN_TRUE;
        }
        // The lookup goes through a function pointer with its own participant argument, which
        // keeps this code independent of the participant's type. A null result means that no
        // controller has this name.
        if (participant != nullptr) {
            // Builtin names take this path as well, so with a participant they must be found by
            // the lookup like any other name.
            c.policy(participant->lookup(participant->participant, name) == nullptr, "flow_controller_name not found");
        } else if (std::strcmp(name, DDS_DEFAULT_FLOW_CONTROLLER_NAME) != 0 &&
                   std::strcmp(name, DDS_FIXED_RATE_FLOW_CONTROLLER_NAME) != 0 &&
                   std::strcmp(name, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME) != 0) {
            // A controller configured through properties: its name begins
            // one of the property names.
            bool found = false;
            // properties cannot be null here: the outer condition needs one of the two sources,
            // and this branch is reached when participant is null.
            const DDS_Long count = DDS_PropertyQosPolicyHelper_get_number_of_properties(properties);
            for (DDS_Long i = 0; i < count && !found; ++i) {
                const char *property = DDS_PropertySeq_get_reference(&properties->value, i)->name;
                // Comparing just the length of name makes this a prefix test: the name "fc1" is
                // matched by a property called "fc1.period". Properties without a name are
                // skipped, and the loop ends at the first match.
                found = property != nullptr && std::strncmp(property, name, std::strlen(name)) == 0;
            }
            // Unlike the fixed texts passed to policy(), this message carries the name that was
            // searched for.
            c.message(!found, "flow_controller_name \"%s\" not found in the property list.", name);
        }
    }
    c.policy(!inRange(self->kind, 0, 1), "kind");
    // A nonzero priority requires asynchronous publication. For example, priority 5 with the
    // synchronous kind is reported, while priority 0 with it passes.
    c.policy(self->priority != 0 && self->kind == DDS_SYNCHRONOUS_PUBLISH_MODE_QOS,
             "prioritized samples publication must be asynchronous publish kind");
    return toBoolean(c.ok());
}

// Turns the controller name into the controller object the core works with. The function returns
// nothing, so a failed lookup shows up as a null flow_controller plus a log entry, and a caller
// with an asynchronous policy has to test for that. In the asynchronous case participant must not
// be null, because the lookup is called through it.
void DDS_PublishModeQosPolicy_to_presentation_qos_policy(const DDS_PublishModeQosPolicy *self,
                                                         PRESPublishModeProperty *core,
                                                         const DDS_FlowControllerLookupI *participant) {
    static const char *const METHOD_NAME = "DDS_PublishModeQosPolicy_to_presentation_qos_policy";
    core->priority = self->priority;
    // Cleared before the kind is tested, so a synchronous policy leaves a definite null instead of
    // whatever the structure held before.
    core->flow_controller = nullptr;
    if (self->kind != DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS) {
        return;
    }
    const char *name = self->flow_controller_name;
    const bool unnamed = name == nullptr || name[0] == '\0';
    // Null and empty names both resolve to the default controller, which matches the consistency
    // check that lets them pass.
    core->flow_controller =
        participant->lookup(participant->participant, unnamed ? DDS_DEFAULT_FLOW_CONTROLLER_NAME : name);
    if (core->flow_controller == nullptr) {
        // Two messages, because without a configured name there is nothing to print; the caller's
        // name could even be null here.
        if (unnamed) {
            DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                               "%s: default flow controller not found", METHOD_NAME);
        } else {
            DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                               "%s: flow controller name '%s' not found", METHOD_NAME, name);
        }
    }
}

// ---- Asynchronous publisher ------------------------------------------------------

namespace {
using Async = DDS_AsynchronousPublisherQosPolicy;
// Names for the two blocking kinds. Both conversions below accept the range 0 to 1, so a further
// kind has to be added in all three places.
const NamedValue kBlockingKinds[] = {
    {DDS_SEMAPHORE_BLOCKING_KIND, "DDS_SEMAPHORE_BLOCKING_KIND"},
    {DDS_SPIN_BLOCKING_KIND, "DDS_SPIN_BLOCKING_KIND"},
};
// The three thread members share one nested description, kThreadSettingsPolicy, so a change to the
// thread settings table reaches each of them. Copy, comparison and saving follow this table,
// whereas the conversions to and from the core are written out by hand and must be extended
// separately.
const Field kAsyncFields[] = {
    boolean(QOS_FIELD(Async, disable_asynchronous_write)),
    nested(QOS_FIELD(Async, thread), kThreadSettingsPolicy),
    boolean(QOS_FIELD(Async, disable_asynchronous_batch)),
    nested(QOS_FIELD(Async, asynchronous_batch_thread), kThreadSettingsPolicy),
    enumeration(QOS_FIELD(Async, asynchronous_batch_blocking_kind), kBlockingKinds),
    boolean(QOS_FIELD(Async, disable_topic_query_publication)),
    nested(QOS_FIELD(Async, topic_query_publication_thread), kThreadSettingsPolicy),
};
}  // namespace

// All three features start out enabled, since the flags are worded as "disable" and are false
// here.
const Async DDS_ASYNCHRONOUS_PUBLISHER_QOS_POLICY_DEFAULT = {
    DDS_BOOLEAN_FALSE,           DDS_THREAD_SETTINGS_DEFAULT, DDS_BOOLEAN_FALSE,          DDS_THREAD_SETTINGS_DEFAULT,
    DDS_SEMAPHORE_BLOCKING_KIND, DDS_BOOLEAN_FALSE,           DDS_THREAD_SETTINGS_DEFAULT};

namespace {
const Policy kAsyncPolicy =
    makePolicy("asynchronous_publisher", kAsyncFields, &DDS_ASYNCHRONOUS_PUBLISHER_QOS_POLICY_DEFAULT, sizeof(Async));

// Pairs a thread member of the DDS policy with its counterpart in the core policy, so both
// conversions can loop over the threads instead of repeating the same assignments three times.
struct ThreadPair {
    // The pointer is to const so that the same table serves the conversion whose source policy is
    // const. The opposite direction has to cast the const away.
    const DDS_ThreadSettings_t Async::*dds;
    PRESThreadProperty PRESAsynchronousPublisherQosPolicy::*core;
};
// Walked in this order by both conversions. A thread left out of this table would not be
// transferred in either direction.
const ThreadPair kAsyncThreads[] = {
    {&Async::thread, &PRESAsynchronousPublisherQosPolicy::thread},
    {&Async::asynchronous_batch_thread, &PRESAsynchronousPublisherQosPolicy::asynchronous_batch_thread},
    {&Async::topic_query_publication_thread, &PRESAsynchronousPublisherQosPolicy::topic_query_publication_thread},
};
}  // namespace

extern "C" DDS_C_API void DDS_AsynchronousPublisherQosPolicy_initialize(Async *self) { initialize(kAsyncPolicy, self); }

extern "C" DDS_C_API void DDS_AsynchronousPublisherQosPolicy_finalize(Async *self) { finalize(kAsyncPolicy, self); }

// Returns self on success and null on failure. The extra arguments select the log message for a
// failed copy and name the thread settings in it.
extern "C" DDS_C_API Async *DDS_AsynchronousPublisherQosPolicy_copy(Async *self, const Async *src) {
    return checkedCopy(kAsyncPolicy, self, src, "DDS_AsynchronousPublisherQosPolicy_copy", "src",
                       &DDS_LOG_COPY_FAILURE_s, "thread_settings")
               ? self
               : nullptr;
}

// A null argument gives false, and so do two nulls, because both pointers are tested before the
// engine is called.
extern "C" DDS_C_API DDS_Boolean DDS_AsynchronousPublisherQosPolicy_equals(const Async *a, const Async *b) {
    return toBoolean(a != nullptr && b != nullptr && equals(kAsyncPolicy, a, b));
}

DDS_QOS_DEFINE_SAVE_WITH_HIDDEN(DDS_AsynchronousPublisherQosPolicy, kAsyncPolicy)

DDS_ReturnCode_t DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy(
    const Async *self, PRESAsynchronousPublisherQosPolicy *core) {
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    // The value 1 counts as true and anything else becomes 0, so a stray flag value of 2 reaches
    // the core as "not disabled". The reverse conversion applies the same rule.
    core->disable_asynchronous_write = self->disable_asynchronous_write == 1 ? 1 : 0;
    core->disable_asynchronous_batch = self->disable_asynchronous_batch == 1 ? 1 : 0;
    core->disable_topic_query_publication = self->disable_topic_query_publication == 1 ? 1 : 0;
    for (const ThreadPair &t : kAsyncThreads) {
        const DDS_ThreadSettings_t &thread = self->*t.dds;
        PRESThreadProperty &out = core->*t.core;
        out.mask = thread.mask;
        out.priority = thread.priority;
        out.stack_size = thread.stack_size;
        // The processor list is translated into a bitmap, which is the one thread setting whose
        // conversion can fail. The loop carries on after a failure, so the remaining threads are
        // still converted and the error is reported at the end through rc.
        if (DDS_ThreadSettings_cpuListToBitmap(&out.cpu_bitmap, &thread) != DDS_RETCODE_OK) {
            rc = DDS_RETCODE_BAD_PARAMETER;
        }
    }
    // An unknown kind leaves the core's member as it was. The members set earlier stay written, so
    // on an error the caller holds a partly converted structure and should go by the return code.
    if (inRange(self->asynchronous_batch_blocking_kind, 0, 1)) {
        core->asynchronous_batch_blocking_kind = self->asynchronous_batch_blocking_kind;
    } else {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy",
                         DDS_LOG_SET_FAILURE_s, "blocking kind (unknown kind)");
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    return rc;
}

DDS_ReturnCode_t DDS_AsynchronousPublisherQosPolicy_from_presentation_qos_policy(
    Async *self, const PRESAsynchronousPublisherQosPolicy *core) {
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    self->disable_asynchronous_write = toBoolean(core->disable_asynchronous_write == 1);
    self->disable_asynchronous_batch = toBoolean(core->disable_asynchronous_batch == 1);
    self->disable_topic_query_publication = toBoolean(core->disable_topic_query_publication == 1);
    for (const ThreadPair &t : kAsyncThreads) {
        // The cast undoes the const that ThreadPair adds. It is valid because self itself is not
        // const in this function.
        auto &thread = const_cast<DDS_ThreadSettings_t &>(self->*t.dds);
        const PRESThreadProperty &in = core->*t.core;
        thread.mask = in.mask;
        thread.priority = in.priority;
        thread.stack_size = in.stack_size;
        const DDS_ReturnCode_t threadRc = DDS_ThreadSettings_CpuListFromBitmap(&in.cpu_bitmap, &thread);
        // Keeps the first thread error while the loop goes on: if the first thread fails and the
        // second succeeds, rc still holds the first one's code.
        rc = rc == DDS_RETCODE_OK ? threadRc : rc;
    }
    if (inRange(core->asynchronous_batch_blocking_kind, 0, 1)) {
        self->asynchronous_batch_blocking_kind = core->asynchronous_batch_blocking_kind;
    } else {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_AsynchronousPublisherQosPolicy_from_presentation_qos_policy",
                         DDS_LOG_GET_FAILURE_s, "blocking kind (unknown kind)");
        // Replaces any thread error kept so far, so an unknown blocking kind is reported as a bad
        // parameter whatever happened before it.
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    return rc;
}

// ---- Batch and transfer mode -------------------------------------------------------

const DDS_BatchQosPolicy DDS_BATCH_QOS_POLICY_DEFAULT = {
    DDS_BOOLEAN_FALSE, 1024, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, kInfinite, kInfinite, DDS_BOOLEAN_TRUE};
// The inner braces fill the nested shared-memory settings. kShmemRefPolicy points at that same
// part for its own default, so the two levels cannot drift apart.
const DDS_DataWriterTransferModeQosPolicy DDS_DATA_WRITER_TRANSFER_MODE_QOS_POLICY_DEFAULT = {{DDS_BOOLEAN_TRUE}};

namespace {
// Drives comparison and saving. The three limits take kLengthNames because they may hold the
// special unlimited value as well as a count.
const Field kBatchFields[] = {
    boolean(QOS_FIELD(DDS_BatchQosPolicy, enable)),
    number(QOS_FIELD(DDS_BatchQosPolicy, max_data_bytes), kLengthNames),
    number(QOS_FIELD(DDS_BatchQosPolicy, max_meta_data_bytes), kLengthNames),
    number(QOS_FIELD(DDS_BatchQosPolicy, max_samples), kLengthNames),
    duration(QOS_FIELD(DDS_BatchQosPolicy, max_flush_delay), kRawDuration),
    duration(QOS_FIELD(DDS_BatchQosPolicy, source_timestamp_resolution), kRawDuration),
    boolean(QOS_FIELD(DDS_BatchQosPolicy, thread_safe_write)),
};
const Policy kBatchPolicy =
    makePolicy("batch", kBatchFields, &DDS_BATCH_QOS_POLICY_DEFAULT, sizeof(DDS_BatchQosPolicy));

const Field kShmemRefFields[] = {
    boolean(QOS_FIELD(DDS_DataWriterShmemRefTransferModeSettings, enable_data_consistency_check)),
};
// A separate policy for the nested structure, so it can be compared alone and also be embedded in
// kTransferModeFields. It must be defined before that table.
const Policy kShmemRefPolicy = makePolicy("shmem_ref_settings", kShmemRefFields,
                                          &DDS_DATA_WRITER_TRANSFER_MODE_QOS_POLICY_DEFAULT.shmem_ref_settings,
                                          sizeof(DDS_DataWriterShmemRefTransferModeSettings));
const Field kTransferModeFields[] = {
    nested(QOS_FIELD(DDS_DataWriterTransferModeQosPolicy, shmem_ref_settings), kShmemRefPolicy),
};
const Policy kTransferModePolicy =
    makePolicy("transfer_mode", kTransferModeFields, &DDS_DATA_WRITER_TRANSFER_MODE_QOS_POLICY_DEFAULT,
               sizeof(DDS_DataWriterTransferModeQosPolicy));

using PB = PRESBatchProperty;
// One row for each batch member, read in one direction by toCore and in the other by fromCore. It
// is independent of kBatchFields: a new member needs a row in both tables, or it would be saved
// and compared without reaching the core, or the reverse.
const CoreMapping kBatchMapping[] = {
    QOS_MAP(DDS_BatchQosPolicy, enable, PB, enable, Boolean01),
    QOS_MAP(DDS_BatchQosPolicy, max_data_bytes, PB, max_data_bytes, Long),
    QOS_MAP(DDS_BatchQosPolicy, max_meta_data_bytes, PB, max_meta_data_bytes, Long),
    QOS_MAP(DDS_BatchQosPolicy, max_samples, PB, max_samples, Long),
    QOS_MAP(DDS_BatchQosPolicy, max_flush_delay, PB, max_flush_delay, Duration),
    QOS_MAP(DDS_BatchQosPolicy, source_timestamp_resolution, PB, source_timestamp_resolution, Duration),
    QOS_MAP(DDS_BatchQosPolicy, thread_safe_write, PB, thread_safe_write, Boolean01),
};
}  // namespace

extern "C" DDS_C_API DDS_Boolean DDS_BatchQosPolicy_equals(const DDS_BatchQosPolicy *a, const DDS_BatchQosPolicy *b) {
    return equalsOrBothNull(kBatchPolicy, a, b);
}

// Passes null for the tag and default options, so unlike the publish mode save it offers the
// caller no choice of tag and no commented form.
extern "C" DDS_C_API void DDS_BatchQosPolicy_save(const DDS_BatchQosPolicy *self, const DDS_BatchQosPolicy *base,
                                                  OVXXMLSaveContext *context) {
    save(kBatchPolicy, nullptr, self, base, SaveOptions{}, context);
}

// Limits matter only while batching is on, so a disabled policy passes with any values. For an
// enabled one, the size limits are checked one by one and also together.
DDS_Boolean DDS_BatchQosPolicy_is_consistentI(const DDS_BatchQosPolicy *self) {
    if (!self->enable) {
        return DDS_BOOLEAN_TRUE;
    }
    Checker c("DDS_BatchQosPolicy_is_consistentI");
    // The unlimited value is negative, so a plain lower bound would reject it and it has to be
    // tested separately. With a bound of 1, the values -1 and 1 pass while 0 and -2 fail.
    auto unlimitedOrAtLeast = [](DDS_Long v, DDS_Long lo) { return v == DDS_LENGTH_UNLIMITED || v >= lo; };
    // At least one of the two limits must be finite, so that a batch has a size at which it is
    // full. The flush delay is not taken into account here.
    c.policies(self->max_data_bytes == DDS_LENGTH_UNLIMITED && self->max_samples == DDS_LENGTH_UNLIMITED,
               "max_data_bytes", "max_samples");
    c.policy(!unlimitedOrAtLeast(self->max_data_bytes, 1), "max_data_bytes");
    // The smallest finite limit for metadata is 8 bytes: 7 is reported, 8 passes.
    c.policy(!unlimitedOrAtLeast(self->max_meta_data_bytes, 8), "max_meta_data_bytes");
    c.policy(!unlimitedOrAtLeast(self->max_samples, 1), "max_samples");
    return toBoolean(c.ok());
}

void DDS_BatchQosPolicy_to_presentation_qos_policy(const DDS_BatchQosPolicy *self, PRESBatchProperty *core) {
    toCore(kBatchMapping, self, core);
}

void DDS_BatchQosPolicy_from_presentation_qos_policy(DDS_BatchQosPolicy *self, const PRESBatchProperty *core) {
    fromCore(kBatchMapping, self, core);
}

DDS_QOS_DEFINE_EQUALS(DDS_DataWriterTransferModeQosPolicy, kTransferModePolicy)
DDS_QOS_DEFINE_EQUALS(DDS_DataWriterShmemRefTransferModeSettings, kShmemRefPolicy)

extern "C" DDS_C_API void DDS_DataWriterTransferModeQosPolicy_save(const DDS_DataWriterTransferModeQosPolicy *self,
                                                                   const DDS_DataWriterTransferModeQosPolicy *base,
                                                                   OVXXMLSaveContext *context) {
    // Written like every policy: what differs from the base reads back.
    save(kTransferModePolicy, nullptr, self, base, SaveOptions{}, context);
}

// ---- Service -------------------------------------------------------------------------

namespace {
// Ten kinds, numbered 0 to 9 without gaps. The two conversions below test that same range, so a
// new kind means changing this table and both tests.
const NamedValue kServiceKinds[] = {
    {0, "DDS_NO_SERVICE_QOS"}, {1, "DDS_SERVICE_1_QOS"}, {2, "DDS_SERVICE_2_QOS"}, {3, "DDS_SERVICE_3_QOS"},
    {4, "DDS_SERVICE_4_QOS"},  {5, "DDS_SERVICE_5_QOS"}, {6, "DDS_SERVICE_6_QOS"}, {7, "DDS_SERVICE_7_QOS"},
    {8, "DDS_SERVICE_8_QOS"},  {9, "DDS_SERVICE_9_QOS"},
};
const DDS_ServiceQosPolicy kServiceDefault = {DDS_NO_SERVICE_QOS};
const Field kServiceFields[] = {enumeration(QOS_FIELD(DDS_ServiceQosPolicy, kind), kServiceKinds)};
const Policy kServicePolicy = makePolicy("service", kServiceFields, &kServiceDefault, sizeof(DDS_ServiceQosPolicy));
}  // namespace

DDS_QOS_DEFINE_EQUALS(DDS_ServiceQosPolicy, kServicePolicy)

extern "C" DDS_C_API void DDS_ServiceQosPolicy_save(const DDS_ServiceQosPolicy *self, const DDS_ServiceQosPolicy *base,
                                                    DDS_Boolean commented, OVXXMLSaveContext *context) {
    SaveOptions options;
    // Any nonzero DDS_Boolean counts as a request for the commented form.
    options.commentWhole = commented != 0;
    save(kServicePolicy, nullptr, self, base, options, context);
}

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_ServiceQosPolicy_to_presentation_service_kind(const DDS_ServiceQosPolicy *self, DDS_Long *core_kind) {
    // The range is tested before the output is written, so on failure the caller's core_kind keeps
    // its old value. The numbers are the same on both sides, and no translation is needed after
    // the test.
    if (!inRange(self->kind, 0, 9)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_ServiceQosPolicy_to_presentation_service_kind", DDS_LOG_SET_FAILURE_s,
                         "service (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *core_kind = self->kind;
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_ServiceQosPolicy_from_presentation_service_kind(DDS_ServiceQosPolicy *self,
                                                                                          DDS_Long core_kind) {
    // Mirrors the other direction: a kind the table does not know, such as 10, is logged and
    // refused, and self is left unchanged.
    if (!inRange(core_kind, 0, 9)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_ServiceQosPolicy_from_presentation_service_kind",
                         DDS_LOG_GET_FAILURE_s, "service (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->kind = core_kind;
    return DDS_RETCODE_OK;
}

// ---- User objects ----------------------------------------------------------------------

namespace {
using Settings = DDS_UserObjectSettings_t;
using UserObject = DDS_UserObjectQosPolicy;
// Size 0 asks for no user object, and the alignment of 8 equals the minimum that toCoreSize hands
// to the core.
const Settings kSettingsDefault = {0, 8};
const Field kSettingsFields[] = {
    number(QOS_FIELD(Settings, size)),
    number(QOS_FIELD(Settings, alignment)),
};
// The element name is null because the same settings appear under many different member names.
// Whoever saves them has to supply the tag.
const Policy kSettingsPolicy = makePolicy(nullptr, kSettingsFields, &kSettingsDefault, sizeof(Settings));
}  // namespace

const UserObject DDS_USER_OBJECT_QOS_POLICY_DEFAULT = {
    kSettingsDefault, kSettingsDefault, kSettingsDefault, kSettingsDefault, kSettingsDefault, kSettingsDefault,
    kSettingsDefault, kSettingsDefault, kSettingsDefault, kSettingsDefault, kSettingsDefault};

namespace {
// Each row differs in the member name alone and shares kSettingsPolicy. The macro is undefined
// right after the table to keep it local.
#define UO_FIELD(F) nested(QOS_FIELD(UserObject, F), kSettingsPolicy)
const Field kUserObjectFields[] = {
    UO_FIELD(participant_user_object),
    UO_FIELD(topic_user_object),
    UO_FIELD(content_filtered_topic_user_object),
    UO_FIELD(publisher_user_object),
    UO_FIELD(data_writer_user_object),
    UO_FIELD(subscriber_user_object),
    UO_FIELD(data_reader_user_object),
    UO_FIELD(read_condition_user_object),
    UO_FIELD(query_condition_user_object),
    UO_FIELD(index_condition_user_object),
    UO_FIELD(flow_controller_user_object),
};
#undef UO_FIELD
const Policy kUserObjectPolicy =
    makePolicy("user_object", kUserObjectFields, &DDS_USER_OBJECT_QOS_POLICY_DEFAULT, sizeof(UserObject));

// Ties a member to the text that names it in a failed check.
struct Entry {
    const char *name;
    Settings UserObject::*settings;
};
// The order of the check, which differs from the field order.
const Entry kCheckOrder[] = {
    {"participant_user_object", &UserObject::participant_user_object},
    {"topic_user_object", &UserObject::topic_user_object},
    {"publisher_user_object", &UserObject::publisher_user_object},
    {"data_writer_user_object", &UserObject::data_writer_user_object},
    {"subscriber_user_object", &UserObject::subscriber_user_object},
    {"data_reader_user_object", &UserObject::data_reader_user_object},
    {"content_filtered_topic_user_object", &UserObject::content_filtered_topic_user_object},
    {"read_condition_user_object", &UserObject::read_condition_user_object},
    {"query_condition_user_object", &UserObject::query_condition_user_object},
    {"index_condition_user_object", &UserObject::index_condition_user_object},
    {"flow_controller_user_object", &UserObject::flow_controller_user_object},
};

// The core's size and alignment for settings after a record of recordSize
// bytes; false (size -1, logged) when they cannot be represented.
bool toCoreSize(const Settings &s, DDS_Long recordSize, const char *fieldText, const char *method,
                PRESUserObjectSize *out) {
    // Set first, so the value is defined on each way out: size 0, success and failure.
    out->alignment = 8;
    // Without a user object there is nothing to place behind the record, so its size is passed on
    // unrounded and the configured alignment is ignored.
    if (s.size == 0) {
        out->size = recordSize;
        return true;
    }
    bool ok = s.size >= 0 && s.alignment >= 0 && recordSize >= 0;
    if (ok) {
        const std::int64_t alignment = s.alignment;
        // Rounds the record size up to a multiple of the alignment, so the user object starts on
        // an aligned offset. With alignment 16 and a record of 20 bytes, (16 + 20 - 1) & -16 gives
        // 32. The mask works for powers of two, which DDS_UserObjectSettings_is_consistentI
        // demands, so that check belongs before this conversion.
        const std::int64_t rounded = (alignment + recordSize - 1) & -alignment;
        // Computed in 64 bits so the sum cannot wrap before it is compared with the 32-bit
        // maximum. Continuing the example, a user object of 10 bytes gives 42; a size of
        // 2147483647 gives a total beyond the maximum and fails.
        const std::int64_t total = static_cast<std::int64_t>(s.size) + rounded;
        ok = total <= 0x7fffffff;
        if (ok) {
            out->size = static_cast<DDS_Long>(total);
            // The configured alignment can raise the core's value but not lower it: 4 becomes 8,
            // and 16 stays 16.
            out->alignment = s.alignment > 8 ? s.alignment : 8;
        }
    }
    if (!ok) {
        out->size = -1;
        DDSLog_exception(DDS_QOS_SUBMODULE, method, OVX_LOG_UNEXPECTED_VALUE_sd, fieldText, -1);
    }
    return ok;
}

}  // namespace

extern "C" DDS_C_API DDS_Boolean DDS_UserObjectSettings_equals(const Settings *a, const Settings *b) {
    return equalsOrBothNull(kSettingsPolicy, a, b);
}
DDS_QOS_DEFINE_EQUALS(DDS_UserObjectQosPolicy, kUserObjectPolicy)

extern "C" DDS_C_API void DDS_UserObjectSettings_save(const char *tag, const Settings *self, const Settings *base,
                                                      OVXXMLSaveContext *context) {
    // kSettingsPolicy has no element name of its own, so the caller's tag says which object these
    // settings belong to.
    save(kSettingsPolicy, tag, self, base, SaveOptions{}, context);
}

extern "C" DDS_C_API void DDS_UserObjectQosPolicy_save(const UserObject *self, const UserObject *base,
                                                       DDS_Boolean commented, OVXXMLSaveContext *context) {
    SaveOptions options;
    options.commentWhole = commented != 0;
    save(kUserObjectPolicy, nullptr, self, base, options, context);
}

// Accepts a size of 0 or more and an alignment that is a power of two from 1 to 1024. toCoreSize
// relies on that form of alignment for its rounding.
DDS_Boolean DDS_UserObjectSettings_is_consistentI(const Settings *settings) {
    Checker c("DDS_UserObjectSettings_is_consistentI");
    const DDS_Long alignment = settings->alignment;
    c.policy(settings->size < 0, "size");
    c.policy(alignment < 1, "alignment range");
    // A power of two has a single bit set, so clearing its lowest bit leaves zero: 16 & 15 is 0
    // and passes, while 12 & 11 is 8 and is reported. Zero slips through this expression and is
    // caught by the range test before it.
    c.policy(alignment > 1024 || (alignment & (alignment - 1)) != 0, "alignment!= 2^x");
    return toBoolean(c.ok());
}

DDS_Boolean DDS_UserObjectQosPolicy_is_consistentI(const UserObject *self) {
    Checker c("DDS_UserObjectQosPolicy_is_consistentI");
    for (const Entry &e : kCheckOrder) {
        // The settings check runs inside a lambda so that the Checker can attach the member's name
        // to a failure; the inner check knows just "size" or "alignment".
        c.nestedCheck([&] { return DDS_UserObjectSettings_is_consistentI(&(self->*e.settings)) != 0; }, e.name);
    }
    return toBoolean(c.ok());
}

// Converts the four objects that belong to the participant; the other seven go through
// DDS_UserObjectQosPolicy_to_service_property. The record sizes come from the caller and say how
// many bytes precede each user object.
DDS_ReturnCode_t DDS_UserObjectQosPolicy_to_participant_property(const UserObject *self,
                                                                 const DDS_UserObjectRecordSizesI *records,
                                                                 PRESParticipantUserObjectProperty *dst) {
    static const char *const METHOD_NAME = "DDS_UserObjectQosPolicy_to_participant_property";
    // The chain stops at the first failure. That entry has size -1 and has been logged, while the
    // entries after it in dst are not written, so dst should be used only when the result is OK.
    const bool ok =
        toCoreSize(self->participant_user_object, records->participant, "dst->participantUserObjectSize", METHOD_NAME,
                   &dst->participant) &&
        toCoreSize(self->topic_user_object, records->topic, "dst->topicUserObjectSize", METHOD_NAME, &dst->topic) &&
        toCoreSize(self->content_filtered_topic_user_object, records->content_filtered_topic,
                   "dst->contentFilteredTopicUserObjectSize", METHOD_NAME, &dst->content_filtered_topic) &&
        toCoreSize(self->flow_controller_user_object, records->flow_controller, "dst->flowControllerUserObjectSize",
                   METHOD_NAME, &dst->flow_controller);
    return ok ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

// Handles the remaining seven objects with the same rule of stopping at the first failure. The
// core uses different words: publisher settings go to writer_group, subscriber settings to
// reader_group, and data writer and data reader settings to writer and reader.
DDS_ReturnCode_t DDS_UserObjectQosPolicy_to_service_property(const UserObject *self,
                                                             const DDS_UserObjectRecordSizesI *records,
                                                             PRESServiceUserObjectProperty *dst) {
    static const char *const METHOD_NAME = "DDS_UserObjectQosPolicy_to_service_property";
    const bool ok = toCoreSize(self->publisher_user_object, records->publisher, "dst->writerGroupUserObjectSize",
                               METHOD_NAME, &dst->writer_group) &&
                    toCoreSize(self->data_writer_user_object, records->data_writer, "dst->writerUserObjectSize",
                               METHOD_NAME, &dst->writer) &&
                    toCoreSize(self->subscriber_user_object, records->subscriber, "dst->readerGroupUserObjectSize",
                               METHOD_NAME, &dst->reader_group) &&
                    toCoreSize(self->data_reader_user_object, records->data_reader, "dst->readerUserObjectSize",
                               METHOD_NAME, &dst->reader) &&
                    toCoreSize(self->read_condition_user_object, records->read_condition,
                               "dst->readConditionUserObjectSize", METHOD_NAME, &dst->read_condition) &&
                    toCoreSize(self->query_condition_user_object, records->query_condition,
                               "dst->queryConditionUserObjectSize", METHOD_NAME, &dst->query_condition) &&
                    toCoreSize(self->index_condition_user_object, records->index_condition,
                               "dst->indexConditionUserObjectSize", METHOD_NAME, &dst->index_condition);
    return ok ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// The policy tables live in unnamed namespaces and cannot be named from elsewhere. These
// references give them a linkable name without copying them, so the XML reader and the functions
// above work from the same objects.
const ddsqos::Policy &ddsqos::tables::publishMode = kPublishModePolicy;

const ddsqos::Policy &ddsqos::tables::asynchronousPublisher = kAsyncPolicy;

const ddsqos::Policy &ddsqos::tables::batch = kBatchPolicy;

const ddsqos::Policy &ddsqos::tables::transferMode = kTransferModePolicy;

const ddsqos::Policy &ddsqos::tables::service = kServicePolicy;

const ddsqos::Policy &ddsqos::tables::userObject = kUserObjectPolicy;
