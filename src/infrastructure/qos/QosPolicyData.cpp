// Policies carrying application data, names and type-matching rules.
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

using namespace ddsqos;

namespace {

// Shortens the casts in the operation tables, which receive untyped pointers. Nothing checks the
// type: T has to match the member for which the table is used.
template <typename T>
const T *as(const void *p) {
    return static_cast<const T *>(p);
}

// ---- Sequence fields -----------------------------------------------------

const FieldOps kOctetSeqOps = {
    sizeof(DDS_OctetSeq),
    [](const void *a, const void *b) { return DDS_OctetSeq_equals(as<DDS_OctetSeq>(a), as<DDS_OctetSeq>(b)) != 0; },
    [](void *d, const void *s) {
        // The sequence copy returns its destination or null, and null becomes a failed field copy.
        return DDS_OctetSeq_copy(static_cast<DDS_OctetSeq *>(d), as<DDS_OctetSeq>(s)) != nullptr;
    },
    [](void *self) { DDS_OctetSeq_set_maximum(static_cast<DDS_OctetSeq *>(self), 0); },
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        DDS_XMLHelper_save_octet_seq(tag, as<DDS_OctetSeq>(self), as<DDS_OctetSeq>(base), context);
        // The helper's outcome is taken from the context, so an error left there by an earlier
        // element counts as a failure of this field too.
        return context->error == 0;
    },
};

// Same pattern as the octet table. The extra DDS_BOOLEAN_FALSE in the save call has the element
// written as ordinary XML, in contrast to the plugin pointer below, which is written as a comment.
const FieldOps kStringSeqOps = {
    sizeof(DDS_StringSeq),
    [](const void *a, const void *b) { return DDS_StringSeq_equals(as<DDS_StringSeq>(a), as<DDS_StringSeq>(b)) != 0; },
    [](void *d, const void *s) {
        return DDS_StringSeq_copy(static_cast<DDS_StringSeq *>(d), as<DDS_StringSeq>(s)) != nullptr;
    },
    [](void *self) { DDS_StringSeq_set_maximum(static_cast<DDS_StringSeq *>(self), 0); },
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        DDS_XMLHelper_save_string_seq(tag, as<DDS_StringSeq>(self), as<DDS_StringSeq>(base), DDS_BOOLEAN_FALSE,
                                      context);
        return context->error == 0;
    },
};

// A pointer the policy does not own, written in a comment when set.
const FieldOps kPluginDataOps = {
    sizeof(void *),
    [](const void *a, const void *b) { return *as<void *>(a) == *as<void *>(b); },
    nullptr,
    nullptr,
    [](const char *tag, const void *self, const void *, const SaveOptions &, OVXXMLSaveContext *context) {
        // The field is itself a pointer, so self is the address of a pointer and is read through
        // one level. The base is ignored: a set pointer is written even if the base holds the same
        // one.
        const void *p = *as<void *>(self);
        if (p != nullptr) {
            DDS_XMLHelper_save_pointer(tag, p, nullptr, DDS_BOOLEAN_TRUE, context);
        }
        return context->error == 0;
    },
};

// ---- User, topic and group data -------------------------------------------

// The three records share one layout.
static_assert(sizeof(DDS_UserDataQosPolicy) == sizeof(DDS_TopicDataQosPolicy) &&
              sizeof(DDS_UserDataQosPolicy) == sizeof(DDS_GroupDataQosPolicy));

// One table, built on the user data type, serves all three policies. It is valid for the other two
// only while value has the same offset and type in them; the size check above covers a part of
// that.
const Field kOctetDataFields[] = {custom(QOS_FIELD(DDS_UserDataQosPolicy, value), kOctetSeqOps)};
// An empty sequence, used as the default of all three policies, which differ only in element name.
const DDS_UserDataQosPolicy kOctetDataDefault = {DDS_SEQUENCE_INITIALIZER};
const Policy kUserDataPolicy =
    makePolicy("user_data", kOctetDataFields, &kOctetDataDefault, sizeof(DDS_UserDataQosPolicy));
const Policy kTopicDataPolicy =
    makePolicy("topic_data", kOctetDataFields, &kOctetDataDefault, sizeof(DDS_TopicDataQosPolicy));
const Policy kGroupDataPolicy =
    makePolicy("group_data", kOctetDataFields, &kOctetDataDefault, sizeof(DDS_GroupDataQosPolicy));

}  // namespace

