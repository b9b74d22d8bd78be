// What the publication and subscription samples share: the members both
// carry under the same names, and their initialization, release, copy and
// printing. Each sample's own file adds the members of its kind.
#pragma once

#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_builtin_topic_data.h"
#include "src/builtin/BuiltinPrint.h"
#include "src/builtin/BuiltinValue.h"

namespace ddsendpointdata {

inline constexpr int kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
// The name buffers hold at most 255 characters and the terminator.
inline constexpr std::size_t kNameCapacity = 256;

// The shared members' initial values; the names stay NULL.
template <typename D>
void initializeCommon(D *s) {
    s->key = DDS_BUILTIN_TOPIC_KEY_UNKNOWN;
    s->participant_key = DDS_BUILTIN_TOPIC_KEY_UNKNOWN;
    s->topic_name = nullptr;
    s->type_name = nullptr;
    DDS_DurabilityQosPolicy_initialize(&s->durability);
    s->deadline.period = DDS_DURATION_INFINITE;
    s->latency_budget.duration = DDS_DURATION_ZERO;
    s->liveliness = {DDS_AUTOMATIC_LIVELINESS_QOS, DDS_DURATION_INFINITE, 3};
    s->reliability = {DDS_BEST_EFFORT_RELIABILITY_QOS,
                      {0, 100000000u},
                      DDS_PROTOCOL_ACKNOWLEDGMENT_MODE,
                      DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY};
    s->ownership.kind = DDS_SHARED_OWNERSHIP_QOS;
    s->destination_order = {
        DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, {30, 0}};
    DDS_UserDataQosPolicy_initialize(&s->user_data);
    s->presentation = {DDS_INSTANCE_PRESENTATION_QOS, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE};
    DDS_PartitionQosPolicy_initialize(&s->partition);
    DDS_TopicDataQosPolicy_initialize(&s->topic_data);
    DDS_GroupDataQosPolicy_initialize(&s->group_data);
    s->type_object = nullptr;
    DDS_DataRepresentationQosPolicy_initialize(&s->representation);
    DDS_DataTags_initialize(&s->data_tags);
    s->type_code = nullptr;
    DDS_PropertyQosPolicy_initialize(&s->property);
    DDS_LocatorSeq_initialize(&s->unicast_locators);
    s->virtual_guid = DDS_GUID_UNKNOWN;
    s->service.kind = DDS_NO_SERVICE_QOS;
    s->rtps_protocol_version = {0, 0};
    s->rtps_vendor_id = {{0, 0}};
    s->product_version = {0, 0, 0, 0};
    s->disable_positive_acks = DDS_BOOLEAN_FALSE;
    s->opaque_endpoint_flag = DDS_BOOLEAN_FALSE;
    s->opaque_endpoint_values = {};
}

// Gives the sample its two name buffers; false (logged) when one cannot be
// allocated, the other staying in the sample for finalize.
template <typename D>
bool allocateNames(D *s, const char *method) {
    s->topic_name = DDS_String_alloc(kNameCapacity - 1);
    if (s->topic_name == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "allocate topic_name");
        return false;
    }
    s->type_name = DDS_String_alloc(kNameCapacity - 1);
    if (s->type_name == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "allocate type_name");
        return false;
    }
    return true;
}

inline void deleteTypeCode(DDS_TypeCode **typeCode) {
    if (*typeCode != nullptr) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), *typeCode, &ex);
        *typeCode = nullptr;
    }
}

inline void deleteTypeObject(DDS_TypeObject **typeObject) {
    if (*typeObject != nullptr) {
        DDS_TypeObject_delete(*typeObject);
        *typeObject = nullptr;
    }
}

// Releases what the shared members own; a lent sequence buffer is left
// alone (the sequence template logs it).
template <typename D>
void finalizeCommon(D *s) {
    DDS_String_free(s->topic_name);
    s->topic_name = nullptr;
    DDS_String_free(s->type_name);
    s->type_name = nullptr;
    DDS_UserDataQosPolicy_finalize(&s->user_data);
    if (!DDS_StringSeq_set_maximum(&s->partition.name, 0)) {
        DDSLog_exception(kSubmodule, "DDS_PartitionQosPolicy_finalize", DDS_LOG_SEQUENCE_NOT_OWNER, 0);
    }
    DDS_DurabilityQosPolicy_finalize(&s->durability);
    DDS_TopicDataQosPolicy_finalize(&s->topic_data);
    DDS_GroupDataQosPolicy_finalize(&s->group_data);
    DDS_LocatorSeq_set_maximum(&s->unicast_locators, 0);
    deleteTypeCode(&s->type_code);
    deleteTypeObject(&s->type_object);
    DDS_DataTags_finalize(&s->data_tags);
    DDS_PropertyQosPolicy_finalize(&s->property);
    DDS_EntityNameQosPolicy *name = nullptr;
    if constexpr (requires { s->publication_name; }) {
        name = &s->publication_name;
    } else {
        name = &s->subscription_name;
    }
    DDS_String_free(name->name);
    name->name = nullptr;
    DDS_String_free(name->role_name);
    name->role_name = nullptr;
    DDS_DataRepresentationQosPolicy_finalize(&s->representation);
}

