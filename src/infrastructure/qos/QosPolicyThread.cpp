// Thread settings, their CPU bitmaps, and the event, receiver-pool,
// database and system resource limit policies.

#include "core/osapi/thread/CpuBitmap.h"
#include "core/osapi/Utility.h"
#include "core/reda/String.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

using namespace ddsqos;

namespace {

// Describes thread settings and the policies built on them as field tables, and hands those tables
// to shared engine functions that initialize, copy, compare, finalize and save the structs. The
// CPU list and the option mask need operations of their own, defined first; the thread table uses
// them, and the event, receiver pool and database tables nest the thread table, so the order of
// definitions matters. Two functions convert a CPU list to and from a bitmap. The consistency
// checks at the end are hand written, because they compare fields with each other and not only
// with fixed bounds.
DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }
constexpr DDS_Long kOneYear = 31536000;

const DDS_LongSeq *longSeq(const void *p) { return static_cast<const DDS_LongSeq *>(p); }

// Whether two CPU lists hold the same CPUs (and have the same length).
bool sameCpus(const DDS_LongSeq *a, const DDS_LongSeq *b) {
    // The bitmaps lose order and repetition, so the length is compared first. {1, 0} equals {0,
    // 1}, while {0, 0, 1} and {0, 1} differ although they name the same CPUs.
    if (DDS_LongSeq_get_length(a) != DDS_LongSeq_get_length(b)) {
        return false;
    }
    auto bitsOf = [](const DDS_LongSeq *s) {
        OVXOsapiCpuBitmap bitmap;
        // The bitmap is a local with no initial value, so it must be cleared before bits are set,
        // or the comparison would read leftover bits.
        OVXOsapiCpuBitmap_clear(&bitmap);
        for (DDS_Long i = 0; i < DDS_LongSeq_get_length(s); ++i) {
            OVXOsapiCpuBitmap_set(&bitmap, DDS_LongSeq_get(s, i));
        }
        return bitmap;
    };
    const OVXOsapiCpuBitmap x = bitsOf(a), y = bitsOf(b);
    return OVXOsapiCpuBitmap_equals(&x, &y);
}

// Operations for the CPU list, in the order size, equality, copy, release and save. The list is a
// sequence with a buffer of its own, so a plain byte copy would leave two structs sharing one
// buffer.
const FieldOps kCpuListOps = {
    sizeof(DDS_LongSeq),
    [](const void *a, const void *b) { return sameCpus(longSeq(a), longSeq(b)); },
    [](void *d, const void *s) { return DDS_LongSeq_copy(static_cast<DDS_LongSeq *>(d), longSeq(s)) != nullptr; },
    [](void *self) {
        // Setting the maximum to zero releases a buffer that the sequence owns. A loaned buffer
        // makes the call fail; that is only logged, and the buffer stays with its lender.
        if (!DDS_LongSeq_set_maximum(static_cast<DDS_LongSeq *>(self), 0)) {
            DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_ThreadSettings_t_finalize", DDS_LOG_SEQUENCE_NOT_OWNER, 0);
        }
    },
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        DDS_XMLHelper_save_long_seq(tag, longSeq(self), longSeq(base), context);
        // Success is read from the shared context, so an error recorded there by an earlier save
        // step also makes this one return false.
        return context->error == 0;
    },
};

const NamedValue kMaskBits[] = {
    {DDS_THREAD_SETTINGS_FLOATING_POINT, "FLOATING_POINT"},
    {DDS_THREAD_SETTINGS_STDIO, "STDIO"},
    {DDS_THREAD_SETTINGS_REALTIME_PRIORITY, "REALTIME_PRIORITY"},
    {DDS_THREAD_SETTINGS_PRIORITY_ENFORCE, "PRIORITY_ENFORCE"},
};