// Generates the full set of functions for one octet data type. Initialize, finalize and copy test
// their arguments and work on the sequence directly; equals and save go through the policy table.
// The last function calls setupOctetData, which is defined further down, so the macro may only be
// expanded after that definition.
#define DDS_QOS_DEFINE_OCTET_DATA(TYPE, POLICY)                                                                    \
    extern "C" DDS_C_API void TYPE##_initialize(TYPE *self) {                                                      \
        if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, #TYPE "_initialize", "self")) {                      \
            DDS_OctetSeq_initialize(&self->value);                                                                 \
        }                                                                                                          \
    }                                                                                                              \
    extern "C" DDS_C_API void TYPE##_finalize(TYPE *self) {                                                        \
        if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, #TYPE "_finalize", "self") &&                        \
            !DDS_OctetSeq_set_maximum(&self->value, 0)) {                                                          \
            DDSLog_exception(DDS_QOS_SUBMODULE, #TYPE "_finalize", DDS_LOG_SET_FAILURE_s, "maximum to 0");         \
        }                                                                                                          \
    }                                                                                                              \
    extern "C" DDS_C_API TYPE *TYPE##_copy(TYPE *self, const TYPE *src) {                                          \
        if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, #TYPE "_copy", "self") ||                             \
            DDS_Argument_isMissingI(src, DDS_QOS_SUBMODULE, #TYPE "_copy", "src")) {                               \
            return nullptr;                                                                                        \
        }                                                                                                          \
        if (DDS_OctetSeq_copy(&self->value, &src->value) == nullptr) {                                             \
            DDSLog_exception(DDS_QOS_SUBMODULE, #TYPE "_copy", DDS_LOG_COPY_FAILURE_s, "value");                   \
            return nullptr;                                                                                        \
        }                                                                                                          \
        return self;                                                                                               \
    }                                                                                                              \
    DDS_QOS_DEFINE_EQUALS(TYPE, POLICY)                                                                            \
    extern "C" DDS_C_API void TYPE##_save(const TYPE *self, const TYPE *base, OVXXMLSaveContext *context) {        \
        save(POLICY, nullptr, self, base, SaveOptions{}, context);                                                 \
    }                                                                                                              \
    DDS_ReturnCode_t TYPE##_setup_presentation_policyI(TYPE *self, PRESSequenceOctet *core, DDS_Long max_length) { \
        return setupOctetData(&self->value, core, max_length, #TYPE "_setup_presentation_policyI");                \
    }

namespace {

// Prepares a sequence so the core can fill it. The buffer grows but never shrinks: with maxLength
// 256, a maximum of 0 is raised to 256, while a maximum of 512 stays and is what the core is told.
// If growing fails, core is left untouched.
DDS_ReturnCode_t setupOctetData(DDS_OctetSeq *value, PRESSequenceOctet *core, DDS_Long maxLength, const char *method) {
    if (DDS_OctetSeq_get_maximum(value) < maxLength && !DDS_OctetSeq_set_maximum(value, maxLength)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, method, DDS_LOG_SET_FAILURE_s, "maximum");
        return DDS_RETCODE_ERROR;
    }
    // The core writes received data straight into the policy's buffer.
    core->buffer = DDS_OctetSeq_get_contiguous_buffer(value);
    // Without a buffer both sizes are reported as 0, so the core never sees a capacity with no
    // memory behind it. The core holds a bare pointer into the sequence, so resizing or finalizing
    // the policy later makes the record stale and this setup has to be repeated.
    core->maximum = core->buffer != nullptr ? DDS_OctetSeq_get_maximum(value) : 0;
    core->length = core->buffer != nullptr ? DDS_OctetSeq_get_length(value) : 0;
    return DDS_RETCODE_OK;
}

}  // namespace

// Expanded here because setupOctetData is now declared. Each line yields the whole function set of
// one type under its own element name.
DDS_QOS_DEFINE_OCTET_DATA(DDS_UserDataQosPolicy, kUserDataPolicy)
DDS_QOS_DEFINE_OCTET_DATA(DDS_TopicDataQosPolicy, kTopicDataPolicy)
DDS_QOS_DEFINE_OCTET_DATA(DDS_GroupDataQosPolicy, kGroupDataPolicy)

// ---- Partition ----------------------------------------------------------------

namespace {
// The partition names are the policy's only field, so equality and saving come down to the string
// sequence operations.
const Field kPartitionFields[] = {custom(QOS_FIELD(DDS_PartitionQosPolicy, name), kStringSeqOps)};
const DDS_PartitionQosPolicy kPartitionDefault = {DDS_SEQUENCE_INITIALIZER};
const Policy kPartitionPolicy =
    makePolicy("partition", kPartitionFields, &kPartitionDefault, sizeof(DDS_PartitionQosPolicy));
}  // namespace

