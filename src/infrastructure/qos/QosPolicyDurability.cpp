// Pool sizing records and the durability policy with its persistent
// storage settings.
#include <cstdio>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

using namespace ddsqos;

// ---- Allocation settings -------------------------------------------------

namespace {

// Positional values in the order initial_count, max_count, incremental_count. kAllocationPolicy
// keeps a pointer to this record as its default, so it has to stay at namespace scope.
const DDS_AllocationSettings_t kAllocationDefault = {0, 0, 0};
const Field kAllocationFields[] = {
    number(QOS_FIELD(DDS_AllocationSettings_t, initial_count)),
    number(QOS_FIELD(DDS_AllocationSettings_t, max_count), kLengthNames),
    number(QOS_FIELD(DDS_AllocationSettings_t, incremental_count)),
};
// The policy carries no tag name of its own. The record appears under different member names, so
// DDS_AllocationSettings_save takes the tag from its caller.
const Policy kAllocationPolicy =
    makePolicy(nullptr, kAllocationFields, &kAllocationDefault, sizeof(DDS_AllocationSettings_t));

// Upper bound for an explicit incremental_count. It applies whatever limits the caller passes to
// the consistency check, since that function has no parameter for growth.
constexpr DDS_Long kMaxIncrementalCount = 1000000;

}  // namespace

namespace ddsqos {
// Adapter that lets the record sit inside another policy as a custom field; kStorageFields uses it
// for both writer caches. The lambdas cast the untyped pointers back and forward to the typed
// functions, so a nested record is compared and saved by the same code as a standalone one.
const FieldOps kAllocationSettingsOps = {
    sizeof(DDS_AllocationSettings_t),
    [](const void *a, const void *b) {
        return DDS_AllocationSettings_equalsI(static_cast<const DDS_AllocationSettings_t *>(a),
                                              static_cast<const DDS_AllocationSettings_t *>(b)) != 0;
    },
    nullptr,
    nullptr,
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        DDS_AllocationSettings_save(tag, static_cast<const DDS_AllocationSettings_t *>(self),
                                    static_cast<const DDS_AllocationSettings_t *>(base), context);
        // The save function returns nothing, so success is read from the error field of the shared
        // context. An error already present before this call therefore also counts as failure.
        return context->error == 0;
    },
};
}  // namespace ddsqos