// A name into dst's own buffer: it must exist and src's name must fit.
inline bool copyName(char *dst, const char *src) {
    if (dst == nullptr || src == nullptr || std::strlen(src) >= kNameCapacity) {
        return false;
    }
    std::strcpy(dst, src);
    return true;
}

// The type code cloned from src's (or none), then the type object made from
// that clone when src has one (or cloned, when src has no type code). False with *failed naming what failed.
template <typename D>
bool copyType(D &d, const D &s, const char **failed) {
    deleteTypeCode(&d.type_code);
    if (s.type_code != nullptr) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        d.type_code = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), s.type_code, &ex);
        if (d.type_code == nullptr) {
            *failed = "clone typecode";
            return false;
        }
    }
    deleteTypeObject(&d.type_object);
    if (s.type_object != nullptr) {
        // A type object travels without a type code too: then it is
        // cloned itself.
        if (d.type_code != nullptr) {
            d.type_object = DDS_TypeObject_create_from_typecode(d.type_code);
        } else if (DDS_TypeObjectFactory *factory = DDS_TypeObjectFactory_new()) {
            d.type_object = DDS_TypeObjectFactory_clone_typeobject(factory, s.type_object);
            DDS_TypeObjectFactory_delete(factory);
        }
        if (d.type_object == nullptr) {
            *failed = "TypeObject from TypeCode";
            return false;
        }
    }
    return true;
}

// One step of a copy: the member its failure names, and the copy itself.
template <typename D>
struct CopyStep {
    const char *member;
    bool (*copy)(D &, const D &);
};

// The steps both kinds take, in the order they take them.
template <typename D>
inline const CopyStep<D> kCommonCopySteps[] = {
    {nullptr,
     [](D &d, const D &s) {
         d.key = s.key;
         d.participant_key = s.participant_key;
         return true;
     }},
    {"topic_name", [](D &d, const D &s) { return copyName(d.topic_name, s.topic_name); }},
    {"type_name", [](D &d, const D &s) { return copyName(d.type_name, s.type_name); }},
    {nullptr,
     [](D &d, const D &s) {
         d.deadline = s.deadline;
         d.latency_budget = s.latency_budget;
         d.liveliness = s.liveliness;
         d.reliability = s.reliability;
         d.ownership = s.ownership;
         d.destination_order = s.destination_order;
         d.presentation = s.presentation;
         d.service = s.service;
         d.rtps_protocol_version = s.rtps_protocol_version;
         d.rtps_vendor_id = s.rtps_vendor_id;
         d.disable_positive_acks = s.disable_positive_acks;
         d.opaque_endpoint_flag = s.opaque_endpoint_flag;
         d.virtual_guid = s.virtual_guid;
         DDS_ProductVersion_copyI(&d.product_version, &s.product_version);
         d.opaque_endpoint_values = s.opaque_endpoint_values;
         return true;
     }},
    {"partition", [](D &d, const D &s) { return DDS_PartitionQosPolicy_copy(&d.partition, &s.partition) != nullptr; }},
    {"durability",
     [](D &d, const D &s) { return DDS_DurabilityQosPolicy_copy(&d.durability, &s.durability) != nullptr; }},
    {"user_data", [](D &d, const D &s) { return DDS_UserDataQosPolicy_copy(&d.user_data, &s.user_data) != nullptr; }},
    {"topic_data",
     [](D &d, const D &s) { return DDS_TopicDataQosPolicy_copy(&d.topic_data, &s.topic_data) != nullptr; }},
    {"group_data",
     [](D &d, const D &s) { return DDS_GroupDataQosPolicy_copy(&d.group_data, &s.group_data) != nullptr; }},
    {"unicast_locators",
     [](D &d, const D &s) { return DDS_LocatorSeq_copy(&d.unicast_locators, &s.unicast_locators) != nullptr; }},
    {"property", [](D &d, const D &s) { return DDS_PropertyQosPolicy_copy(&d.property, &s.property) != nullptr; }},
    {"data_tags", [](D &d, const D &s) { return DDS_DataTags_copy(&d.data_tags, &s.data_tags) != nullptr; }},
    {"representation",
     [](D &d, const D &s) {
         return DDS_DataRepresentationQosPolicy_copy(&d.representation, &s.representation) != nullptr;
     }},
};