// Works on the sequence directly and starts it empty. It doesn't release anything, so it belongs
// on raw storage or on a finalized policy.
extern "C" DDS_C_API void DDS_PartitionQosPolicy_initialize(DDS_PartitionQosPolicy *self) {
    DDS_StringSeq_initialize(&self->name);
}

// Setting the maximum to 0 frees the names if the sequence owns them. It is refused for a loaned
// buffer, such as the one set up by the conversion with loans below; that loan has to be returned
// first.
extern "C" DDS_C_API void DDS_PartitionQosPolicy_finalize(DDS_PartitionQosPolicy *self) {
    if (!DDS_StringSeq_set_maximum(&self->name, 0)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_PartitionQosPolicy_finalize", DDS_LOG_SEQUENCE_NOT_OWNER, 0);
    }
}

// Makes a deep copy through the field table, so the destination doesn't depend on the strings of
// the source.
extern "C" DDS_C_API DDS_PartitionQosPolicy *DDS_PartitionQosPolicy_copy(DDS_PartitionQosPolicy *self,
                                                                         const DDS_PartitionQosPolicy *from) {
    return checkedCopy(kPartitionPolicy, self, from, "DDS_PartitionQosPolicy_copy", "from") ? self : nullptr;
}

DDS_QOS_DEFINE_EQUALS(DDS_PartitionQosPolicy, kPartitionPolicy)

extern "C" DDS_C_API void DDS_PartitionQosPolicy_save(const DDS_PartitionQosPolicy *self,
                                                      const DDS_PartitionQosPolicy *base, OVXXMLSaveContext *context) {
    save(kPartitionPolicy, nullptr, self, base, SaveOptions{}, context);
}

// Checks the names against the two participant limits and against the form the core uses, one
// string joined with commas. The first problem is logged and ends the check.
DDS_Boolean DDS_PartitionQosPolicy_is_consistent(const DDS_PartitionQosPolicy *self, DDS_Long max_partitions,
                                                 DDS_Long max_partition_cumulative_characters) {
    static const char *const METHOD_NAME = "DDS_PartitionQosPolicy_is_consistent";
    const DDS_Long count = DDS_StringSeq_get_length(&self->name);
    if (count > max_partitions) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICIES_ss, "partition",
                         "DDS_DomainParticipantQos.resource_limits.max_partitions");
        return DDS_BOOLEAN_FALSE;
    }
    // Summed in a wider type than the limit, so many long names can't wrap the total round to a
    // small or negative value that would pass the comparison.
    long long cumulative = 0;
    for (DDS_Long i = 0; i < count; ++i) {
        const char *name = DDS_StringSeq_get(&self->name, i);
        // The comma separates names in the core's string. A name such as "a,b" would come back
        // from there as two partitions, so it is rejected here.
        const char *problem = name == nullptr                     ? "NULL partition name"
                              : std::strchr(name, ',') != nullptr ? "illegal character in partition name"
                                                                  : nullptr;
        if (problem != nullptr) {
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_s, problem);
            return DDS_BOOLEAN_FALSE;
        }
        // The extra 1 is for the comma after a name, or for the terminating zero after the last
        // one. "A" and "BC" count 2 + 3 = 5, exactly the bytes of "A,BC" with its terminator.
        cumulative += static_cast<long long>(std::strlen(name)) + 1;
        if (cumulative > max_partition_cumulative_characters) {
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICIES_ss, "partition",
                             "DDS_DomainParticipantQos.resource_limits.max_partition_cumulative_characters");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Joins the names into the buffer that core already provides; nothing is allocated. Capacity has
// to cover the joined text with its terminator, which is what the cumulative limit in the
// consistency check counts.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_PartitionQosPolicy_to_presentation_policy(const DDS_PartitionQosPolicy *self,
                                                                                    PRESPartitionQosPolicy *core) {
    // An empty list is handled apart from the joining, so it also succeeds when the core has no
    // buffer. If there is one, it is terminated at once so no earlier text remains.
    if (DDS_StringSeq_get_length(&self->name) == 0) {
        if (core->buffer != nullptr && core->capacity > 0) {
            core->buffer[0] = '\0';
        }
        core->length = 0;
        return DDS_RETCODE_OK;
    }
    // A negative capacity is passed as 0, because converted to size_t it would turn into a huge
    // size and allow writing past the buffer.
    const DDS_ReturnCode_t rc = DDS_StringSeq_to_delimited_string(
        &self->name, core->buffer, core->capacity > 0 ? static_cast<size_t>(core->capacity) : 0, ',');
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_PartitionQosPolicy_to_presentation_policy", DDS_LOG_SET_FAILURE_s,
                         "partition QoS policy");
        return rc;
    }
    // Counted without the terminating zero: "A" and "BC" give "A,BC" and a length of 4. On the
    // failure path above core->length keeps its old value.
    core->length = static_cast<DDS_Long>(std::strlen(core->buffer));
    return DDS_RETCODE_OK;
}