// Each Checker call takes a condition that is true when the setting is bad, so the tests read as
// descriptions of the fault. The order matters: initial_count is settled first, then max_count and
// its relation to initial_count, and last incremental_count. Two branches return early and skip
// that last test. The record itself must not be null.
extern "C" DDS_C_API DDS_Boolean DDS_AllocationSettings_is_consistent_with_limit(const DDS_AllocationSettings_t *self,
                                                                                 DDS_Long min_initial_count,
                                                                                 DDS_Long max_initial_count,
                                                                                 DDS_Long max_max_count) {
    Checker c("DDS_AllocationSettings_is_consistent_with_limit");
    const DDS_Long initial = self->initial_count;
    const DDS_Long max = self->max_count;
    const DDS_Long inc = self->incremental_count;
    // DDS_AUTO_COUNT is let through even when it lies below the minimum. With a minimum of 1, an
    // initial_count of 0 is rejected while the automatic value passes.
    c.policy((initial < min_initial_count && initial != DDS_AUTO_COUNT) || initial > max_initial_count,
             "initial_count");
    if (!c.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    if (max > 0) {
        c.policy(max > max_max_count, "max_count");
        // An automatic initial_count has no number yet, so it is not compared with max_count. Such
        // a record goes straight on to the incremental_count test.
        if (c.ok() && initial >= 0) {
            c.policies(initial > max, "max_count", "initial_count");
            // A pool that starts at its maximum cannot grow, so only zero or automatic growth
            // fits. For example, 32/32/0 is accepted here, while 32/32/8 is reported as a
            // conflict. The early return is needed because the general test at the end would
            // reject the 0.
            if (c.ok() && initial == max) {
                c.policies(inc != 0 && inc != DDS_AUTO_COUNT, "non-zero incremental_count",
                           "initial_count = max_count");
                return c.ok() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            }
        }
    } else if (max == DDS_AUTO_COUNT && initial == DDS_AUTO_COUNT) {
        // With both counts automatic the record is accepted at once, and incremental_count is not
        // examined.
        return DDS_BOOLEAN_TRUE;
    } else {
        // Reached when max_count is zero or negative. Only the unlimited and automatic values
        // pass, so a max_count of 0 is an error and does not mean "no limit".
        c.policy(max != DDS_LENGTH_UNLIMITED && max != DDS_AUTO_COUNT, "max_count");
    }
    // A pool that has room to grow needs a real step: 10/20/0 fails here, 10/20/5 passes, and so
    // do the unlimited and automatic values.
    c.policy(!(inc == DDS_LENGTH_UNLIMITED || inc == DDS_AUTO_COUNT || inRange(inc, 1, kMaxIncrementalCount)),
             "incremental_count");
    return c.ok() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Applies the general limits: initial_count from 0 and both counts up to 1000000. Durability does
// not use this form; it calls the limit version with its own bounds.
DDS_Boolean DDS_AllocationSettings_is_consistentI(const DDS_AllocationSettings_t *self) {
    return DDS_AllocationSettings_is_consistent_with_limit(self, 0, 1000000, 1000000);
}

DDS_Boolean DDS_AllocationSettings_equalsI(const DDS_AllocationSettings_t *left,
                                           const DDS_AllocationSettings_t *right) {
    return equalsOrBothNull(kAllocationPolicy, left, right);
}

extern "C" DDS_C_API DDS_AllocationSettings_t *DDS_AllocationSettings_add(DDS_AllocationSettings_t *result,
                                                                          const DDS_AllocationSettings_t *left,
                                                                          const DDS_AllocationSettings_t *right) {
    // Unlimited absorbs the other operand, so 5 plus unlimited stays unlimited. This test must
    // come before the addition, which would otherwise treat the marker as an ordinary number.
    auto add = [](DDS_Long a, DDS_Long b) {
        if (a == DDS_LENGTH_UNLIMITED || b == DDS_LENGTH_UNLIMITED) {
            return DDS_Long{DDS_LENGTH_UNLIMITED};
        }
        // The sum is not checked for overflow: wrap it as the unsigned sum does.
        return static_cast<DDS_Long>(static_cast<DDS_UnsignedLong>(a) + static_cast<DDS_UnsignedLong>(b));
    };
    // The whole sum is built before result is written, so result may be the same object as left or
    // right.
    const DDS_AllocationSettings_t sum = {add(left->initial_count, right->initial_count),
                                          add(left->max_count, right->max_count),
                                          add(left->incremental_count, right->incremental_count)};
    *result = sum;
    return result;
}

extern "C" DDS_C_API void DDS_AllocationSettings_save(const char *tag_name, const DDS_AllocationSettings_t *self,
                                                      const DDS_AllocationSettings_t *base,
                                                      OVXXMLSaveContext *context) {
    save(kAllocationPolicy, tag_name, self, base, SaveOptions{}, context);
}

// ---- Durability -------------------------------------------------------------

extern "C" DDS_C_API const DDS_Long DDS_AUTO_WRITER_DEPTH = 0;

namespace {

// The policy's kind number is handed unchanged to the core's text function, so both sides have to
// number their kinds alike. The same holds for the synchronization kinds and for the presentation
// conversions below.
const char *journalText(DDS_Long kind) { return PRESPersistentJournalKind_toStr(kind); }
const char *synchronizationText(DDS_Long kind) { return PRESPersistentSynchronizationKind_toStr(kind); }

// Positional values that must follow the member order of the struct. Storage is off and both file
// names are null, so switching enable on without also setting file_name fails
// DDS_DurabilityQosPolicy_isConsistent. The two braced triples are the instance cache and the
// sample cache, in that order.
const DDS_PersistentStorageSettings kStorageDefault = {DDS_BOOLEAN_FALSE,
                                                       nullptr,
                                                       nullptr,
                                                       DDS_WAL_PERSISTENT_JOURNAL,
                                                       DDS_NORMAL_PERSISTENT_SYNCHRONIZATION,
                                                       DDS_BOOLEAN_TRUE,
                                                       DDS_BOOLEAN_TRUE,
                                                       {-2, -2, -1},
                                                       {32, 32, -2},
                                                       DDS_BOOLEAN_TRUE,
                                                       1};

// A new member of the struct needs an entry here, and also a line in both presentation
// conversions, which name the members one by one.
const Field kStorageFields[] = {
    boolean(QOS_FIELD(DDS_PersistentStorageSettings, enable)),
    string(QOS_FIELD(DDS_PersistentStorageSettings, file_name)),
    string(QOS_FIELD(DDS_PersistentStorageSettings, trace_file_name)),
    text(QOS_FIELD(DDS_PersistentStorageSettings, journal_kind), journalText),
    text(QOS_FIELD(DDS_PersistentStorageSettings, synchronization_kind), synchronizationText),
    boolean(QOS_FIELD(DDS_PersistentStorageSettings, vacuum)),
    boolean(QOS_FIELD(DDS_PersistentStorageSettings, restore)),
    custom(QOS_FIELD(DDS_PersistentStorageSettings, writer_instance_cache_allocation), kAllocationSettingsOps),
    custom(QOS_FIELD(DDS_PersistentStorageSettings, writer_sample_cache_allocation), kAllocationSettingsOps),
    boolean(QOS_FIELD(DDS_PersistentStorageSettings, writer_memory_state)),
    unsignedNumber(QOS_FIELD(DDS_PersistentStorageSettings, reader_checkpoint_frequency)),
};
// Used in two ways: nested inside the durability policy, and directly by the
// DDS_PersistentStorageSettings functions. Both therefore share one field table and one set of
// defaults.
const Policy kStoragePolicy =
    makePolicy("storage_settings", kStorageFields, &kStorageDefault, sizeof(DDS_PersistentStorageSettings));

const NamedValue kDurabilityKinds[] = {
    {DDS_VOLATILE_DURABILITY_QOS, "VOLATILE_DURABILITY_QOS"},
    {DDS_TRANSIENT_LOCAL_DURABILITY_QOS, "TRANSIENT_LOCAL_DURABILITY_QOS"},
    {DDS_TRANSIENT_DURABILITY_QOS, "TRANSIENT_DURABILITY_QOS"},
    {DDS_PERSISTENT_DURABILITY_QOS, "PERSISTENT_DURABILITY_QOS"},
};
// Gives the value 0 a name, matching DDS_AUTO_WRITER_DEPTH and the default writer_depth.
const NamedValue kWriterDepthNames[] = {{0, "AUTO_WRITER_DEPTH"}};

const Field kDurabilityFields[] = {
    enumeration(QOS_FIELD(DDS_DurabilityQosPolicy, kind), kDurabilityKinds),
    boolean(QOS_FIELD(DDS_DurabilityQosPolicy, direct_communication)),
    number(QOS_FIELD(DDS_DurabilityQosPolicy, writer_depth), kWriterDepthNames),
    nested(QOS_FIELD(DDS_DurabilityQosPolicy, storage_settings), kStoragePolicy),
};

}  // namespace

// Takes its storage part from kStorageDefault, so the nested and the standalone defaults agree. It
// is defined outside the unnamed namespace because it is a public object, and before
// kDurabilityPolicy, which stores its address.
const DDS_DurabilityQosPolicy DDS_DURABILITY_QOS_POLICY_DEFAULT = {DDS_VOLATILE_DURABILITY_QOS, DDS_BOOLEAN_TRUE, 0,
                                                                   kStorageDefault};

namespace {
const Policy kDurabilityPolicy =
    makePolicy("durability", kDurabilityFields, &DDS_DURABILITY_QOS_POLICY_DEFAULT, sizeof(DDS_DurabilityQosPolicy));

// Values outside 0 to last become last, on both sides: with last = 4, 7 gives 4 and -1 also gives
// 4, not 0. Callers pass the OFF kind as last, so an unknown kind turns into OFF.
DDS_Long clampKind(DDS_Long kind, DDS_Long last) { return (kind < 0 || kind > last) ? last : kind; }
}  // namespace

DDS_QOS_DEFINE_INITIALIZE(DDS_DurabilityQosPolicy, kDurabilityPolicy)
DDS_QOS_DEFINE_FINALIZE(DDS_DurabilityQosPolicy, kDurabilityPolicy)
DDS_QOS_DEFINE_EQUALS(DDS_DurabilityQosPolicy, kDurabilityPolicy)

extern "C" DDS_C_API DDS_DurabilityQosPolicy *DDS_DurabilityQosPolicy_copy(DDS_DurabilityQosPolicy *self,
                                                                           const DDS_DurabilityQosPolicy *src) {
    return checkedCopy(kDurabilityPolicy, self, src, "DDS_DurabilityQosPolicy_copy", "src",
                       &OVX_LOG_FAILED_TO_COPY_TEMPLATE, "storage_settings")
               ? self
               : nullptr;
}

// No tag is passed, because kDurabilityPolicy is built with the name "durability". Allocation
// settings work the other way round, with the tag coming from the caller.
extern "C" DDS_C_API void DDS_DurabilityQosPolicy_save(const DDS_DurabilityQosPolicy *self,
                                                       const DDS_DurabilityQosPolicy *base,
                                                       OVXXMLSaveContext *context) {
    save(kDurabilityPolicy, nullptr, self, base, SaveOptions{}, context);
}

extern "C" DDS_C_API void DDS_PersistentStorageSettings_initialize(DDS_PersistentStorageSettings *self) {
    if (self != nullptr) {
        initialize(kStoragePolicy, self);
    }
}

extern "C" DDS_C_API void DDS_PersistentStorageSettings_finalize(DDS_PersistentStorageSettings *self) {
    if (self != nullptr) {
        finalize(kStoragePolicy, self);
    }
}

// Returns self on success and null when either pointer is null or the copy fails. The null tests
// come first, so the engine's copy is not entered with a null pointer.
extern "C" DDS_C_API DDS_PersistentStorageSettings *DDS_PersistentStorageSettings_copy(
    DDS_PersistentStorageSettings *self, const DDS_PersistentStorageSettings *src) {
    if (self == nullptr || src == nullptr || !copy(kStoragePolicy, self, src)) {
        return nullptr;
    }
    return self;
}

extern "C" DDS_C_API DDS_Boolean DDS_PersistentStorageSettings_equals(const DDS_PersistentStorageSettings *left,
                                                                      const DDS_PersistentStorageSettings *right) {
    return equalsOrBothNull(kStoragePolicy, left, right);
}

// Only the transient and persistent kinds produce a warning; a null policy or another kind returns
// silently. The policy is left unchanged, so the downgrade is reported here but not carried out.
void DDS_DurabilityQosPolicy_warnServedAsTransientLocalI(const DDS_DurabilityQosPolicy *self,
                                                         DDS_UnsignedLong submodule, const char *method,
                                                         const char *entity) {
    if (self == nullptr ||
        (self->kind != DDS_TRANSIENT_DURABILITY_QOS && self->kind != DDS_PERSISTENT_DURABILITY_QOS)) {
        return;
    }
    char line[192];
    // The output is bounded by the buffer: a long entity name cuts the message short, but it stays
    // terminated.
    std::snprintf(line, sizeof line,
                  "%s with durability %s is served as TRANSIENT_LOCAL: there is no persistence service", entity,
                  self->kind == DDS_TRANSIENT_DURABILITY_QOS ? "TRANSIENT" : "PERSISTENT");
    DDSLog_warn(submodule, method, OVX_LOG_ANY_s, line);
}

// Checks only the storage settings, and only when storage is enabled; with enable off, a missing
// file name or odd cache sizes are accepted. The durability kind is not checked here but in the
// presentation conversions.
DDS_Boolean DDS_DurabilityQosPolicy_isConsistent(const DDS_DurabilityQosPolicy *self) {
    const DDS_PersistentStorageSettings &s = self->storage_settings;
    if (!s.enable) {
        return DDS_BOOLEAN_TRUE;
    }
    Checker c("DDS_DurabilityQosPolicy_isConsistent");
    c.message(s.file_name == nullptr, "Enabling persistent storage requires setting storage_settings.file_name.\n");
    // The minimum of 1 rejects an explicit initial_count of 0. The upper limits are the largest
    // 32-bit signed value, so they exclude nothing; the cap on incremental_count still applies.
    // The nested check uses its own Checker, so its result has to be passed on to this one by the
    // message call.
    if (c.active() && !DDS_AllocationSettings_is_consistent_with_limit(&s.writer_instance_cache_allocation, 1,
                                                                       0x7fffffff, 0x7fffffff)) {
        c.message(true, "writer_instance_cache_allocation");
    }
    if (c.active() && !DDS_AllocationSettings_is_consistent_with_limit(&s.writer_sample_cache_allocation, 1, 0x7fffffff,
                                                                       0x7fffffff)) {
        c.message(true, "writer_sample_cache_allocation");
    }
    // The member is unsigned, so the lower test catches exactly 0.
    c.message(s.reader_checkpoint_frequency < 1 || s.reader_checkpoint_frequency > 1000000,
              "reader_checkpoint_frequency must be in the interval [1, 1000000]");
    if (!c.ok()) {
        // Follows the specific messages with one that names storage_settings as the inconsistent
        // part.
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, c.method(),
                                  OVX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s", "storage_settings");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Fills the core structure from the public policy. An unknown durability kind is refused, while
// unknown journal and synchronization kinds are clamped to OFF and do not fail the call.
DDS_ReturnCode_t DDS_DurabilityQosPolicy_to_presentation_qos_policy(const DDS_DurabilityQosPolicy *self,
                                                                    PRESDurabilityQosPolicy *core) {
    static const char *const METHOD_NAME = "DDS_DurabilityQosPolicy_to_presentation_qos_policy";
    // Tested before anything is written, so a refused policy leaves core untouched.
    if (!inRange(self->kind, DDS_VOLATILE_DURABILITY_QOS, DDS_PERSISTENT_DURABILITY_QOS)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "durability (unknown kind)");
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "kind.\n");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_PersistentStorageSettings &s = self->storage_settings;
    core->kind = self->kind;
    core->direct_communication = self->direct_communication;
    core->writer_depth = self->writer_depth;
    core->enable = s.enable ? 1 : 0;
    // The core borrows the policy's strings.
    core->file_name = s.file_name;
    // Borrowed like file_name: core must not free either string, and both are valid only as long
    // as the policy keeps them.
    core->trace_file_name = s.trace_file_name;
    core->journal_kind = clampKind(s.journal_kind, DDS_OFF_PERSISTENT_JOURNAL);
    core->synchronization_kind = clampKind(s.synchronization_kind, DDS_OFF_PERSISTENT_SYNCHRONIZATION);
    core->vacuum = s.vacuum ? 1 : 0;
    core->restore = s.restore ? 1 : 0;
    core->writer_instance_cache_initial_count = s.writer_instance_cache_allocation.initial_count;
    core->writer_instance_cache_max_count = s.writer_instance_cache_allocation.max_count;
    core->writer_instance_cache_incremental_count = s.writer_instance_cache_allocation.incremental_count;
    core->writer_sample_cache_initial_count = s.writer_sample_cache_allocation.initial_count;
    core->writer_sample_cache_max_count = s.writer_sample_cache_allocation.max_count;
    core->writer_sample_cache_incremental_count = s.writer_sample_cache_allocation.incremental_count;
    core->writer_memory_state = s.writer_memory_state;
    core->reader_checkpoint_frequency = s.reader_checkpoint_frequency;
    return DDS_RETCODE_OK;
}

// The reverse conversion. It can fail partway, because the strings are replaced between plain
// assignments. If file_name fails, the kind, direct_communication, writer_depth and enable have
// already changed; if trace_file_name fails, file_name and journal_kind have changed as well.
// Callers should not treat self as unmodified after an error.
DDS_ReturnCode_t DDS_DurabilityQosPolicy_from_presentation_qos_policy(DDS_DurabilityQosPolicy *self,
                                                                      const PRESDurabilityQosPolicy *core) {
    static const char *const METHOD_NAME = "DDS_DurabilityQosPolicy_from_presentation_qos_policy";
    if (!inRange(core->kind, DDS_VOLATILE_DURABILITY_QOS, DDS_PERSISTENT_DURABILITY_QOS)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "durability (unknown kind)");
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "kind.\n");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_PersistentStorageSettings &s = self->storage_settings;
    self->kind = static_cast<DDS_DurabilityQosPolicyKind>(core->kind);
    // Keeps the low byte as it is, so 1 stays 1 and 2 stays 2. The other flags are reduced to true
    // or false.
    self->direct_communication = static_cast<DDS_Boolean>(core->direct_communication & 0xff);
    self->writer_depth = core->writer_depth;
    s.enable = core->enable != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    // Replaces one string of the policy. On failure it logs the member first and then the
    // enclosing storage_settings, and leaves the return code to the caller.
    auto fetch = [&](char **slot, const char *value, const char *what) {
        if (replaceString(slot, value)) {
            return true;
        }
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, what);
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "storage_settings.");
        return false;
    };
    if (!fetch(&s.file_name, core->file_name, "file_name.\n")) {
        return DDS_RETCODE_ERROR;
    }
    // The same clamp as in the other direction, so the cast sees only values from 0 to the OFF
    // kind.
    s.journal_kind = static_cast<DDS_PersistentJournalKind>(clampKind(core->journal_kind, DDS_OFF_PERSISTENT_JOURNAL));
    if (!fetch(&s.trace_file_name, core->trace_file_name, "trace_file_name.\n")) {
        return DDS_RETCODE_ERROR;
    }
    s.synchronization_kind = static_cast<DDS_PersistentSynchronizationKind>(
        clampKind(core->synchronization_kind, DDS_OFF_PERSISTENT_SYNCHRONIZATION));
    s.vacuum = core->vacuum != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    s.restore = core->restore != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    s.writer_memory_state = core->writer_memory_state != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    // The order is initial, maximum, incremental. All three have the same type, so swapping two
    // would compile without complaint.
    s.writer_instance_cache_allocation = {core->writer_instance_cache_initial_count,
                                          core->writer_instance_cache_max_count,
                                          core->writer_instance_cache_incremental_count};
    s.writer_sample_cache_allocation = {core->writer_sample_cache_initial_count, core->writer_sample_cache_max_count,
                                        core->writer_sample_cache_incremental_count};
    s.reader_checkpoint_frequency = core->reader_checkpoint_frequency;
    return DDS_RETCODE_OK;
}

// Makes sure both file name pointers, in the policy and in the core structure, point to a string
// buffer. Pointers that are already set are kept, so a second call allocates nothing. After a
// failure the buffers obtained so far stay in their slots and are not released here.
DDS_ReturnCode_t DDS_DurabilityQosPolicy_setup_presentation_policy(DDS_DurabilityQosPolicy *self,
                                                                   PRESDurabilityQosPolicy *core) {
    // Holds the addresses of the pointers, so that storing through a slot updates the structures
    // themselves.
    char **slots[] = {&self->storage_settings.file_name, &core->file_name, &self->storage_settings.trace_file_name,
                      &core->trace_file_name};
    for (char **slot : slots) {
        if (*slot == nullptr) {
            *slot = OVXOsapiHeap_allocateString(255);
            if (*slot == nullptr) {
                DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_DurabilityQosPolicy_setup_presentation_policy",
                                 OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "file_name");
                return DDS_RETCODE_ERROR;
            }
            (*slot)[0] = '\0';
        }
    }
    return DDS_RETCODE_OK;
}

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// kDurabilityPolicy has internal linkage; this reference gives the same object a name that other
// translation units can link to, without a copy.
const ddsqos::Policy &ddsqos::tables::durability = kDurabilityPolicy;
