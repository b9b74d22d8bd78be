// QoS policy identifiers: names, dense index and the translation to and from
// the core's policy ids, all driven by one table.
#include "src/infrastructure/qos/QosPolicyId.h"

#include <array>

namespace {

// Expands one table of policies twice, first into the exported name constants and then into an
// array of entries, so the names and the numbers cannot drift apart. Lookups by public id go
// through findById, a linear scan, while translation from a core id scans the same array by its
// core id column. The functions keep no state and report failure with -1, or with "Unknown" for
// the name. The incompatible-count lookup builds on the translation to core ids and so shares its
// failures.
constexpr int kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;
// Marks an absent core id or an absent slot in the table. It equals the -1 that the lookups return
// on failure, so it has to be tested before a column value is used as a match.
constexpr DDS_Long kNone = -1;

// stem, name, dense index, core id, slot of the core's incompatible counts.
#define DDS_QOS_POLICY_TABLE(X)                                                             \
    X(USERDATA, "UserData", 0, 1, kNone)                                                    \
    X(DURABILITY, "Durability", 1, 2, 4)                                                    \
    X(PRESENTATION, "Presentation", 2, 3, 2)                                                \
    X(DEADLINE, "Deadline", 3, 4, 5)                                                        \
    X(LATENCYBUDGET, "LatencyBudget", 4, 5, 6)                                              \
    X(OWNERSHIP, "Ownership", 5, 6, 1)                                                      \
    X(OWNERSHIPSTRENGTH, "OwnershipStrength", 6, 7, kNone)                                  \
    X(LIVELINESS, "Liveliness", 7, 8, 3)                                                    \
    X(TIMEBASEDFILTER, "TimeBasedFilter", 8, 9, kNone)                                      \
    X(PARTITION, "Partition", 9, 10, kNone)                                                 \
    X(RELIABILITY, "Reliability", 10, 11, 0)                                                \
    X(DESTINATIONORDER, "DestinationOrder", 11, 12, 7)                                      \
    X(HISTORY, "History", 12, 13, kNone)                                                    \
    X(RESOURCELIMITS, "ResourceLimits", 13, 14, kNone)                                      \
    X(ENTITYFACTORY, "EntityFactory", 14, 16, kNone)                                        \
    X(WRITERDATALIFECYCLE, "WriterDataLifecycle", 15, 17, kNone)                            \
    X(READERDATALIFECYCLE, "ReaderDataLifecycle", 16, 18, kNone)                            \
    X(TOPICDATA, "TopicData", 17, 19, kNone)                                                \
    X(GROUPDATA, "GroupData", 18, 20, kNone)                                                \
    X(TRANSPORTPRIORITY, "TransportPriority", 19, 22, kNone)                                \
    X(LIFESPAN, "Lifespan", 20, 23, kNone)                                                  \
    X(DURABILITYSERVICE, "DurabilityService", 21, 24, kNone)                                \
    X(DATA_REPRESENTATION, "DataRepresentation", 61, 32, kNone)                             \
    X(TYPE_CONSISTENCY_ENFORCEMENT, "TypeConsistencyEnforcement", 58, 30, kNone)            \
    X(DATATAG, "DataTag", 60, kNone, kNone)                                                 \
    X(WIREPROTOCOL, "WireProtocol", 22, kNone, kNone)                                       \
    X(DISCOVERY, "Discovery", 23, kNone, kNone)                                             \
    X(DATAREADERRESOURCELIMITS, "DataReaderResourceLimits", 24, kNone, kNone)               \
    X(DATAWRITERRESOURCELIMITS, "DataWriterResourceLimits", 25, kNone, kNone)               \
    X(DATAREADERPROTOCOL, "DataReaderProtocol", 26, kNone, kNone)                           \
    X(DATAWRITERPROTOCOL, "DataWriterProtocol", 27, kNone, kNone)                           \
    X(DOMAINPARTICIPANTRESOURCELIMITS, "DomainParticipantResourceLimits", 28, kNone, kNone) \
    X(EVENT, "Event", 29, kNone, kNone)                                                     \
    X(DATABASE, "Database", 30, kNone, kNone)                                               \
    X(RECEIVERPOOL, "ReceiverPool", 31, kNone, kNone)                                       \
    X(DISCOVERYCONFIG, "DiscoveryConfig", 32, kNone, kNone)                                 \
    X(USEROBJECT, "UserObject", 34, kNone, kNone)                                           \
    X(SYSTEMRESOURCELIMITS, "SystemResourceLimits", 35, kNone, kNone)                       \
    X(TRANSPORTSELECTION, "TransportSelection", 36, kNone, kNone)                           \
    X(TRANSPORTUNICAST, "TransportUnicast", 37, kNone, kNone)                               \
    X(TRANSPORTMULTICAST, "TransportMulticast", 38, kNone, kNone)                           \
    X(TRANSPORTBUILTIN, "TransportBuiltin", 39, kNone, kNone)                               \
    X(TYPESUPPORT, "TypeSupport", 40, kNone, kNone)                                         \
    X(PROPERTY, "Property", 41, kNone, kNone)                                               \
    X(PUBLISHMODE, "PublishMode", 42, 25, kNone)                                            \
    X(ASYNCHRONOUSPUBLISHER, "AsynchronousPublisher", 43, 21, kNone)                        \
    X(ENTITYNAME, "EntityName", 44, kNone, kNone)                                           \
    X(SERVICE, "Service", 45, 26, kNone)                                                    \
    X(BATCH, "Batch", 46, 27, kNone)                                                        \
    X(PROFILE, "Profile", 47, kNone, kNone)                                                 \
    X(LOCATORFILTER, "LocatorFilter", 48, kNone, kNone)                                     \
    X(MULTICHANNEL, "MultiChannel", 49, kNone, kNone)                                       \
    X(TRANSPORTENCAPSULATION, "TransportEncapsulation", 50, kNone, kNone)                   \
    X(PUBLISHERPROTOCOL, "PublisherProtocol", 51, kNone, kNone)                             \
    X(SUBSCRIBERPROTOCOL, "SubscriberProtocol", 52, kNone, kNone)                           \
    X(TOPICPROTOCOL, "TopicProtocol", 53, kNone, kNone)                                     \
    X(DOMAINPARTICIPANTPROTOCOL, "DomainParticipantProtocol", 54, kNone, kNone)             \
    X(AVAILABILITY, "Availability", 55, 29, kNone)                                          \
    X(TRANSPORTMULTICASTMAPPING, "TransportMulticastMapping", 56, kNone, kNone)             \
    X(LOGGING, "Logging", 57, kNone, kNone)                                                 \
    X(TOPICQUERYDISPATCH, "TopicQueryDispatch", 59, 31, kNone)                              \
    X(DATAWRITERTRANSFERMODE, "DataWriterTransferMode", 62, kNone, kNone)                   \
    X(MONITORING, "Monitoring", 63, kNone, kNone)

}  // namespace