// Rebuilds the name list without allocating: pointers becomes the sequence's buffer, and its
// entries point into characters. Both belong to the caller and have to outlive the sequence's use
// of them. characters needs room for core->length + 1 bytes. Returns 0 on success and 1 on
// failure.
int DDS_PartitionQosPolicy_from_presentation_policy_w_loansI(DDS_PartitionQosPolicy *self,
                                                             const PRESPartitionQosPolicy *core, char **pointers,
                                                             DDS_Long length, DDS_Long maximum, char *characters) {
    // Done first because the loop below writes its results through the sequence. If the loan is
    // refused, nothing has been copied yet.
    if (!DDS_StringSeq_loan_contiguous(&self->name, pointers, length, maximum)) {
        return 1;
    }
    // The copy goes by length and adds its own terminator, so the source need not end in a zero.
    // The core's buffer stays intact; only the copy is cut up below. A negative length is treated
    // as empty text.
    if (core->length >= 0) {
        std::memcpy(characters, core->buffer, static_cast<std::size_t>(core->length));
        characters[core->length] = '\0';
    } else {
        characters[0] = '\0';
    }
    // Cut the copy at every "," in place; the elements point at the pieces.
    char *piece = characters;
    // For "A,BC" element 0 becomes "A" and element 1 "BC". Empty text still yields one piece, an
    // empty name, so at least one element is needed. length should equal the number of pieces,
    // since elements beyond them are not assigned.
    DDS_Long index = 0;
    while (piece != nullptr) {
        char **slot = DDS_StringSeq_get_reference(&self->name, index);
        // The loan is still in place on this return, so the caller has to give it back before the
        // sequence can own memory again.
        if (slot == nullptr) {
            return 1;  // more pieces than elements
        }
        // Looked up before the piece is stored, since the same position ends this piece and starts
        // the next one.
        char *comma = std::strchr(piece, ',');
        if (comma != nullptr) {
            *comma = '\0';
        }
        *slot = piece;
        ++index;
        // The last piece has no comma after it, and the null ends the loop. A trailing comma leads
        // to one more piece, which is empty.
        piece = comma != nullptr ? comma + 1 : nullptr;
    }
    return 0;
}

// ---- Entity name ------------------------------------------------------------------

namespace {
// Null means that no name is set, which the conversions below keep distinct from an empty string.
const DDS_EntityNameQosPolicy kEntityNameDefault = {nullptr, nullptr};
const Field kEntityNameFields[] = {
    string(QOS_FIELD(DDS_EntityNameQosPolicy, name)),
    string(QOS_FIELD(DDS_EntityNameQosPolicy, role_name)),
};
// Has no element name of its own. The save function therefore takes a tag from its caller, where
// the other policies in this file pass null and rely on the name stored in the table.
const Policy kEntityNamePolicy =
    makePolicy(nullptr, kEntityNameFields, &kEntityNameDefault, sizeof(DDS_EntityNameQosPolicy));

// Counts the terminating zero. That is why the allocations below ask for kNameCapacity - 1
// characters and fitsName compares with less than.
constexpr std::size_t kNameCapacity = PRES_ENTITY_NAME_MAX_LENGTH;

// The longest name accepted has kNameCapacity - 1 characters; one of exactly kNameCapacity would
// leave no room for its terminator. Null passes, as there is nothing to store.
bool fitsName(const char *s) { return s == nullptr || std::strlen(s) < kNameCapacity; }
}  // namespace

extern "C" DDS_C_API void DDS_EntityNameQosPolicy_initialize(DDS_EntityNameQosPolicy *self) {
    initialize(kEntityNamePolicy, self);
}

extern "C" DDS_C_API void DDS_EntityNameQosPolicy_finalize(DDS_EntityNameQosPolicy *self) {
    finalize(kEntityNamePolicy, self);
}

extern "C" DDS_C_API DDS_EntityNameQosPolicy *DDS_EntityNameQosPolicy_copy(DDS_EntityNameQosPolicy *self,
                                                                           const DDS_EntityNameQosPolicy *src) {
    // A name that cannot be copied is a failed copy, not a partial success.
    return copy(kEntityNamePolicy, self, src) ? self : nullptr;
}

