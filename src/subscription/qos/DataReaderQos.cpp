// The data reader QoS value: its default, its value operations and its
// renderings.
#include <cstddef>
#include <cstdio>

#include "core/log/CommonTemplates.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/qos/SubscriptionQos.h"

namespace {
// Builds the data reader QoS as a value: constant default objects, a table with one row per
// policy, and the functions that work from that table. The rows are gathered into kEntity, and the
// ddsqos engine takes kEntity to initialize, finalize, copy and log a whole QoS, so policy order
// and ownership are stated once. Two small adapters and a member-to-owner step fit policies whose
// functions need more than the engine hands them. The default that get_defaultI produces goes one
// step beyond the constant objects, because it fills in a sequence element.
constexpr DDS_Long U = DDS_LENGTH_UNLIMITED;
// A braced pair of seconds and nanoseconds, so it can stand wherever a duration is nested in the
// initializer. The namespace does not confine a macro, which is why it is undefined again once the
// constants are made.
#define DDS_READER_QOS_INFINITE \
    { DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE }
}  // namespace

extern "C" {
// Every value written out: the policies' own default objects are set up at
// run time, after which this one may already be in use.
#define DDS_READER_QOS_INITIAL                                                                                   \
    {                                                                                                            \
        {DDS_VOLATILE_DURABILITY_QOS,                                                                            \
         DDS_BOOLEAN_TRUE,                                                                                       \
         0,                                                                                                      \
         {DDS_BOOLEAN_FALSE,                                                                                     \
          nullptr,                                                                                               \
          nullptr,                                                                                               \
          DDS_WAL_PERSISTENT_JOURNAL,                                                                            \
          DDS_NORMAL_PERSISTENT_SYNCHRONIZATION,                                                                 \
          DDS_BOOLEAN_TRUE,                                                                                      \
          DDS_BOOLEAN_TRUE,                                                                                      \
          {-2, -2, -1},                                                                                          \
          {32, 32, -2},                                                                                          \
          DDS_BOOLEAN_TRUE,                                                                                      \
          1}},                                                                                                   \
            {DDS_READER_QOS_INFINITE}, {{0, 0}}, {DDS_AUTOMATIC_LIVELINESS_QOS, DDS_READER_QOS_INFINITE, 3},     \
            {DDS_BEST_EFFORT_RELIABILITY_QOS,                                                                    \
             {0, 100000000},                                                                                     \
             DDS_PROTOCOL_ACKNOWLEDGMENT_MODE,                                                                   \
             DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY},                                                         \
            {DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, {30, 0}}, \
            {DDS_KEEP_LAST_HISTORY_QOS, 1}, {U, U, U, 32, 32, 1}, {DDS_SEQUENCE_INITIALIZER},                    \
            {DDS_SHARED_OWNERSHIP_QOS}, {{0, 0}},                                                                \
            {DDS_READER_QOS_INFINITE, DDS_READER_QOS_INFINITE, DDS_READER_QOS_INFINITE, {0, 0}},                 \
            {DDS_SEQUENCE_INITIALIZER, {DDS_COMPRESSION_ID_MASK_ALL, 10, 8192}},                                 \
            {DDS_AUTO_TYPE_COERCION, DDS_BOOLEAN_TRUE,  DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE,                     \
             DDS_BOOLEAN_FALSE,      DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE},                                      \
            {DDS_SEQUENCE_INITIALIZER},                                                                          \
            {U,                                                                                                  \
             U,                                                                                                  \
             U,                                                                                                  \
             U,                                                                                                  \
             2,                                                                                                  \
             2,                                                                                                  \
             32,                                                                                                 \
             2,                                                                                                  \
             U,                                                                                                  \
             1024,                                                                                               \
             DDS_BOOLEAN_FALSE,                                                                                  \
             1024,                                                                                               \
             4,                                                                                                  \
             256,                                                                                                \
             U,                                                                                                  \
             DDS_BOOLEAN_TRUE,                                                                                   \
             DDS_AUTO_MAX_TOTAL_INSTANCES,                                                                       \
             U,                                                                                                  \
             2,                                                                                                  \
             U,                                                                                                  \
             2,                                                                                                  \
             3,                                                                                                  \
             4,                                                                                                  \
             1,                                                                                                  \
             DDS_BOOLEAN_TRUE,                                                                                   \
             1,                                                                                                  \
             U,                                                                                                  \
             {-2, -2, -2},                                                                                       \
             {DDS_NO_INSTANCE_REMOVAL, DDS_EMPTY_INSTANCE_REMOVAL, DDS_EMPTY_INSTANCE_REMOVAL},                  \
             {-1, 0},                                                                                            \
             DDS_READER_QOS_INFINITE},                                                                           \
            {{{0}},                                                                                              \
             0,                                                                                                  \
             DDS_BOOLEAN_FALSE,                                                                                  \
             DDS_BOOLEAN_FALSE,                                                                                  \
             DDS_BOOLEAN_FALSE,                                                                                  \
             DDS_BOOLEAN_FALSE,                                                                                  \
             {{0, 0}, {0, 500000000}, {0, 62500000}, {5, 0}, 256, {0, 0}, {5, 0}, {0, 0}, 1},                    \
             DDS_BOOLEAN_FALSE,                                                                                  \
             DDS_BOOLEAN_FALSE},                                                                                 \
            {DDS_SEQUENCE_INITIALIZER}, {DDS_SEQUENCE_INITIALIZER},                                              \
            {DDS_SEQUENCE_INITIALIZER, DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS}, {DDS_SEQUENCE_INITIALIZER},       \
            {DDS_SEQUENCE_INITIALIZER}, {DDS_NO_SERVICE_QOS},                                                    \
            {DDS_BOOLEAN_FALSE, {-1, 0}, {-1, 0}, DDS_SEQUENCE_INITIALIZER}, {nullptr, nullptr}, {0},            \
            {nullptr, DDS_AUTO_CDR_PADDING},                                                                     \
    }
// The initializer is positional: its values follow the declaration order of the members, so adding
// or moving a member of DDS_DataReaderQos means moving values here as well, and a shift between
// members of like type would still compile. Durations are pairs of seconds and nanoseconds, so the
// {0, 100000000} beside best-effort reliability is 100 ms. The object also serves as a marker:
// DDS_DataReader_set_qos compares its argument with this address, and a copy holding equal values
// is not recognised as the default.
const DDS_DataReaderQos DDS_DATAREADER_QOS_DEFAULT = DDS_READER_QOS_INITIAL;
// Holds the same values as the default but is a separate object, so that its address can be told
// apart from the default's. Replacing it with an alias would lose that distinction, since the
// contents carry no difference.
const DDS_DataReaderQos DDS_DATAREADER_QOS_USE_TOPIC_QOS = DDS_READER_QOS_INITIAL;
#undef DDS_READER_QOS_INITIAL
#undef DDS_READER_QOS_INFINITE
// An alias, not a third object: this pointer equals the address of DDS_DATAREADER_QOS_DEFAULT.
// Code that compares addresses therefore sees the print-all marker and the default as one and the
// same.
const DDS_DataReaderQos *const DDS_DATAREADER_QOS_PRINT_ALL = &DDS_DATAREADER_QOS_DEFAULT;
}