// Runs the common steps, the type, then the kind's own steps; the first
// failure is logged and ends the copy.
template <typename D, std::size_t N>
bool copy(D *dst, const D *src, const CopyStep<D> (&own)[N], const char *method) {
    if (!DDS_Builtin_argumentsGivenI(dst, "self", src, "src", method)) {
        return false;
    }
    if (dst == src) {
        return true;
    }
    auto run = [&](const CopyStep<D> &step) {
        if (step.copy(*dst, *src)) {
            return true;
        }
        const bool name = step.member != nullptr &&
                          (std::strcmp(step.member, "topic_name") == 0 || std::strcmp(step.member, "type_name") == 0);
        DDSLog_exception(kSubmodule, method, name ? DDS_LOG_BAD_PARAMETER_s : DDS_LOG_COPY_FAILURE_s, step.member);
        return false;
    };
    for (const CopyStep<D> &step : kCommonCopySteps<D>) {
        if (!run(step)) {
            return false;
        }
    }
    const char *failed = nullptr;
    if (!copyType(*dst, *src, &failed)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, failed);
        return false;
    }
    for (const CopyStep<D> &step : own) {
        if (!run(step)) {
            return false;
        }
    }
    return true;
}

// ---- Printing ----

inline void printKey(const DDS_BuiltinTopicKey_t &key, const char *desc, int indent) {
    OVXCdrType_printArray(key.value, 4, sizeof(key.value[0]), OVXCdrType_printUnsignedLong, desc, indent);
}

// A one-duration policy: its heading, then the duration under its label.
inline void printDurationPolicy(const void *policy, const DDS_Duration_t &d, const char *desc, const char *label,
                                int indent) {
    if (OVXCdrType_printPreamble(policy, desc, indent)) {
        DDS_Duration_tPlugin_print(&d, label, indent + 1);
    }
}

inline void printOctets(const void *policy, const DDS_OctetSeq &value, const char *desc, int indent) {
    if (OVXCdrType_printPreamble(policy, desc, indent)) {
        DDS_BuiltinPrint_sequenceT(value, OVXCdrType_printOctet, "value", indent + 1);
    }
}

template <typename D>
void printLiveliness(const D &s, int indent) {
    if (OVXCdrType_printPreamble(&s.liveliness, "liveliness", indent)) {
        OVXCdrType_printEnum(&s.liveliness.kind, "DDS_LivelinessQosPolicyKind", indent + 1);
        DDS_Duration_tPlugin_print(&s.liveliness.lease_duration, "lease_duration", indent + 1);
        OVXCdrType_printLong(&s.liveliness.assertions_per_lease_duration, "assertions_per_lease_duration", indent + 1);
    }
}

template <typename D>
void printReliability(const D &s, int indent) {
    if (OVXCdrType_printPreamble(&s.reliability, "reliability", indent)) {
        OVXCdrType_printEnum(&s.reliability.kind, "DDS_ReliabilityQosPolicyKind", indent + 1);
        DDS_Duration_tPlugin_print(&s.reliability.max_blocking_time, "max_blocking_time", indent + 1);
    }
}

// partition, topic data and group data, in that order.
template <typename D>
void printGroupPolicies(const D &s, int indent) {
    if (OVXCdrType_printPreamble(&s.partition, "partition", indent)) {
        DDS_BuiltinPrint_sequenceT(s.partition.name, DDS_PartitionQosPolicyPlugin_printPartitionName, "name",
                                   indent + 1);
    }
    printOctets(&s.topic_data, s.topic_data.value, "topic_data", indent);
    printOctets(&s.group_data, s.group_data.value, "group_data", indent);
}

// The type code as IDL, property, data tags and the unicast locators.
template <typename D>
void printTypeAndProperties(const D &s, int indent) {
    if (s.type_code != nullptr) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCode_print_IDL(s.type_code, static_cast<DDS_UnsignedLong>(indent), &ex);
    } else {
        OVXCdrType_printLine(indent, "type_code: NULL");
    }
    DDS_PropertyQosPolicyPlugin_print(&s.property, indent);
    DDS_DataTagQosPolicyPlugin_print(&s.data_tags, indent);
    DDS_BuiltinPrint_sequenceT(s.unicast_locators, DDS_Locator_tPlugin_print, "unicast_locators", indent);
}

template <typename D>
void printVersions(const D &s, int indent) {
    OVXCdrType_printArray(s.virtual_guid.value, 16, 1, OVXCdrType_printOctet, "virtual guid", indent);
    DDS_ProtocolVersion_tPlugin_print(&s.rtps_protocol_version, indent);
    DDS_VendorId_tPlugin_print(&s.rtps_vendor_id, indent);
    DDS_ProductVersion_tPlugin_print(&s.product_version, indent);
}

// A heap sample, initialized; destroy finalizes and frees it.
template <typename D>
D *createData(bool (*initialize)(D *), const char *typeName) {
    D *sample = OVXOsapiHeap_allocateStructure<D>(typeName);
    if (sample == nullptr) {
        initialize(nullptr);  // logs the bad parameter
        return nullptr;
    }
    initialize(sample);
    return sample;
}

}  // namespace ddsendpointdata