// The two null entries are the copy and release operations: the mask is a plain value that owns no
// memory.
const FieldOps kMaskOps = {
    sizeof(DDS_ThreadSettingsKindMask),
    [](const void *a, const void *b) {
        return *static_cast<const DDS_ThreadSettingsKindMask *>(a) ==
               *static_cast<const DDS_ThreadSettingsKindMask *>(b);
    },
    nullptr,
    nullptr,
    [](const char *tag, const void *self, const void *, const SaveOptions &, OVXXMLSaveContext *context) {
        // The base value is not looked at here, so the text is written whenever this function is
        // called. A mask with the first two bits set becomes FLOATING_POINT|STDIO.
        const auto mask = *static_cast<const DDS_ThreadSettingsKindMask *>(self);
        OVXOsapiFixedText<512> text;
        REDAString_appendBitNames(text, mask, kMaskBits, "|");
        writeValue(tag, text.c_str(), false, context);
        return context->error == 0;
    },
};

// These two kinds are the values 0 and 1 that both bitmap conversions accept; a new kind needs an
// entry here and a wider range check in each of them.
const NamedValue kRotationKinds[] = {
    {DDS_THREAD_SETTINGS_CPU_NO_ROTATION, "THREAD_SETTINGS_CPU_NO_ROTATION"},
    {DDS_THREAD_SETTINGS_CPU_RR_ROTATION, "THREAD_SETTINGS_CPU_RR_ROTATION"},
};

}  // namespace

const DDS_ThreadSettings_t DDS_THREAD_SETTINGS_DEFAULT = {
    DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT, DDS_THREAD_PRIORITY_DEFAULT,
    DDS_THREAD_STACK_SIZE_DEFAULT,         DDS_SEQUENCE_INITIALIZER,
    DDS_THREAD_SETTINGS_CPU_NO_ROTATION,   0};

namespace {

using Thread = DDS_ThreadSettings_t;
// Ties each member of the struct to the way it is compared, copied and saved. A member left out of
// this table is invisible to the engine functions that work from it, so a new member needs a line
// here as well as a value in the default above.
const Field kThreadFields[] = {
    custom(QOS_FIELD(Thread, mask), kMaskOps),
    number(QOS_FIELD(Thread, priority)),
    number(QOS_FIELD(Thread, stack_size)),
    custom(QOS_FIELD(Thread, cpu_list), kCpuListOps),
    enumeration(QOS_FIELD(Thread, cpu_rotation), kRotationKinds),
    number(QOS_FIELD(Thread, num_uses), kHiddenField),
};

}  // namespace

namespace ddsqos {
// Stands outside the unnamed namespace, and ahead of the event, receiver pool and database tables,
// which take it as the type of their thread field.
const Policy kThreadSettingsPolicy =
    makePolicy("thread", kThreadFields, &DDS_THREAD_SETTINGS_DEFAULT, sizeof(DDS_ThreadSettings_t));
}

extern "C" DDS_C_API void DDS_ThreadSettings_t_initialize(Thread *self) { initialize(kThreadSettingsPolicy, self); }

// Resets a struct that is already initialized. Unlike the initialize function, it reads cpu_list
// before overwriting it, so calling it on raw memory would work on a garbage sequence.
extern "C" DDS_C_API void DDS_ThreadSettings_get_default(Thread *self) {
    // A loaned list is left to its lender (the sequence reports it).
    DDS_LongSeq_set_maximum(&self->cpu_list, 0);
    // Saves the sequence header, because the next call overwrites the whole struct. For a loaned
    // list this header is the only record of the buffer and its length.
    const DDS_LongSeq list = self->cpu_list;
    initialize(kThreadSettingsPolicy, self);
    // An owned buffer was already released above, so the fresh empty list stands. A loaned one is
    // put back as it was: the other settings return to their defaults, but the loan and its
    // elements remain.
    if (!DDS_LongSeq_has_ownership(&list)) {
        self->cpu_list = list;
    }
}

extern "C" DDS_C_API void DDS_ThreadSettings_t_finalize(Thread *self) { finalize(kThreadSettingsPolicy, self); }