namespace {

using Qos = DDS_DataReaderQos;
using ddsqos::entityPolicy;
using ddsqos::SaveFlag;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// Gives the three-argument property comparison the two-argument form that entityPolicy takes in
// the table, with the last argument fixed to false. The comparison with 0 turns the DDS boolean
// into a C++ bool.
bool propertyEquals(const DDS_PropertyQosPolicy *left, const DDS_PropertyQosPolicy *right) {
    return DDS_PropertyQosPolicy_equals(left, right, DDS_BOOLEAN_FALSE) != 0;
}

// Supplies the tag name and the fixed false flag that the latency budget's save function wants
// besides the two policies and the context, so that the row can use withSave like its neighbours.
void saveLatencyBudget(const DDS_LatencyBudgetQosPolicy *self, const DDS_LatencyBudgetQosPolicy *base,
                       OVXXMLSaveContext *context) {
    DDS_LatencyBudgetQosPolicy_save("latency_budget", self, base, DDS_BOOLEAN_FALSE, context);
}

// The protocol's reliable-reader settings are written as the reader's
// reliability asks.
void saveProtocol(const DDS_DataReaderProtocolQosPolicy *self, const DDS_DataReaderProtocolQosPolicy *base,
                  DDS_Boolean includeInternal, OVXXMLSaveContext *context) {
    // Steps back from the protocol member to the QoS that contains it. If protocol sat 400 bytes
    // into the QoS, a policy at address 5400 would give a QoS at 5000. This holds only while self
    // is the protocol member of a whole DDS_DataReaderQos; a policy object standing alone would
    // make the next line read unrelated memory.
    const auto *qos = reinterpret_cast<const Qos *>(reinterpret_cast<const char *>(self) - offsetof(Qos, protocol));
    // The reliability kind comes from the QoS being saved, not from the one base belongs to, so
    // the output follows the reader's own setting even where the base differs.
    DDS_DataReaderProtocolQosPolicy_save(self, base, includeInternal, qos->reliability.kind, context);
}

// A row of a policy DDS_<STEM>QosPolicy whose equality is reported under
// LABEL.
#define READER_ROW(MEMBER, STEM, LABEL, COMPARE_RANK, COPY_RANK) \
    entityPolicy<DDS_##STEM##QosPolicy_equals>(QOS_ENTITY_MEMBER(Qos, MEMBER), LABEL, COMPARE_RANK, COPY_RANK)
// For policies that own memory, such as sequences or strings: pasting the stem gives the policy's
// own initialize, finalize and copy besides its equals. A policy that holds pointers but uses the
// plain row would have no such functions named for it. The stem must match all four function
// names. Where it does not, the row spells the functions out, as data_tags does with its
// DDS_DataTags functions and property does with its adapted comparison.
#define READER_OWNING_ROW(MEMBER, STEM, LABEL, COMPARE_RANK, COPY_RANK) \
    READER_ROW(MEMBER, STEM, LABEL, COMPARE_RANK, COPY_RANK)            \
        .withOwnership<DDS_##STEM##QosPolicy_initialize, DDS_##STEM##QosPolicy_finalize, DDS_##STEM##QosPolicy_copy>()

// The policies in XML order, each with its place in the order equals
// compares and copy copies (durability, then the values that own nothing,
// then the rest).
constexpr ddsqos::EntityPolicy kPolicies[] = {
    READER_OWNING_ROW(durability, Durability, "DDS_DurabilityQosPolicy", 4, 1).withSave<DDS_DurabilityQosPolicy_save>(),
    READER_ROW(deadline, Deadline, "DDS_DeadlineQosPolicy", 2, 2).withSave<DDS_DeadlineQosPolicy_save>(),
    entityPolicy<DDS_LatencyBudgetQosPolicy_equalI>(QOS_ENTITY_MEMBER(Qos, latency_budget),
                                                    "DDS_LatencyBudgetQosPolicy", 7, 3)
        .withSave<saveLatencyBudget>(),
    READER_ROW(liveliness, Liveliness, "DDS_LivelinessQosPolicy_equals", 8, 4).withSave<DDS_LivelinessQosPolicy_save>(),
    READER_ROW(reliability, Reliability, "DDS_ReliabilityQosPolicy", 16, 5)
        .withSave<DDS_ReliabilityQosPolicy_save>(SaveFlag::PrintPrivate),
    READER_ROW(destination_order, DestinationOrder, "DestinationOrderQosPolicy", 3, 6)
        .withSave<DDS_DestinationOrderQosPolicy_save>(),
    READER_ROW(history, History, "DDS_HistoryQosPolicy", 6, 7).withSave<DDS_HistoryQosPolicy_save>(),
    READER_ROW(resource_limits, ResourceLimits, "DDS_ResourceLimitsQosPolicy", 17, 8)
        .withSave<DDS_ResourceLimitsQosPolicy_save>(),
    READER_OWNING_ROW(user_data, UserData, "DDS_UserDataQosPolicy", 26, 14).withSave<DDS_UserDataQosPolicy_save>(),
    READER_ROW(ownership, Ownership, "DDS_OwnershipQosPolicy", 10, 9).withSave<DDS_OwnershipQosPolicy_save>(),
    READER_ROW(time_based_filter, TimeBasedFilter, "TimeBasedFilterQosPolicy", 20, 10)
        .withSave<DDS_TimeBasedFilterQosPolicy_save>(),
    READER_ROW(reader_data_lifecycle, ReaderDataLifecycle, "ReaderDataLifecycleQosPolicy", 14, 11)
        .withSave<DDS_ReaderDataLifecycleQosPolicy_save>(),
    READER_OWNING_ROW(representation, DataRepresentation, "DDS_DataRepresentationQosPolicy", 27, 27)
        .withSave<DDS_DataRepresentationQosPolicy_save>(),
    READER_ROW(type_consistency, TypeConsistencyEnforcement, "TypeConsistencyEnforcementQosPolicy", 23, 26)
        .withSave<DDS_TypeConsistencyEnforcementQosPolicy_save>(),
    READER_ROW(data_tags, DataTag, "DDS_DataTagQosPolicy", 12, 21)
        .withOwnership<DDS_DataTags_initialize, DDS_DataTags_finalize, DDS_DataTags_copy>()
        .withSave<DDS_DataTagQosPolicy_save>(),
    READER_ROW(reader_resource_limits, DataReaderResourceLimits, "DataReaderResourceLimitsQosPolicy", 15, 13)
        .withSave<DDS_DataReaderResourceLimitsQosPolicy_save>(),
    READER_ROW(protocol, DataReaderProtocol, "DataReaderProtocolQosPolicy", 13, 12)
        .withSave<saveProtocol>(SaveFlag::PrintPrivate),
    READER_OWNING_ROW(transport_selection, TransportSelection, "TransportSelectionQosPolicy", 22, 15)
        .withSave<DDS_TransportSelectionQosPolicy_save>(),
    READER_OWNING_ROW(unicast, TransportUnicast, "DDS_TransportUnicastQosPolicy", 25, 16)
        .withSave<DDS_TransportUnicastQosPolicy_save>(),
    READER_OWNING_ROW(multicast, TransportMulticast, "TransportMulticastQosPolicy", 9, 17)
        .withSave<DDS_TransportMulticastQosPolicy_save>(),
    READER_OWNING_ROW(encapsulation, TransportEncapsulation, "DDS_TransportEncapsulationQosPolicy", 5, 18)
        .withSave<DDS_TransportEncapsulationQosPolicy_save>(),
    entityPolicy<propertyEquals>(QOS_ENTITY_MEMBER(Qos, property), "DDS_PropertyQosPolicy", 11, 20)
        .withOwnership<DDS_PropertyQosPolicy_initialize, DDS_PropertyQosPolicy_finalize, DDS_PropertyQosPolicy_copy>()
        .withSave<DDS_PropertyQosPolicy_save>(),
    READER_ROW(service, Service, "DDS_ServiceQosPolicy", 18, 22).withSave<DDS_ServiceQosPolicy_save>(),
    READER_OWNING_ROW(availability, Availability, "DDS_AvailabilityQosPolicy", 1, 23)
        .withSave<DDS_AvailabilityQosPolicy_save>(),
    READER_OWNING_ROW(subscription_name, EntityName, "EntityNameQosPolicy", 19, 24)
        .withSave<DDS_EntityNameQosPolicy_save>(),
    READER_ROW(transport_priority, TransportPriority, "DDS_TransportPriorityQosPolicy", 21, 25)
        .withSave<DDS_TransportPriorityQosPolicy_save>(),
    READER_ROW(type_support, TypeSupport, "DDS_TypeSupportQosPolicy", 24, 19).withSave<DDS_TypeSupportQosPolicy_save>(),
};

#undef READER_ROW
#undef READER_OWNING_ROW

// Binds the table to the QoS type, its XML tag, its default object and the log submodule; the
// functions below pass this one descriptor to the engine. The table has 27 rows, and both its
// compare ranks and its copy ranks use each number from 1 to 27 exactly once. Availability, for
// instance, stands near the end of the XML order yet has compare rank 1 and copy rank 23. A new
// policy needs a row with a free place in both orders, and inserting it in the middle means
// renumbering the ranks after it.
DDS_QOS_ENTITY(kEntity, DDS_DataReaderQos, "datareader_qos", kPolicies, DDS_DATAREADER_QOS_DEFAULT, kSubmodule);

}  // namespace

