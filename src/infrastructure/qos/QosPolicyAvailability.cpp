// The availability policy and its endpoint groups.
#include <cstring>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"

using namespace ddsqos;

namespace {
DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }
// Counted without the terminating zero: 255 characters pass, 256 fail.
constexpr DDS_Long kMaxRoleNameLength = 255;
}  // namespace

// ---- Endpoint groups -----------------------------------------------------------

extern "C" DDS_C_API DDS_Boolean DDS_EndpointGroup_t_initialize(DDS_EndpointGroup_t *self) {
    // Treats the group as raw memory: an old name would be dropped without being freed, so
    // finalize a group in use first. The quorum starts at 1 because the consistency check refuses
    // 0.
    self->role_name = nullptr;
    self->quorum_count = 1;
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API DDS_Boolean DDS_EndpointGroup_t_finalize(DDS_EndpointGroup_t *self) {
    freeString(&self->role_name);
    self->quorum_count = 1;
    return DDS_BOOLEAN_TRUE;
}

// The destination must be an initialized group, since its current name is read and may be freed.
// When this returns false the destination is unchanged.
extern "C" DDS_C_API DDS_Boolean DDS_EndpointGroup_t_copy(DDS_EndpointGroup_t *dst, const DDS_EndpointGroup_t *src) {
    if (src->role_name == nullptr) {
        freeString(&dst->role_name);
    } else if (dst->role_name != nullptr && std::strlen(dst->role_name) >= std::strlen(src->role_name)) {
        // Reuses the buffer when the present name is at least as long: "abc" over "sensor" writes
        // 4 bytes, the terminator included. The comparison uses the present text, so after that a
        // 6-character name takes the allocating branch again. memmove also allows a group to be
        // copied onto itself.
        std::memmove(dst->role_name, src->role_name, std::strlen(src->role_name) + 1);
    } else {
        // Duplicates before freeing, so a failed allocation leaves the old name in place.
        char *copy = OVXOsapiUtility_strDuplicate(src->role_name);
        if (copy == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        freeString(&dst->role_name);
        dst->role_name = copy;
    }
    dst->quorum_count = src->quorum_count;
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API DDS_Boolean DDS_EndpointGroup_t_equals(const DDS_EndpointGroup_t *left,
                                                            const DDS_EndpointGroup_t *right) {
    if (left == nullptr || right == nullptr) {
        // Two null pointers are equal; one null and one group are not.
        return toBoolean(left == right);
    }
    return toBoolean(left->quorum_count == right->quorum_count && stringEquals(left->role_name, right->role_name));
}

// The sequence template passes a second argument that groups have no use for; these wrappers drop
// it.
#define ENDPOINT_GROUP_INITIALIZE(e_, params_) DDS_EndpointGroup_t_initialize(e_)
#define ENDPOINT_GROUP_FINALIZE(e_, params_) DDS_EndpointGroup_t_finalize(e_)
// Gives the sequence the group's own operations. With DDS_EndpointGroup_t_copy as the element
// copy, a copied sequence has its own role names instead of sharing pointers.
DDS_SEQUENCE_DEFINE(DDS_EndpointGroupSeq, DDS_EndpointGroup_t, DDS_C_API, ENDPOINT_GROUP_INITIALIZE,
                    ENDPOINT_GROUP_FINALIZE, DDS_EndpointGroup_t_copy)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_EndpointGroupSeq, DDS_EndpointGroup_t, DDS_C_API, DDS_EndpointGroup_t_equals)

extern "C" DDS_C_API void DDS_EndpointGroupSeq_save(const char *tag, const DDS_EndpointGroupSeq *self,
                                                    const DDS_EndpointGroupSeq *base, OVXXMLSaveContext *context) {
    // An earlier error in the context turns this into a no-op. A null base means there is nothing
    // to compare with, so the list is written; a list equal to its base is left out.
    if (context->error != 0 || (base != nullptr && DDS_EndpointGroupSeq_equals(self, base))) {
        return;
    }
    // Once the lists differ the whole list is written, not just the changed groups. An empty list
    // with a non-empty base gives an open and a close tag with nothing between them.
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_OPEN_BLOCK, context);
    for (DDS_Long i = 0; i < DDS_EndpointGroupSeq_get_length(self); ++i) {
        const DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(self, i);
        DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_OPEN_BLOCK, context);
        DDS_XMLHelper_save_string("role_name", group->role_name, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_long("quorum_count", group->quorum_count, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_CLOSE_BLOCK, context);
}

// ---- Availability -----------------------------------------------------------------

namespace {

using Availability = DDS_AvailabilityQosPolicy;

// The entries go by position: size, compare, copy, release, save. They take void pointers, so the
// casts must match the type of the field this table is attached to.
const FieldOps kGroupsOps = {
    sizeof(DDS_EndpointGroupSeq),
    [](const void *a, const void *b) {
        return DDS_EndpointGroupSeq_equals(static_cast<const DDS_EndpointGroupSeq *>(a),
                                           static_cast<const DDS_EndpointGroupSeq *>(b)) != 0;
    },
    [](void *d, const void *s) {
        return DDS_EndpointGroupSeq_copy(static_cast<DDS_EndpointGroupSeq *>(d),
                                         static_cast<const DDS_EndpointGroupSeq *>(s)) != nullptr;
    },
    [](void *self) {
        auto *groups = static_cast<DDS_EndpointGroupSeq *>(self);
        if (DDS_EndpointGroupSeq_has_ownership(groups)) {
            // Only an owned buffer is given up by setting the maximum to 0; a loaned one is merely
            // detached.
            DDS_EndpointGroupSeq_set_maximum(groups, 0);
        } else {
            DDS_EndpointGroupSeq_unloan(groups);  // the lender keeps its memory
        }
    },
    [](const char *tag, const void *self, const void *base, const SaveOptions &, OVXXMLSaveContext *context) {
        DDS_EndpointGroupSeq_save(tag, static_cast<const DDS_EndpointGroupSeq *>(self),
                                  static_cast<const DDS_EndpointGroupSeq *>(base), context);
        // The save function returns nothing, so success is read from the context. An error from
        // before this field counts as a failure too.
        return context->error == 0;
    },
};

const Availability kAvailabilityDefault = {DDS_BOOLEAN_FALSE, {-1, 0}, {-1, 0}, DDS_SEQUENCE_INITIALIZER};
// Initialize, finalize, copy, equals and save below name no member themselves; they work through
// this table. A new member of the policy has to be added here as well as to the default above.
const Field kAvailabilityFields[] = {
    boolean(QOS_FIELD(Availability, enable_required_subscriptions)),
    duration(QOS_FIELD(Availability, max_data_availability_waiting_time)),
    duration(QOS_FIELD(Availability, max_endpoint_availability_waiting_time)),
    custom(QOS_FIELD(Availability, required_matched_endpoint_groups), kGroupsOps),
};
const Policy kAvailabilityPolicy =
    makePolicy("availability", kAvailabilityFields, &kAvailabilityDefault, sizeof(Availability));

// Argument failures of this policy are warnings.
bool badArgument(const void *p, const char *method) {
    // True means the argument is bad, so callers stop on true.
    if (p != nullptr) {
        return false;
    }
    DDSLog_warn(DDS_QOS_SUBMODULE, method, OVX_LOG_ANY_FAILURE_s, "bad parameter");
    return true;
}

}  // namespace

// The same constant that the policy table points to, so the public default and a freshly
// initialized policy start from one set of values.
const DDS_AvailabilityQosPolicy DDS_AVAILABILITY_QOS_POLICY_DEFAULT = kAvailabilityDefault;

extern "C" DDS_C_API void DDS_AvailabilityQosPolicy_initialize(Availability *self) {
    if (!badArgument(self, "DDS_AvailabilityQosPolicy_initialize")) {
        initialize(kAvailabilityPolicy, self);
    }
}

extern "C" DDS_C_API void DDS_AvailabilityQosPolicy_finalize(Availability *self) {
    if (!badArgument(self, "DDS_AvailabilityQosPolicy_finalize")) {
        finalize(kAvailabilityPolicy, self);
    }
}

extern "C" DDS_C_API Availability *DDS_AvailabilityQosPolicy_copy(Availability *self, const Availability *src) {
    static const char *const METHOD_NAME = "DDS_AvailabilityQosPolicy_copy";
    // Stops at the first null, so two null arguments give one warning.
    if (badArgument(self, METHOD_NAME) || badArgument(src, METHOD_NAME)) {
        return nullptr;
    }
    if (!copy(kAvailabilityPolicy, self, src)) {
        DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return self;
}

DDS_QOS_DEFINE_EQUALS(DDS_AvailabilityQosPolicy, kAvailabilityPolicy)

extern "C" DDS_C_API void DDS_AvailabilityQosPolicy_save(const Availability *self, const Availability *base,
                                                         OVXXMLSaveContext *context) {
    save(kAvailabilityPolicy, nullptr, self, base, SaveOptions{}, context);
}

DDS_Boolean DDS_AvailabilityQosPolicy_is_consistentI(const Availability *self, DDS_Boolean is_writer,
                                                     DDS_Long max_endpoint_groups,
                                                     DDS_Long max_endpoint_group_cumulative_characters) {
    // The first argument of each check below is the condition for failure, not for success.
    Checker c("DDS_AvailabilityQosPolicy_is_consistentI");
    const DDS_EndpointGroupSeq &groups = self->required_matched_endpoint_groups;
    const DDS_Long count = DDS_EndpointGroupSeq_get_length(&groups);
    c.policies(count > max_endpoint_groups, "number of endpoint groups",
               "DDS_DomainParticipantQos.resource_limits.max_endpoint_groups");
    // An empty list ends the check here, so required subscriptions may be enabled without any
    // group.
    if (!c.ok() || count == 0) {
        return toBoolean(c.ok());
    }
    // Applies to writers only: groups listed while the feature is off are inconsistent. A reader
    // skips this rule.
    c.policies(is_writer && !self->enable_required_subscriptions, "enable_required_subscriptions",
               "required_matched_endpoint_groups");
    // Wider than DDS_Long because the sum can outgrow it: 256 bytes for each of 2^23 names already
    // makes 2^31.
    long long cumulative = 0;
    for (DDS_Long i = 0; i < count && c.ok(); ++i) {
        const DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(&groups, i);
        c.policy(group->quorum_count == 0 || group->quorum_count == -1, "endpoint_group.quorum_count");
        c.policy(group->role_name == nullptr, "endpoint_group.role_name");
        // Must come before strlen, which can't take the null name just reported.
        if (!c.ok()) {
            break;
        }
        const std::size_t length = std::strlen(group->role_name);
        c.policy(length > static_cast<std::size_t>(kMaxRoleNameLength), "endpoint_group.role_name");
        // Each name counts with its terminator: "ab" and "cde" make 3 + 4 = 7, which passes a
        // limit of 7 and fails one of 6.
        cumulative += static_cast<long long>(length) + 1;
        c.policies(cumulative > max_endpoint_group_cumulative_characters, "endpoint group cumulative characters",
                   "DDS_DomainParticipantQos.resource_limits.max_endpoint_groups");
        // Runs over the whole list, so a duplicate is found at the first of the two groups. Names
        // further on have not been checked for null yet, which is why both tests on other are
        // needed before strcmp.
        for (DDS_Long j = 0; j < count && c.ok(); ++j) {
            const char *other = DDS_EndpointGroupSeq_get_reference(&groups, j)->role_name;
            if (j == i) {
                continue;
            }
            c.policy(other == nullptr, "endpoint_group.role_name");
            c.policy(other != nullptr && std::strcmp(other, group->role_name) == 0,
                     "endpoint_group.role_name (duplicate role name)");
        }
    }
    return toBoolean(c.ok());
}

DDS_ReturnCode_t DDS_AvailabilityQosPolicy_to_presentation_qos_policy(const Availability *self,
                                                                      PRESAvailabilityQosPolicy *core) {
    core->enable_required_subscriptions = self->enable_required_subscriptions;
    DDS_Duration_to_ntp_time(&self->max_data_availability_waiting_time, &core->max_data_availability_waiting_time);
    DDS_Duration_to_ntp_time(&self->max_endpoint_availability_waiting_time,
                             &core->max_endpoint_availability_waiting_time);
    PRESEndpointGroupList &list = core->required_matched_endpoint_groups;
    const DDS_EndpointGroupSeq &groups = self->required_matched_endpoint_groups;
    const DDS_Long length = DDS_EndpointGroupSeq_get_length(&groups);
    // No groups: the core's old array is released and its list zeroed. The array pointer must
    // therefore be null or a heap array when this is called.
    if (length == 0) {
        OVXOsapiHeap_freeArray(list.array);
        list = {0, 0, nullptr};
        return DDS_RETCODE_OK;
    }
    // The spare capacity is kept as well: 2 groups in a sequence with a maximum of 8 give an array
    // of 8, of which the loop fills the first 2.
    const DDS_Long maximum = DDS_EndpointGroupSeq_get_maximum(&groups);
    PRESEndpointGroup *array = OVXOsapiHeap_allocateArray<PRESEndpointGroup>(
        static_cast<std::size_t>(maximum > length ? maximum : length), "PRESEndpointGroup");
    OVXOsapiHeap_freeArray(list.array);
    // Cleared before the allocation is tested, so a failure leaves an empty list and not a pointer
    // to freed memory.
    list = {0, 0, nullptr};
    if (array == nullptr) {
        DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_AvailabilityQosPolicy_to_presentation_qos_policy",
                         OVX_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    list = {maximum > length ? maximum : length, length, array};
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(&groups, i);
        // Only the pointer to the name is stored. The policy must outlive the core's form and keep
        // its names unchanged while that is in use.
        array[i] = {group->role_name, group->quorum_count};
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_AvailabilityQosPolicy_from_presentation_qos_policy(Availability *self,
                                                                        const PRESAvailabilityQosPolicy *core) {
    static const char *const METHOD_NAME = "DDS_AvailabilityQosPolicy_from_presentation_qos_policy";
    self->enable_required_subscriptions = toBoolean(core->enable_required_subscriptions != 0);
    DDS_Duration_from_ntp_time(&self->max_data_availability_waiting_time, &core->max_data_availability_waiting_time);
    DDS_Duration_from_ntp_time(&self->max_endpoint_availability_waiting_time,
                               &core->max_endpoint_availability_waiting_time);
    DDS_EndpointGroupSeq &groups = self->required_matched_endpoint_groups;
    // The length of a loaned buffer is not this code's to change, so a loaned sequence is refused.
    // The flag and the two times have already been overwritten by then.
    if (!DDS_EndpointGroupSeq_has_ownership(&groups)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SEQUENCE_NOT_OWNER, 0);
        return DDS_RETCODE_ERROR;
    }
    const PRESEndpointGroupList &list = core->required_matched_endpoint_groups;
    if (list.length <= 0) {
        if (!DDS_EndpointGroupSeq_set_length(&groups, 0)) {
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    // A maximum below the length marks a malformed core list and is refused before the sequence is
    // resized.
    if (list.maximum < list.length || !DDS_EndpointGroupSeq_ensure_length(&groups, list.length, list.maximum)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "not enough space to store sequence");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < list.length; ++i) {
        // The cast only fits the member's type: the copy reads its source through a const pointer.
        // The entry is never finalized, as its name belongs to the core.
        const DDS_EndpointGroup_t entry = {const_cast<char *>(list.array[i].role_name), list.array[i].quorum_count};
        // The sequence already has its full length here, so a failure leaves the groups before
        // this one copied and the rest not.
        if (!DDS_EndpointGroup_t_copy(DDS_EndpointGroupSeq_get_reference(&groups, i), &entry)) {
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "allocation failure");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// The tables the XML QoS reader walks.
#include "src/infrastructure/qos/QosPolicyTables.h"

// The table itself is local to this source file. The reference hands out that same object, so the
// XML reader works with the same fields and defaults as the functions above.
const ddsqos::Policy &ddsqos::tables::availability = kAvailabilityPolicy;