DDS_QOS_DEFINE_EQUALS(DDS_EntityNameQosPolicy, kEntityNamePolicy)

extern "C" DDS_C_API void DDS_EntityNameQosPolicy_save(const char *tag, const DDS_EntityNameQosPolicy *self,
                                                       const DDS_EntityNameQosPolicy *base,
                                                       OVXXMLSaveContext *context) {
    save(kEntityNamePolicy, tag, self, base, SaveOptions{}, context);
}

// A null policy counts as consistent, and so does one without names. The limit is the one the
// conversions below apply before they copy into a fixed-size buffer.
DDS_Boolean DDS_EntityNameQosPolicy_is_consistentI(const DDS_EntityNameQosPolicy *self) {
    return self == nullptr || (fitsName(self->name) && fitsName(self->role_name)) ? DDS_BOOLEAN_TRUE
                                                                                  : DDS_BOOLEAN_FALSE;
}

// Gives both sides a full-size buffer for each name, so names can later be copied back and forth
// without allocating. It has to run before names are read back from the core, because that
// conversion refuses a target without a buffer.
DDS_ReturnCode_t DDS_EntityNameQosPolicy_setup_presentation_policyI(DDS_EntityNameQosPolicy *self,
                                                                    PRESEntityNameQosPolicy *core) {
    struct Slot {
        char **slot;
        const char *what;
    };
    // Pointers to the string members, not the strings, so the loop can store new buffers in both
    // records. A failure stops at once, and buffers already allocated stay with the records that
    // hold them.
    const Slot slots[] = {{&self->name, "entity name"},
                          {&core->name, "entity name"},
                          {&self->role_name, "entity role_name"},
                          {&core->role_name, "entity role_name"}};
    for (const Slot &s : slots) {
        // A string that is already set is kept as it is. The conversions assume that such a buffer
        // also has room for kNameCapacity bytes, so a string allocated to fit a shorter name
        // doesn't meet their needs.
        if (*s.slot == nullptr) {
            *s.slot = OVXOsapiHeap_allocateString(kNameCapacity - 1);
            if (*s.slot == nullptr) {
                DDSLog_warn(DDS_QOS_SUBMODULE, "DDS_EntityNameQosPolicy_setup_presentation_policyI",
                            DDS_LOG_OUT_OF_RESOURCES_s, s.what);
                return DDS_RETCODE_ERROR;
            }
            (*s.slot)[0] = '\0';
        }
    }
    return DDS_RETCODE_OK;
}

// Handles each name by what the core holds. An existing core buffer receives the characters;
// without one the core takes over the policy's pointer, and the policy's string then has to live
// as long as the core uses it.
DDS_ReturnCode_t DDS_EntityNameQosPolicy_to_presentation_qos_policy(DDS_EntityNameQosPolicy *self,
                                                                    PRESEntityNameQosPolicy *core) {
    char *const sources[] = {self->name, self->role_name};
    char **targets[] = {&core->name, &core->role_name};
    for (int i = 0; i < 2; ++i) {
        if (sources[i] == nullptr) {
            freeString(targets[i]);
        } else if (*targets[i] != nullptr) {
            // Tested before strcpy, which has no bound of its own. The names are handled in order,
            // so if role_name is too long, name has already been updated when the error is
            // returned.
            if (!fitsName(sources[i])) {
                return DDS_RETCODE_ERROR;
            }
            std::strcpy(*targets[i], sources[i]);
        } else {
            *targets[i] = sources[i];  // borrowed
        }
    }
    return DDS_RETCODE_OK;
}

// The reverse direction copies into buffers the policy must already have. It never borrows from
// the core and never allocates, so the policy stays valid after the core's record is gone.
DDS_ReturnCode_t DDS_EntityNameQosPolicy_from_presentation_qos_policy(DDS_EntityNameQosPolicy *self,
                                                                      const PRESEntityNameQosPolicy *core) {
    const char *const sources[] = {core->name, core->role_name};
    char **targets[] = {&self->name, &self->role_name};
    for (int i = 0; i < 2; ++i) {
        if (sources[i] == nullptr) {
            freeString(targets[i]);
        } else {
            // A target without a buffer and a name that is too long give the same error. An
            // earlier name may already have been replaced by then.
            if (*targets[i] == nullptr || !fitsName(sources[i])) {
                return DDS_RETCODE_ERROR;
            }
            std::strcpy(*targets[i], sources[i]);
        }
    }
    return DDS_RETCODE_OK;
}

