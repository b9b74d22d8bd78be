// The publisher QoS value: its default as constant data and its rows for
// the entity engine, which does the copying, comparing and saving.
#include "src/publication/PublisherQos.h"

#include <cstddef>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/runtime/Arguments.h"
#include "src/topic/QosCoreConversion.h"

namespace {
// Defines the publisher QoS value and converts it to and from the core group's QoS. The kPolicies
// table ties each policy to its compare, copy, save and conversion functions, and kEntity wraps
// that table with the default value for the engine. The public functions check their arguments and
// then run the engine over kEntity. Consistency is the exception: it is written out by hand
// against the participant's resource limits. Conversion to the core also has an order to keep, as
// the vendor mark is set before the table runs.
#define DDS_PUBLISHER_QOS_THREAD_INITIAL                                                                   \
    {                                                                                                      \
        DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT, DDS_THREAD_PRIORITY_DEFAULT, DDS_THREAD_STACK_SIZE_DEFAULT, \
            DDS_SEQUENCE_INITIALIZER, DDS_THREAD_SETTINGS_CPU_NO_ROTATION, 0                               \
    }
}  // namespace

extern "C" {
// Every value written out, so that the whole default is constant data.
const DDS_PublisherQos DDS_PUBLISHER_QOS_DEFAULT = {
    {DDS_INSTANCE_PRESENTATION_QOS, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE},
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_BOOLEAN_TRUE},
    {DDS_BOOLEAN_FALSE, DDS_PUBLISHER_QOS_THREAD_INITIAL, DDS_BOOLEAN_FALSE, DDS_PUBLISHER_QOS_THREAD_INITIAL,
     DDS_SEMAPHORE_BLOCKING_KIND, DDS_BOOLEAN_FALSE, DDS_PUBLISHER_QOS_THREAD_INITIAL},
    {DDS_BOOLEAN_FALSE},
    -1,
    {nullptr, nullptr},
};
#undef DDS_PUBLISHER_QOS_THREAD_INITIAL

// Holds the address of the default QoS itself, so the two cannot be told apart by comparing
// pointers.
const DDS_PublisherQos *const DDS_PUBLISHER_QOS_PRINT_ALL = &DDS_PUBLISHER_QOS_DEFAULT;
}