// Returns self, or null when a field cannot be copied. The CPU list is the field that can fail,
// since its sequence may have to grow or may be on loan with too little room.
extern "C" DDS_C_API Thread *DDS_ThreadSettings_t_copy(Thread *self, const Thread *from) {
    return checkedCopy(kThreadSettingsPolicy, self, from, "DDS_ThreadSettings_t_copy", "from", &DDS_LOG_COPY_FAILURE_s,
                       "cpu_list")
               ? self
               : nullptr;
}

// Two settings that list the same CPUs in another order count as equal, because the CPU list is
// compared through sameCpus.
extern "C" DDS_C_API DDS_Boolean DDS_ThreadSettings_is_equal(const Thread *left, const Thread *right) {
    return toBoolean(equals(kThreadSettingsPolicy, left, right));
}

extern "C" DDS_C_API void DDS_ThreadSettings_save(const char *tag_name, const Thread *self, const Thread *base,
                                                  DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context) {
    SaveOptions options;
    options.includeHidden = include_hidden_fields != 0;
    save(kThreadSettingsPolicy, tag_name, self, base, options, context);
}

// Fills the bitmap before it checks the rotation. On a bad rotation the CPUs and the carried value
// are therefore already written, and only the rotation is not taken over, so callers must go by
// the return code.
DDS_ReturnCode_t DDS_ThreadSettings_cpuListToBitmap(OVXOsapiCpuBitmap *bitmap, const Thread *self) {
    OVXOsapiCpuBitmap_clear(bitmap);
    for (DDS_Long i = 0; i < DDS_LongSeq_get_length(&self->cpu_list); ++i) {
        OVXOsapiCpuBitmap_set(bitmap, DDS_LongSeq_get(&self->cpu_list, i));  // out of range: dropped
    }
    // The bitmap does not interpret num_uses here; it just transports it, and the reverse
    // conversion puts it back.
    bitmap->carried = self->num_uses;
    if (!inRange(self->cpu_rotation, 0, 1)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_ThreadSettings_cpuListToBitmap", DDS_LOG_BAD_PARAMETER_s, "rotation");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    bitmap->rotation = self->cpu_rotation;
    return DDS_RETCODE_OK;
}

// Turns a bitmap back into a list. The CPUs come out in ascending order and once each, so {3, 1,
// 3} sent through both conversions returns as {1, 3}. num_uses is set first and keeps its new
// value even when a later step fails.
DDS_ReturnCode_t DDS_ThreadSettings_CpuListFromBitmap(const OVXOsapiCpuBitmap *bitmap, Thread *self) {
    static const char *const METHOD_NAME = "DDS_ThreadSettings_CpuListFromBitmap";
    self->num_uses = bitmap->carried;
    // With nothing to list, the rotation has no meaning: it is reset to none, and the value in the
    // bitmap is not checked, so this path succeeds whatever it holds.
    if (bitmap->count == 0) {
        DDS_LongSeq_set_maximum(&self->cpu_list, 0);
        // A loan cannot be released by the call above, so its buffer stays attached and only its
        // length is set to zero.
        if (!DDS_LongSeq_has_ownership(&self->cpu_list)) {
            DDS_LongSeq_set_length(&self->cpu_list, 0);
        }
        self->cpu_rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
        return DDS_RETCODE_OK;
    }
    // Count first, so that a loaned list large enough is filled in place.
    DDS_Long count = 0;
    for (int cpu = 0; cpu < OVX_OSAPI_CPU_BITMAP_MAX_CPUS; ++cpu) {
        count += OVXOsapiCpuBitmap_isSet(bitmap, cpu) ? 1 : 0;
    }
    // Sets the length to exactly the number of set bits and allocates if needed. A loaned list
    // that is too small cannot grow, so the call fails and the old rotation is kept.
    if (!DDS_LongSeq_ensure_length(&self->cpu_list, count, count)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "cpu_list");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The second pass tests the same bits as the first, so index stops exactly at count. With CPUs
    // 0, 2 and 5 set, count is 3 and slots 0 to 2 receive 0, 2 and 5.
    DDS_Long index = 0;
    for (int cpu = 0; cpu < OVX_OSAPI_CPU_BITMAP_MAX_CPUS; ++cpu) {
        if (OVXOsapiCpuBitmap_isSet(bitmap, cpu)) {
            *DDS_LongSeq_get_reference(&self->cpu_list, index++) = cpu;
        }
    }
    // The list is already filled at this point. A bad rotation is replaced by no rotation and
    // reported, leaving a usable list together with a failure code.
    if (!inRange(bitmap->rotation, 0, 1)) {
        self->cpu_rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "rotation");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->cpu_rotation = bitmap->rotation;
    return DDS_RETCODE_OK;
}

// ---- Event, receiver pool, database ------------------------------------------

const DDS_EventQosPolicy DDS_EVENT_QOS_POLICY_DEFAULT = {DDS_THREAD_SETTINGS_DEFAULT, 256, DDS_LENGTH_UNLIMITED};
// Copies DDS_THREAD_SETTINGS_DEFAULT by value, as the event and database defaults do, so that
// constant has to stay defined above them in this file.
const DDS_ReceiverPoolQosPolicy DDS_RECEIVER_POOL_QOS_POLICY_DEFAULT = {
    DDS_THREAD_SETTINGS_DEFAULT, 4, DDS_LENGTH_UNLIMITED, DDS_LENGTH_AUTO, 16, DDS_BOOLEAN_TRUE};
// The durations are pairs of seconds and nanoseconds: 15 s, 61 s and 10 ms (10000000 ns).
const DDS_DatabaseQosPolicy DDS_DATABASE_QOS_POLICY_DEFAULT = {
    DDS_THREAD_SETTINGS_DEFAULT, {15, 0}, {61, 0}, {0, 10000000}, 1024, 7, 48, DDS_LENGTH_UNLIMITED, 2049};
const DDS_SystemResourceLimitsQosPolicy DDS_SYSTEM_RESOURCE_LIMITS_QOS_POLICY_DEFAULT = {261120, 1024};

namespace {

const Field kEventFields[] = {
    nested(QOS_FIELD(DDS_EventQosPolicy, thread), kThreadSettingsPolicy),
    number(QOS_FIELD(DDS_EventQosPolicy, initial_count)),
    number(QOS_FIELD(DDS_EventQosPolicy, max_count), kLengthNames),
};
const Field kReceiverPoolFields[] = {
    nested(QOS_FIELD(DDS_ReceiverPoolQosPolicy, thread), kThreadSettingsPolicy),
    number(QOS_FIELD(DDS_ReceiverPoolQosPolicy, initial_receive_threads), kHiddenField),
    number(QOS_FIELD(DDS_ReceiverPoolQosPolicy, max_receive_threads), kHiddenField),
    number(QOS_FIELD(DDS_ReceiverPoolQosPolicy, buffer_size)),
    number(QOS_FIELD(DDS_ReceiverPoolQosPolicy, buffer_alignment)),
    boolean(QOS_FIELD(DDS_ReceiverPoolQosPolicy, is_timestamp_enabled), kHiddenField),
};
const Field kDatabaseFields[] = {
    nested(QOS_FIELD(DDS_DatabaseQosPolicy, thread), kThreadSettingsPolicy),
    duration(QOS_FIELD(DDS_DatabaseQosPolicy, shutdown_timeout), kCompareDuration),
    duration(QOS_FIELD(DDS_DatabaseQosPolicy, cleanup_period), kCompareDuration),
    duration(QOS_FIELD(DDS_DatabaseQosPolicy, shutdown_cleanup_period), kCompareDuration),
    number(QOS_FIELD(DDS_DatabaseQosPolicy, initial_records)),
    number(QOS_FIELD(DDS_DatabaseQosPolicy, max_skiplist_level)),
    number(QOS_FIELD(DDS_DatabaseQosPolicy, table_allocation_block_size), kHiddenField),
    number(QOS_FIELD(DDS_DatabaseQosPolicy, max_weak_references), kLengthNames),
    number(QOS_FIELD(DDS_DatabaseQosPolicy, initial_weak_references)),
};
const Field kSystemResourceLimitsFields[] = {
    number(QOS_FIELD(DDS_SystemResourceLimitsQosPolicy, max_objects_per_thread)),
    number(QOS_FIELD(DDS_SystemResourceLimitsQosPolicy, initial_objects_per_thread)),
};

const Policy kEventPolicy =
    makePolicy("event", kEventFields, &DDS_EVENT_QOS_POLICY_DEFAULT, sizeof(DDS_EventQosPolicy));
const Policy kReceiverPoolPolicy = makePolicy("receiver_pool", kReceiverPoolFields,
                                              &DDS_RECEIVER_POOL_QOS_POLICY_DEFAULT, sizeof(DDS_ReceiverPoolQosPolicy));
const Policy kDatabasePolicy =
    makePolicy("database", kDatabaseFields, &DDS_DATABASE_QOS_POLICY_DEFAULT, sizeof(DDS_DatabaseQosPolicy));
const Policy kSystemResourceLimitsPolicy =
    makePolicy("resource_limits", kSystemResourceLimitsFields, &DDS_SYSTEM_RESOURCE_LIMITS_QOS_POLICY_DEFAULT,
               sizeof(DDS_SystemResourceLimitsQosPolicy));

}  // namespace

// The family of a policy that holds thread settings.
#define DDS_QOS_DEFINE_THREAD_POLICY(TYPE, POLICY)                                                              \
    extern "C" DDS_C_API void TYPE##_initialize(TYPE *self) { initialize(POLICY, self); }                       \
    extern "C" DDS_C_API void TYPE##_finalize(TYPE *self) { finalize(POLICY, self); }                           \
    extern "C" DDS_C_API TYPE *TYPE##_copy(TYPE *self, const TYPE *src) {                                       \
        return checkedCopy(POLICY, self, src, #TYPE "_copy", "src", &DDS_LOG_COPY_FAILURE_s, "thread_settings") \
                   ? self                                                                                       \
                   : nullptr;                                                                                   \
    }                                                                                                           \
    DDS_QOS_DEFINE_EQUALS(TYPE, POLICY)                                                                         \
    DDS_QOS_DEFINE_SAVE_WITH_HIDDEN(TYPE, POLICY)

// These three nest thread settings, so they get the whole family, with a copy that can fail on the
// CPU list. The system resource limits hold plain numbers only and get just equality here and the
// save function below.
DDS_QOS_DEFINE_THREAD_POLICY(DDS_EventQosPolicy, kEventPolicy)
DDS_QOS_DEFINE_THREAD_POLICY(DDS_ReceiverPoolQosPolicy, kReceiverPoolPolicy)
DDS_QOS_DEFINE_THREAD_POLICY(DDS_DatabaseQosPolicy, kDatabasePolicy)
DDS_QOS_DEFINE_EQUALS(DDS_SystemResourceLimitsQosPolicy, kSystemResourceLimitsPolicy)

extern "C" DDS_C_API void DDS_SystemResourceLimitsQosPolicy_save(const DDS_SystemResourceLimitsQosPolicy *self,
                                                                 const DDS_SystemResourceLimitsQosPolicy *base,
                                                                 DDS_Boolean as_comment, OVXXMLSaveContext *context) {
    SaveOptions options;
    options.commentWhole = as_comment != 0;
    // The caller supplies no tag for this policy, so null is passed in its place; the name held by
    // the table is resource_limits.
    save(kSystemResourceLimitsPolicy, nullptr, self, base, options, context);
}

DDS_Boolean DDS_EventQosPolicy_is_consistentI(const DDS_EventQosPolicy *self) {
    // Checker's policy and policies calls take the condition that makes the settings wrong, so
    // true means a failure, whereas range takes the allowed bounds. The verdict is read once at
    // the end through ok().
    Checker c("DDS_EventQosPolicy_is_consistentI");
    c.range(self->initial_count, 1, 1000000, "initial_count");
    // Unlimited is a marker and not a count, so it must skip both tests. Otherwise the maximum may
    // not be below the initial count: 256 initial with 100 at most is refused.
    if (self->max_count != DDS_LENGTH_UNLIMITED) {
        c.range(self->max_count, 1, 1000000, "max_count");
        c.policies(self->max_count < self->initial_count, "max_count", "initial_count");
    }
    return toBoolean(c.ok());
}

DDS_Boolean DDS_ReceiverPoolQosPolicy_is_consistentI(const DDS_ReceiverPoolQosPolicy *self) {
    Checker c("DDS_ReceiverPoolQosPolicy_is_consistentI");
    c.range(self->initial_receive_threads, 1, 10000, "initial_receive_threads");
    if (self->max_receive_threads != DDS_LENGTH_UNLIMITED) {
        c.policies(self->max_receive_threads < self->initial_receive_threads, "initial_receive_threads",
                   "max_receive_threads");
        c.range(self->max_receive_threads, 1, 10000, "max_receive_threads");
    }
    c.policy(!(self->buffer_size == DDS_LENGTH_AUTO || inRange(self->buffer_size, 1, 1073741824)), "buffer_size");
    const DDS_Long alignment = self->buffer_alignment;
    // A power of two has a single bit set, so clearing its lowest bit leaves zero: 16 & 15 is 0
    // and passes, 24 & 23 is 16 and fails. The range test comes first because 0 would also pass
    // the bit test.
    c.policy(!inRange(alignment, 1, 1024) || (alignment & (alignment - 1)) != 0, "alignment");
    return toBoolean(c.ok());
}

DDS_Boolean DDS_DatabaseQosPolicy_is_consistentI(const DDS_DatabaseQosPolicy *self) {
    Checker c("DDS_DatabaseQosPolicy_is_consistentI");
    static constexpr DDS_Duration_t kZero = {0, 0};
    // This timeout only has to be non-negative. Unlike the two cleanup periods below it has no
    // upper bound, so an infinite timeout is accepted.
    c.policy(DDS_Duration_compare(&self->shutdown_timeout, &kZero) < 0, "shutdown_timeout");
    c.policy(!durationWithin(self->cleanup_period, kOneYear), "cleanup_period");
    c.policy(!durationWithin(self->shutdown_cleanup_period, kOneYear), "shutdown_cleanup_period");
    c.range(self->initial_records, 1, 10000000, "initial_records");
    c.range(self->max_skiplist_level, 1, 31, "max_skiplist_level");
    c.range(self->table_allocation_block_size, 1, 10000000, "table_allocation_block_size");
    c.range(self->initial_weak_references, 1, 100000000, "initial_weak_references");
    // The first half keeps the negative unlimited marker out of the comparison. A real maximum
    // must reach the initial number: with 2049 initial references, a maximum of 1000 is refused.
    c.policies(self->max_weak_references >= 0 && self->max_weak_references < self->initial_weak_references,
               "initial_weak_references", "max_weak_references");
    c.range(self->max_weak_references, 1, 100000000, "max_weak_references", true);
    return toBoolean(c.ok());
}

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// A qualified definition like this one needs its name declared in the namespace beforehand, which
// is why the header is included above it. The table itself sits in an unnamed namespace and can be
// reached from other files only through this reference.
const ddsqos::Policy &ddsqos::tables::event = kEventPolicy;

const ddsqos::Policy &ddsqos::tables::receiverPool = kReceiverPoolPolicy;

const ddsqos::Policy &ddsqos::tables::database = kDatabasePolicy;

// Not to be confused with tables::resourceLimits, which the header declares as a separate policy,
// although this table's XML name is resource_limits.
const ddsqos::Policy &ddsqos::tables::systemResourceLimits = kSystemResourceLimitsPolicy;