// Takes over names from an endpoint. Unlike the conversion above it allocates a buffer when
// needed, and as it returns nothing, failures show up only as warnings in the log.
void DDS_EntityNameQosPolicy_from_endpoint_property(DDS_EntityNameQosPolicy *self, const PRESEntityNameQosPolicy *src) {
    // If both records share their strings there is nothing to copy. This also covers two records
    // without any names.
    if (self->name == src->name && self->role_name == src->role_name) {
        return;
    }
    const char *const sources[] = {src->name, src->role_name};
    char **targets[] = {&self->name, &self->role_name};
    const char *const what[] = {"name", "role_name"};
    const char *const copyWhat[] = {"copy name", "copy role_name"};
    static const char *const METHOD_NAME = "DDS_EntityNameQosPolicy_from_endpoint_property";
    for (int i = 0; i < 2; ++i) {
        if (sources[i] == nullptr) {
            freeString(targets[i]);
            continue;
        }
        // Only one of the two may be shared. Freeing the target would then free the source as
        // well, and strcpy on overlapping strings is undefined.
        if (*targets[i] == sources[i]) {
            continue;
        }
        // Leaves the function and not just this round of the loop: when name is too long,
        // role_name isn't updated either. The old strings are kept.
        if (!fitsName(sources[i])) {
            DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, copyWhat[i]);
            return;
        }
        // The size of the existing buffer isn't known, but it must hold at least its present text.
        // "ab" over "abcd" is written in place, while "abcdef" needs a new buffer. After "ab" even
        // "abc" causes a new allocation, since only the present length counts.
        if (*targets[i] == nullptr || std::strlen(*targets[i]) < std::strlen(sources[i])) {
            // The new buffer is made for the longest allowed name and not just for this one. The
            // old string is released first, so if the allocation fails the previous name is lost.
            freeString(targets[i]);
            *targets[i] = OVXOsapiHeap_allocateString(kNameCapacity - 1);
            if (*targets[i] == nullptr) {
                DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, what[i]);
                return;
            }
        }
        std::strcpy(*targets[i], sources[i]);
    }
}

// ---- Type support ---------------------------------------------------------------------

namespace {
// The names are the text used for the values in XML. Here they carry the DDS_ prefix, while the
// coercion kinds further down are listed without it.
const NamedValue kPaddingKinds[] = {
    {DDS_ZERO_CDR_PADDING, "DDS_ZERO_CDR_PADDING"},
    {DDS_NOT_SET_CDR_PADDING, "DDS_NOT_SET_CDR_PADDING"},
    {DDS_AUTO_CDR_PADDING, "DDS_AUTO_CDR_PADDING"},
};
// No plugin data, and padding left on automatic.
const DDS_TypeSupportQosPolicy kTypeSupportDefault = {nullptr, DDS_AUTO_CDR_PADDING};
const Field kTypeSupportFields[] = {
    custom(QOS_FIELD(DDS_TypeSupportQosPolicy, plugin_data), kPluginDataOps),
    enumeration(QOS_FIELD(DDS_TypeSupportQosPolicy, cdr_padding_kind), kPaddingKinds),
};
// The pointer field takes part in equality by address, so two policies with equal padding still
// differ if they point to different plugin data.
const Policy kTypeSupportPolicy =
    makePolicy("type_support", kTypeSupportFields, &kTypeSupportDefault, sizeof(DDS_TypeSupportQosPolicy));
}  // namespace

DDS_QOS_DEFINE_EQUALS(DDS_TypeSupportQosPolicy, kTypeSupportPolicy)