namespace {

using Qos = DDS_PublisherQos;
using ddsqos::entityPolicy;
using ddsqos::SaveFlag;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

// The protocol stands in a comment; print_private shows it when false too.
void saveProtocol(const DDS_PublisherProtocolQosPolicy *self, const DDS_PublisherProtocolQosPolicy *base,
                  DDS_Boolean printPrivate, OVXXMLSaveContext *context) {
    DDS_PublisherProtocolQosPolicy_save(self, base, DDS_BOOLEAN_TRUE, printPrivate, context);
}

// The names joined with "," into a buffer of the record's own, as long as
// the names need.
DDS_ReturnCode_t partitionToCore(const DDS_PartitionQosPolicy *self, PRESPartitionQosPolicy *core) {
    // Starts at one and adds each name's length plus one for its separator. For "A" and "BC" this
    // gives 1 + 2 + 3 = 6, while "A,BC" with its terminator takes 5. An empty list still gives 1,
    // so a record without a buffer gets one even then.
    std::size_t needed = 1;
    const DDS_Long count = DDS_StringSeq_get_length(&self->name);
    for (DDS_Long i = 0; i < count; ++i) {
        const char *name = DDS_StringSeq_get(&self->name, i);
        // A null entry counts as an empty name: it adds no characters but still takes a separator.
        needed += (name != nullptr ? std::strlen(name) : 0) + 1;
    }
    // A buffer that is already large enough is kept, so converting again into the same core record
    // allocates only when the names have outgrown it.
    if (core->buffer == nullptr || static_cast<std::size_t>(core->capacity) < needed) {
        char *buffer = OVXOsapiHeap_allocateString(needed);
        if (buffer == nullptr) {
            DDSLog_exception(kSubmodule, "DDS_PartitionQosPolicy_to_presentation_policy",
                             OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "partition");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // The old buffer is freed only once the new one exists. If the allocation fails, the core
        // record keeps its former buffer and capacity and stays consistent.
        OVXOsapiHeap_freeString(core->buffer);
        core->buffer = buffer;
        core->capacity = static_cast<DDS_Long>(needed + 1);
    }
    return DDS_PartitionQosPolicy_to_presentation_policy(self, core);
}

DDS_ReturnCode_t partitionFromCore(DDS_PartitionQosPolicy *self, const PRESPartitionQosPolicy *core) {
    // A core length of zero is passed on as a null string, so the buffer, which may be null or
    // hold older text, is not read in that case.
    return DDS_StringSeq_from_delimited_string(&self->name, core->length > 0 ? core->buffer : nullptr, ',');
}

DDS_ReturnCode_t nameToCore(const DDS_EntityNameQosPolicy *self, PRESEntityNameQosPolicy *core) {
    // The conversion takes a non-const policy, hence the cast.
    return DDS_EntityNameQosPolicy_to_presentation_qos_policy(const_cast<DDS_EntityNameQosPolicy *>(self), core);
}
void nameFromCore(DDS_EntityNameQosPolicy *self, const PRESEntityNameQosPolicy *core) {
    DDS_EntityNameQosPolicy_from_endpoint_property(self, core);
}
void saveName(const DDS_EntityNameQosPolicy *self, const DDS_EntityNameQosPolicy *base, OVXXMLSaveContext *context) {
    // The name policy type does not say which kind of entity it names, so the tag is given here.
    DDS_EntityNameQosPolicy_save("publisher_name", self, base, context);
}
void autoenableToCore(const DDS_EntityFactoryQosPolicy *self, DDS_Long *core) {
    *core = self->autoenable_created_entities ? 1 : 0;
}
void autoenableFromCore(DDS_EntityFactoryQosPolicy *self, const DDS_Long *core) {
    self->autoenable_created_entities = *core != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
void protocolToCore(const DDS_PublisherProtocolQosPolicy *self, DDS_Long *core) {
    // Only ever sets the mark and never clears it, because DDS_PublisherQos_to_presentation_qos
    // has already stored its vendor_specific argument in the same field. Writing 0 for a false
    // policy would lose a mark the caller asked for.
    if (self->vendor_specific_entity) {
        *core = 1;
    }
}
void protocolFromCore(DDS_PublisherProtocolQosPolicy *self, const DDS_Long *core) {
    // The core has one field for both sources of the mark. A group marked only through the
    // vendor_specific argument therefore reads back with vendor_specific_entity true, even if the
    // QoS it was made from had false.
    self->vendor_specific_entity = *core != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Gives the byte offset of a member in the core group QoS. The converters named in a row must take
// a pointer to that member's type, since the offset alone carries no type.
#define CORE_FIELD(MEMBER) offsetof(PRESPsGroupQos, MEMBER)

// The publisher's policies in XML order, each with its place in the order
// equals compares and the order copy copies, and its place in the core
// record. exclusive_area_level is not a policy: copy assigns it.
constexpr ddsqos::EntityPolicy kPolicies[] = {
    QOS_PLAIN_POLICY_ROW(Qos, presentation, Presentation, 5, 1)()
        .withCore<DDS_PresentationQosPolicy_to_presentation_qos_policy,
                  DDS_PresentationQosPolicy_from_presentation_qos_policy>(CORE_FIELD(presentation)),
    QOS_POLICY_ROW(Qos, partition, Partition, 4, 5)().withCore<partitionToCore, partitionFromCore>(
        CORE_FIELD(partition)),
    QOS_POLICY_ROW(Qos, group_data, GroupData, 3, 6)()
        .withCore<ddsqoscore::octetsToCore<DDS_GroupDataQosPolicy>, ddsqoscore::octetsFromCore<DDS_GroupDataQosPolicy>>(
            CORE_FIELD(group_data)),
    QOS_PLAIN_POLICY_ROW(Qos, entity_factory, EntityFactory, 2, 2)().withCore<autoenableToCore, autoenableFromCore>(
        CORE_FIELD(autoenable_created_entities)),
    QOS_POLICY_ROW(Qos, asynchronous_publisher, AsynchronousPublisher, 1, 3)(SaveFlag::PrintPrivate)
        .withCore<DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy,
                  DDS_AsynchronousPublisherQosPolicy_from_presentation_qos_policy>(CORE_FIELD(asynchronous_publisher)),
    entityPolicy<DDS_PublisherProtocolQosPolicy_equals>(QOS_ENTITY_MEMBER(Qos, protocol),
                                                        "DDS_PublisherProtocolQosPolicy", 6, 4)
        .withSave<saveProtocol>(SaveFlag::PrintPrivate)
        .withCore<protocolToCore, protocolFromCore>(CORE_FIELD(vendor_specific)),
    entityPolicy<DDS_EntityNameQosPolicy_equals>(QOS_ENTITY_MEMBER(Qos, publisher_name), "DDS_EntityNameQosPolicy", 7,
                                                 7)
        .withOwnership<DDS_EntityNameQosPolicy_initialize, DDS_EntityNameQosPolicy_finalize,
                       DDS_EntityNameQosPolicy_copy>()
        .withSave<saveName>()
        .withCore<nameToCore, nameFromCore>(CORE_FIELD(entity_name)),
};

#undef CORE_FIELD

// By the numbers in the rows, equals compares asynchronous_publisher, entity_factory, group_data,
// partition, presentation, protocol, publisher_name. Copy goes presentation, entity_factory,
// asynchronous_publisher, protocol, partition, group_data, publisher_name. A new row needs a free
// place in both orders.
DDS_QOS_ENTITY(kEntity, DDS_PublisherQos, "publisher_qos", kPolicies, DDS_PUBLISHER_QOS_DEFAULT, kSubmodule);

}  // namespace

DDS_QOS_DEFINE_ENTITY_FAMILY(DDS_PublisherQos, kEntity)

extern "C" DDS_C_API DDS_ReturnCode_t DDS_PublisherQos_copy(Qos *self, const Qos *other) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_PublisherQos_copy", "out") ||
        DDS_Argument_isMissingI(other, kSubmodule, "DDS_PublisherQos_copy", "in")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Assigned before the policies are copied, so a copy that fails in the engine has already
    // changed this member.
    self->exclusive_area_level = other->exclusive_area_level;
    return ddsqos::copyReported(kEntity, self, other);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_PublisherQos_log(const Qos *self) {
    static const char *const METHOD_NAME = "DDS_PublisherQos_log";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Qos scratch;
    return ddsqos::logWithNames(kEntity, METHOD_NAME, self, self->publisher_name, &scratch);
}

DDS_ReturnCode_t DDS_PublisherQos_get_defaultI(Qos *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_PublisherQos_get_defaultI", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Finalizing first releases what the record owns, so self must already be an initialized QoS
    // and not raw memory. Initializing then fills it from the default named in kEntity.
    ddsqos::finalize(kEntity, self);
    ddsqos::initialize(kEntity, self);
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_PublisherQos_is_consistentI(const Qos *self, const DDS_DomainParticipantQos *participant) {
    static const char *const METHOD_NAME = "DDS_PublisherQos_is_consistentI";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(participant, kSubmodule, METHOD_NAME, "participant")) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DomainParticipantResourceLimitsQosPolicy &limits = participant->resource_limits;
    ddsqos::Checker c(METHOD_NAME);
    // The two kinds of check read in opposite senses: policies takes the condition that makes the
    // QoS inconsistent, nestedCheck a function that returns true when its part is consistent. With
    // a limit of 256 octets, group data of 256 passes and 257 fails.
    c.policies(DDS_OctetSeq_get_length(&self->group_data.value) > limits.publisher_group_data_max_length,
               "group_data.value.length", "DDS_DomainParticipantQos.resource_limits.publisher_group_data_max_length")
        .nestedCheck(
            [&] {
                return DDS_PartitionQosPolicy_is_consistent(&self->partition, limits.max_partitions,
                                                            limits.max_partition_cumulative_characters) != 0;
            },
            "partition")
        .policies(self->presentation.access_scope == DDS_HIGHEST_OFFERED_PRESENTATION_QOS, "presentation.access_scope",
                  "HIGHEST_OFFERED")
        .nestedCheck([&] { return DDS_EntityNameQosPolicy_is_consistentI(&self->publisher_name) != 0; },
                     "publisher_name");
    return c.ok() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_PublisherQos_to_presentation_qos(const Qos *self, DDS_Boolean vendor_specific,
                                                      PRESPsGroupQos *core) {
    static const char *const METHOD_NAME = "DDS_PublisherQos_to_presentation_qos";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(core, kSubmodule, METHOD_NAME, "core_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Must come before toCore, since protocolToCore can only raise this field to 1. With the
    // argument false and the policy true the result is 1; with both false it stays 0, whatever the
    // record held before.
    core->vendor_specific = vendor_specific ? 1 : 0;
    const DDS_ReturnCode_t result = ddsqos::toCore(kEntity, self, core);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "publisher QoS");
    }
    return result;
}

DDS_ReturnCode_t DDS_PublisherQos_from_presentation_qos(Qos *self, const PRESPsGroupQos *core) {
    static const char *const METHOD_NAME = "DDS_PublisherQos_from_presentation_qos";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(core, kSubmodule, METHOD_NAME, "core_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The engine's code is returned unchanged, and the log entry here only adds which conversion
    // failed.
    const DDS_ReturnCode_t result = ddsqos::fromCore(kEntity, self, core);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "publisher QoS");
    }
    return result;
}

// The result is the address of the constant default, so a caller may compare or read it but must
// not change or finalize it.
const Qos *DDS_PublisherQos_get_print_all_sentinelI() { return DDS_PUBLISHER_QOS_PRINT_ALL; }