// Generates the common functions of this QoS type from kEntity. The copy, default and log
// functions below are written by hand, so the macro must not define them as well, or the
// definitions would clash.
DDS_QOS_DEFINE_ENTITY_FAMILY(DDS_DataReaderQos, kEntity)

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReaderQos_copy(Qos *out, const Qos *in) {
    // The tests run left to right and stop at the first hit, so a call that lacks both arguments
    // is refused on account of out alone. Nothing has been written to out when this returns.
    if (DDS_Argument_isMissingI(out, kSubmodule, "DDS_DataReaderQos_copy", "out") ||
        DDS_Argument_isMissingI(in, kSubmodule, "DDS_DataReaderQos_copy", "in")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Out must already be an initialized QoS, because the policies that own memory copy into what
    // out holds at that moment. The engine's code is returned as it is, so a caller must check it
    // before relying on out; setQosLocked does so before it touches the core reader.
    return ddsqos::copyReported(kEntity, out, in);
}

// Resets self to the defaults and then gives the representation list its one automatic entry. The
// constant default object has an empty list there, so the two are not the same value. Self must be
// initialized beforehand, and whatever it held is gone even when the call fails.
DDS_ReturnCode_t DDS_DataReaderQos_get_defaultI(Qos *self) {
    static const char *const METHOD_NAME = "DDS_DataReaderQos_get_defaultI";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Finalizing comes first so that sequences and strings self still owns are released;
    // initializing over them would drop the only pointers to that memory. It is also why raw
    // storage must not be passed in, since finalize would act on whatever bytes it found.
    ddsqos::finalize(kEntity, self);
    ddsqos::initialize(kEntity, self);
    DDS_DataRepresentationIdSeq &ids = self->representation.value;
    // Asks for a length of 1 and a maximum of 1, so that element 0 exists before the reference to
    // it is written through. This may have to allocate, which makes it the one step after the
    // argument check that is tested for failure.
    if (!DDS_DataRepresentationIdSeq_ensure_length(&ids, 1, 1)) {
        // Two messages are logged: this one gives the failed sequence operation with its sizes,
        // and the next says which part of the default was being fetched, under the subscription
        // submodule.
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SEQUENCE_ENSURE_LENGTH_uu, 1u, 1u);
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "reader default data representation");
        return DDS_RETCODE_ERROR;
    }
    *DDS_DataRepresentationIdSeq_get_reference(&ids, 0) = DDS_AUTO_DATA_REPRESENTATION;
    // The static initializer carries the same mask. Setting it here makes the result independent
    // of what the policy's own initialize leaves in the field.
    self->representation.compression_settings.compression_ids = DDS_COMPRESSION_ID_MASK_ALL;
    return DDS_RETCODE_OK;
}

// Only a missing self is refused here; the rendering itself and its return code come from the
// engine. The reader's subscription_name is passed separately, next to the whole QoS that contains
// it.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReaderQos_log(const Qos *self) {
    static const char *const METHOD_NAME = "DDS_DataReaderQos_log";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Working room for logWithNames, which receives its address. This function neither fills nor
    // finalizes it, so both are left to the engine, and its contents mean nothing to the caller.
    Qos scratch;
    return ddsqos::logWithNames(kEntity, METHOD_NAME, self, self->subscription_name, &scratch);
}

// Returns the address of the default object, as the alias above does, so a caller can compare
// pointers against it. The result is a constant with static lifetime and must not be finalized.
const Qos *DDS_DataReaderQos_get_print_all_sentinelI() { return DDS_DATAREADER_QOS_PRINT_ALL; }