extern "C" DDS_C_API void DDS_TypeSupportQosPolicy_save(const DDS_TypeSupportQosPolicy *self,
                                                        const DDS_TypeSupportQosPolicy *base,
                                                        OVXXMLSaveContext *context) {
    save(kTypeSupportPolicy, nullptr, self, base, SaveOptions{}, context);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_presentation_qos_policy(
    const DDS_TypeSupportQosPolicy *self, PRESTypeSupportQosPolicy *core) {
    core->plugin_data = self->plugin_data;
    // The range check relies on the padding kinds being consecutive from ZERO to AUTO; a new kind
    // outside these ends would be refused. On refusal core already has the new plugin_data but
    // keeps its old padding kind.
    if (!inRange(self->cdr_padding_kind, DDS_ZERO_CDR_PADDING, DDS_AUTO_CDR_PADDING)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_TypeSupportQosPolicy_to_presentation_qos_policy",
                         DDS_LOG_SET_FAILURE_s, "cdr_padding_kind (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->cdr_padding_kind = self->cdr_padding_kind;
    return DDS_RETCODE_OK;
}

// ---- Type consistency enforcement --------------------------------------------------------

namespace {
// Lists all three kinds, including AUTO, which exists only on this side: the conversion to the
// core below resolves it.
const NamedValue kCoercionKinds[] = {
    {DDS_DISALLOW_TYPE_COERCION, "DISALLOW_TYPE_COERCION"},
    {DDS_ALLOW_TYPE_COERCION, "ALLOW_TYPE_COERCION"},
    {DDS_AUTO_TYPE_COERCION, "AUTO_TYPE_COERCION"},
};
using TypeConsistency = DDS_TypeConsistencyEnforcementQosPolicy;
// Coercion is automatic, sequence and string bounds are ignored, and the other four flags are off.
// The values follow the order of the members.
const TypeConsistency kTypeConsistencyDefault = {DDS_AUTO_TYPE_COERCION, DDS_BOOLEAN_TRUE,  DDS_BOOLEAN_TRUE,
                                                 DDS_BOOLEAN_FALSE,      DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE,
                                                 DDS_BOOLEAN_FALSE};
const Field kTypeConsistencyFields[] = {
    enumeration(QOS_FIELD(TypeConsistency, kind), kCoercionKinds),
    boolean(QOS_FIELD(TypeConsistency, ignore_sequence_bounds)),
    boolean(QOS_FIELD(TypeConsistency, ignore_string_bounds)),
    boolean(QOS_FIELD(TypeConsistency, ignore_member_names)),
    boolean(QOS_FIELD(TypeConsistency, prevent_type_widening)),
    boolean(QOS_FIELD(TypeConsistency, force_type_validation)),
    boolean(QOS_FIELD(TypeConsistency, ignore_enum_literal_names)),
};
// Saves the kind by name and the flags as booleans. Equality uses the same fields, so AUTO and the
// kind it would resolve to count as different.
const Policy kTypeConsistencyPolicy =
    makePolicy("type_consistency", kTypeConsistencyFields, &kTypeConsistencyDefault, sizeof(TypeConsistency));

// The six flags have the same names in both records; each is copied as a
// member (never as an array over adjacent members).
template <typename Dst, typename Src>
void copyFlags(Dst *dst, const Src *src, bool normalize) {
    // With normalize on, any nonzero value becomes DDS_BOOLEAN_TRUE, so a 5 set by the application
    // reaches the core as TRUE. With it off the value passes through unchanged.
    auto flag = [normalize](DDS_Boolean v) { return normalize ? (v ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) : v; };
    dst->ignore_sequence_bounds = flag(src->ignore_sequence_bounds);
    dst->ignore_string_bounds = flag(src->ignore_string_bounds);
    dst->ignore_member_names = flag(src->ignore_member_names);
    dst->prevent_type_widening = flag(src->prevent_type_widening);
    dst->force_type_validation = flag(src->force_type_validation);
    dst->ignore_enum_literal_names = flag(src->ignore_enum_literal_names);
}
}  // namespace

DDS_QOS_DEFINE_EQUALS(DDS_TypeConsistencyEnforcementQosPolicy, kTypeConsistencyPolicy)

extern "C" DDS_C_API void DDS_TypeConsistencyEnforcementQosPolicy_save(const TypeConsistency *self,
                                                                       const TypeConsistency *base,
                                                                       OVXXMLSaveContext *context) {
    save(kTypeConsistencyPolicy, nullptr, self, base, SaveOptions{}, context);
}

// Translates the policy for the core, which knows only 0 for disallow and 1 for allow. The caller
// decides through auto_disallows how an automatic kind is resolved.
DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(
    const TypeConsistency *self, PRESTypeConsistencyEnforcementQosPolicy *core, DDS_Boolean auto_disallows) {
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    switch (self->kind) {
        case DDS_DISALLOW_TYPE_COERCION:
            core->kind = 0;
            break;
        case DDS_ALLOW_TYPE_COERCION:
            core->kind = 1;
            break;
        case DDS_AUTO_TYPE_COERCION:
            // AUTO becomes 0 when auto_disallows is set and 1 otherwise. The choice can't be
            // undone: reading the record back gives one of the two explicit kinds and not AUTO.
            core->kind = auto_disallows ? 0 : 1;
            break;
        // An unknown kind leaves core->kind as it was, but the flags are still copied below. The
        // caller has to check the code before using the record.
        default:
            DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy",
                             DDS_LOG_BAD_PARAMETER_s, "kind");
            rc = DDS_RETCODE_BAD_PARAMETER;
            break;
    }
    copyFlags(core, self, true);
    return rc;
}

DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(
    TypeConsistency *self, const PRESTypeConsistencyEnforcementQosPolicy *core) {
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    // Only the two values the core uses are accepted, and the cast depends on the DDS enumerators
    // for disallow and allow being 0 and 1 as well. For other values self->kind is kept and the
    // flags are still taken over.
    if (core->kind == 0 || core->kind == 1) {
        self->kind = static_cast<DDS_TypeConsistencyKind>(core->kind);
    } else {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy",
                         DDS_LOG_BAD_PARAMETER_s, "kind");
        rc = DDS_RETCODE_BAD_PARAMETER;
    }
    // Copied unchanged, as the flags were already normalized on their way into the core.
    copyFlags(self, core, false);
    return rc;
}