extern "C" {
// For USERDATA this yields DDS_USERDATA_QOS_POLICY_NAME = "UserData". The extern "C" braces set
// only the language linkage: a const pointer is visible to other files only if an earlier
// declaration makes it extern.
#define DDS_QOS_POLICY_DEFINE_NAME(STEM, NAME, INDEX, CORE, SLOT) const char *const DDS_##STEM##_QOS_POLICY_NAME = NAME;
DDS_QOS_POLICY_TABLE(DDS_QOS_POLICY_DEFINE_NAME)
#undef DDS_QOS_POLICY_DEFINE_NAME
}

namespace {

// One row of the table in a form that can be searched at run time.
struct PolicyEntry {
    DDS_QosPolicyId_t id;
    // Points to the exported constant instead of holding the text. A constexpr array may take the
    // address of such a constant but may not read its value, as it is const and not constexpr.
    const char *const *name;
    // Not the row's position: DataRepresentation is the 23rd row but has index 61.
    DDS_Long index;
    // Cannot be computed from the index, because the core's numbering has gaps: ResourceLimits is
    // 14 and EntityFactory, the next row, is 16. kNone if the core has no id for the policy.
    DDS_Long coreId;
    // Set for just eight policies, with the values 0 to 7 used once each; for example Reliability
    // has 0 and DestinationOrder 7.
    DDS_Long slot;
};

// Both scans stop at the first match, so ids and core ids must stay unique across rows. Rows may
// be reordered freely, since position carries no meaning.
constexpr PolicyEntry kPolicies[] = {
#define DDS_QOS_POLICY_ENTRY(STEM, NAME, INDEX, CORE, SLOT) \
    {DDS_##STEM##_QOS_POLICY_ID, &DDS_##STEM##_QOS_POLICY_NAME, INDEX, CORE, SLOT},
    DDS_QOS_POLICY_TABLE(DDS_QOS_POLICY_ENTRY)
#undef DDS_QOS_POLICY_ENTRY
};

// The core's locator-filter id is understood but never produced.
constexpr DDS_Long kLocatorFilterCoreId = 28;

// Returns a pointer into the static table, or null for an id without a row, so callers must test
// it. Both sides are cast to the same unsigned type, which keeps the comparison well defined for
// negative ids too.
const PolicyEntry *findById(DDS_QosPolicyId_t id) {
    for (const PolicyEntry &e : kPolicies) {
        if (static_cast<DDS_UnsignedLong>(e.id) == static_cast<DDS_UnsignedLong>(id)) {
            return &e;
        }
    }
    return nullptr;
}

}  // namespace

// Never returns null and logs nothing for an unknown id. The text is static storage, so the caller
// must not free it.
extern "C" DDS_C_API const char *DDS_QosPolicyId_to_string(DDS_QosPolicyId_t id) {
    const PolicyEntry *e = findById(id);
    return e != nullptr ? *e->name : "Unknown";
}

// Gives, for example, 12 for History and 60 for DataTag. Unlike the core translations below, an
// unknown id is not logged.
DDS_Long DDS_QosPolicyId_to_index(DDS_QosPolicyId_t id) {
    const PolicyEntry *e = findById(id);
    return e != nullptr ? e->index : -1;
}

DDS_QosPolicyId_t DDS_QosPolicyId_from_presentation_idI(DDS_Long coreId) {
    // The invalid id is a legitimate input that stands for no policy, so it passes through without
    // an error.
    if (coreId == DDS_INVALID_QOS_POLICY_ID) {
        return DDS_INVALID_QOS_POLICY_ID;
    }
    // Has to come before the scan: the LocatorFilter row has no core id, so the loop would not
    // find 28 and would report an error. The translation is one-way, and turning the result back
    // into a core id fails.
    if (coreId == kLocatorFilterCoreId) {
        return DDS_LOCATORFILTER_QOS_POLICY_ID;
    }
    for (const PolicyEntry &e : kPolicies) {
        // Without the kNone test a coreId of -1 would match the first row that lacks a core id,
        // DataTag, and be returned as a valid policy.
        if (e.coreId != kNone && e.coreId == coreId) {
            return e.id;
        }
    }
    // Reached for numbers no row uses, such as 15.
    DDSLog_exception(kSubmodule, "DDS_QosPolicyId_from_presentation_idI", DDS_LOG_GET_FAILURE_s,
                     "policy ID (unknown ID)");
    return -1;
}

DDS_Long DDS_QosPolicyId_to_presentation_idI(DDS_QosPolicyId_t id) {
    // 0 is a result here, not a failure; no row has core id 0, so it cannot be confused with a
    // policy.
    if (id == DDS_INVALID_QOS_POLICY_ID) {
        return 0;
    }
    const PolicyEntry *e = findById(id);
    // A known policy that the core does not number, such as EntityName, is treated like an unknown
    // id: both are logged and give -1.
    if (e == nullptr || e->coreId == kNone) {
        DDSLog_exception(kSubmodule, "DDS_QosPolicyId_to_presentation_idI", DDS_LOG_SET_FAILURE_s,
                         "policy ID (unknown ID)");
        return -1;
    }
    return e->coreId;
}

// Translates to the core id first and then looks up the row that holds the slot. Durability has
// core id 2, whose row gives slot 4. A policy without a core id is logged twice, once by the
// translation and once here.
DDS_Long DDS_QosPolicyCountSeq_PRESQosPolicyCount_indexI(DDS_QosPolicyId_t id) {
    const DDS_Long coreId = DDS_QosPolicyId_to_presentation_idI(id);
    if (coreId != -1) {
        // For the eight policies that have a slot, the core id is the id.
        const PolicyEntry *e = findById(coreId);
        // Both tests are needed. The invalid id arrives as 0, which passes the check above but has
        // no row, and policies such as History have a core id but no slot; they all end in the
        // error below.
        if (e != nullptr && e->slot != kNone) {
            return e->slot;
        }
    }
    DDSLog_exception(kSubmodule, "DDS_QosPolicyCountSeq_PRESQosPolicyCount_indexI", DDS_LOG_BAD_PARAMETER_s,
                     "No corresponding pres qos incompatible index");
    return -1;
}