// ---- Topic-query dispatch ------------------------------------------------------------------

namespace {
using TopicQueryDispatch = DDS_TopicQueryDispatchQosPolicy;
// Dispatch is off. The period {1, 0} is one second and no nanoseconds, and the number of samples
// per period is unlimited.
const TopicQueryDispatch kTopicQueryDispatchDefault = {DDS_BOOLEAN_FALSE, {1, 0}, DDS_LENGTH_UNLIMITED};
const Field kTopicQueryDispatchFields[] = {
    boolean(QOS_FIELD(TopicQueryDispatch, enable)),
    duration(QOS_FIELD(TopicQueryDispatch, publication_period)),
    number(QOS_FIELD(TopicQueryDispatch, samples_per_period)),
};
// Initialize, copy, equality and save all work from this table, so a new member needs an entry in
// the field list and a value in the default.
const Policy kTopicQueryDispatchPolicy = makePolicy("topic_query_dispatch", kTopicQueryDispatchFields,
                                                    &kTopicQueryDispatchDefault, sizeof(TopicQueryDispatch));
}  // namespace

extern "C" DDS_C_API void DDS_TopicQueryDispatchQosPolicy_initialize(TopicQueryDispatch *self) {
    initialize(kTopicQueryDispatchPolicy, self);
}

extern "C" DDS_C_API TopicQueryDispatch *DDS_TopicQueryDispatchQosPolicy_copy(TopicQueryDispatch *self,
                                                                              const TopicQueryDispatch *src) {
    // Nothing copied is a failed copy: NULL, not an unchanged destination.
    return checkedCopy(kTopicQueryDispatchPolicy, self, src, "DDS_TopicQueryDispatchQosPolicy_copy", "src") ? self
                                                                                                            : nullptr;
}

// Null on either side gives FALSE, even when both are null, which differs from the comparison of
// the participant configuration parameters. The pointers are tested first, so the engine gets two
// valid records.
extern "C" DDS_C_API DDS_Boolean DDS_TopicQueryDispatchQosPolicy_equals(const TopicQueryDispatch *left,
                                                                        const TopicQueryDispatch *right) {
    return left != nullptr && right != nullptr && equals(kTopicQueryDispatchPolicy, left, right) ? DDS_BOOLEAN_TRUE
                                                                                                 : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API void DDS_TopicQueryDispatchQosPolicy_save(const TopicQueryDispatch *self,
                                                               const TopicQueryDispatch *base,
                                                               OVXXMLSaveContext *context) {
    save(kTopicQueryDispatchPolicy, nullptr, self, base, SaveOptions{}, context);
}

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// These references expose the file-local policies under the names the reader uses. Nothing is
// copied, so a change to a field table applies to reading as well as to the save functions above.
const ddsqos::Policy &ddsqos::tables::userData = kUserDataPolicy;

const ddsqos::Policy &ddsqos::tables::topicData = kTopicDataPolicy;

const ddsqos::Policy &ddsqos::tables::groupData = kGroupDataPolicy;

const ddsqos::Policy &ddsqos::tables::partition = kPartitionPolicy;

// This table carries no element name, so code that walks it has to know from elsewhere which
// element it is handling.
const ddsqos::Policy &ddsqos::tables::entityName = kEntityNamePolicy;

const ddsqos::Policy &ddsqos::tables::typeSupport = kTypeSupportPolicy;

const ddsqos::Policy &ddsqos::tables::typeConsistency = kTypeConsistencyPolicy;

const ddsqos::Policy &ddsqos::tables::topicQueryDispatch = kTopicQueryDispatchPolicy;
