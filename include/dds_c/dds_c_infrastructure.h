/* Value types of the infrastructure: QoS policy identifiers and the
 * incompatible-QoS statuses, cookies and write parameters, acknowledgment
 * records and coherent-set information, locators and transport info. */
#ifndef dds_c_infrastructure_h
#define dds_c_infrastructure_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_sample_info.h"

/* The types here build on one another: policy identifiers feed the counted lists inside the two
   incompatible-QoS statuses, and octet sequences sit inside cookies and acknowledgment data, which
   in turn sit inside write parameters and acknowledgment infos. A struct that embeds a sequence,
   directly or through a member, cannot be treated as flat bytes. Cookies, write parameters,
   acknowledgment records and locators therefore come with initialize, copy and finalize calls, to
   be used in that order. The conversion functions move policy counts, locators and transport infos
   between these public forms and the core's own records. */
DDS_C_BEGIN_DECLS

/* ---- QoS policy identifiers ---------------------------------------------- */

typedef DDS_Long DDS_QosPolicyId_t;

/* Zero is not in the DDS_QOS_POLICY_NAMES list, so it has no name constant. It marks the absence
   of a policy and must not be given to a real one. */
#define DDS_INVALID_QOS_POLICY_ID 0
#define DDS_USERDATA_QOS_POLICY_ID 1
#define DDS_DURABILITY_QOS_POLICY_ID 2
#define DDS_PRESENTATION_QOS_POLICY_ID 3
#define DDS_DEADLINE_QOS_POLICY_ID 4
#define DDS_LATENCYBUDGET_QOS_POLICY_ID 5
#define DDS_OWNERSHIP_QOS_POLICY_ID 6
#define DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ID 7
#define DDS_LIVELINESS_QOS_POLICY_ID 8
#define DDS_TIMEBASEDFILTER_QOS_POLICY_ID 9
#define DDS_PARTITION_QOS_POLICY_ID 10
#define DDS_RELIABILITY_QOS_POLICY_ID 11
#define DDS_DESTINATIONORDER_QOS_POLICY_ID 12
#define DDS_HISTORY_QOS_POLICY_ID 13
#define DDS_RESOURCELIMITS_QOS_POLICY_ID 14
#define DDS_ENTITYFACTORY_QOS_POLICY_ID 15
#define DDS_WRITERDATALIFECYCLE_QOS_POLICY_ID 16
#define DDS_READERDATALIFECYCLE_QOS_POLICY_ID 17
#define DDS_TOPICDATA_QOS_POLICY_ID 18
#define DDS_GROUPDATA_QOS_POLICY_ID 19
#define DDS_TRANSPORTPRIORITY_QOS_POLICY_ID 20
#define DDS_LIFESPAN_QOS_POLICY_ID 21
#define DDS_DURABILITYSERVICE_QOS_POLICY_ID 22
#define DDS_DATA_REPRESENTATION_QOS_POLICY_ID 23
#define DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID 24
#define DDS_DATATAG_QOS_POLICY_ID 25
/* The second block starts at 1000, far from the first one, which runs from 1 to 25 without a gap.
   This block does have gaps: 1002, 1012 and 1024 are not defined. Code that loops over a range or
   indexes a table by identifier must allow for the jump and the holes. */
#define DDS_WIREPROTOCOL_QOS_POLICY_ID 1000
#define DDS_DISCOVERY_QOS_POLICY_ID 1001
#define DDS_DATAREADERRESOURCELIMITS_QOS_POLICY_ID 1003
#define DDS_DATAWRITERRESOURCELIMITS_QOS_POLICY_ID 1004
#define DDS_DATAREADERPROTOCOL_QOS_POLICY_ID 1005
#define DDS_DATAWRITERPROTOCOL_QOS_POLICY_ID 1006
#define DDS_DOMAINPARTICIPANTRESOURCELIMITS_QOS_POLICY_ID 1007
#define DDS_EVENT_QOS_POLICY_ID 1008
#define DDS_DATABASE_QOS_POLICY_ID 1009
#define DDS_RECEIVERPOOL_QOS_POLICY_ID 1010
#define DDS_DISCOVERYCONFIG_QOS_POLICY_ID 1011
#define DDS_USEROBJECT_QOS_POLICY_ID 1013
#define DDS_SYSTEMRESOURCELIMITS_QOS_POLICY_ID 1014
#define DDS_TRANSPORTSELECTION_QOS_POLICY_ID 1015
#define DDS_TRANSPORTUNICAST_QOS_POLICY_ID 1016
#define DDS_TRANSPORTMULTICAST_QOS_POLICY_ID 1017
#define DDS_TRANSPORTBUILTIN_QOS_POLICY_ID 1018
#define DDS_TYPESUPPORT_QOS_POLICY_ID 1019
#define DDS_PROPERTY_QOS_POLICY_ID 1020
#define DDS_PUBLISHMODE_QOS_POLICY_ID 1021
#define DDS_ASYNCHRONOUSPUBLISHER_QOS_POLICY_ID 1022
#define DDS_ENTITYNAME_QOS_POLICY_ID 1023
#define DDS_SERVICE_QOS_POLICY_ID 1025
#define DDS_BATCH_QOS_POLICY_ID 1026
#define DDS_PROFILE_QOS_POLICY_ID 1027
#define DDS_LOCATORFILTER_QOS_POLICY_ID 1028
#define DDS_MULTICHANNEL_QOS_POLICY_ID 1029
#define DDS_TRANSPORTENCAPSULATION_QOS_POLICY_ID 1030
#define DDS_PUBLISHERPROTOCOL_QOS_POLICY_ID 1031
#define DDS_SUBSCRIBERPROTOCOL_QOS_POLICY_ID 1032
#define DDS_TOPICPROTOCOL_QOS_POLICY_ID 1033
#define DDS_DOMAINPARTICIPANTPROTOCOL_QOS_POLICY_ID 1034
#define DDS_AVAILABILITY_QOS_POLICY_ID 1035
#define DDS_TRANSPORTMULTICASTMAPPING_QOS_POLICY_ID 1036
#define DDS_LOGGING_QOS_POLICY_ID 1037
#define DDS_TOPICQUERYDISPATCH_QOS_POLICY_ID 1038
#define DDS_DATAWRITERTRANSFERMODE_QOS_POLICY_ID 1039
/* A new policy needs two edits: its identifier here and its middle word in DDS_QOS_POLICY_NAMES.
   With the define alone, no name constant is declared for it. */
#define DDS_MONITORING_QOS_POLICY_ID 1040

/* The printable name of every identifier, as an exported constant. */
/* clang-format off */
#define DDS_QOS_POLICY_NAMES(X)                                                \
    X(USERDATA) X(DURABILITY) X(PRESENTATION) X(DEADLINE) X(LATENCYBUDGET)    \
    X(OWNERSHIP) X(OWNERSHIPSTRENGTH) X(LIVELINESS) X(TIMEBASEDFILTER)        \
    X(PARTITION) X(RELIABILITY) X(DESTINATIONORDER) X(HISTORY)                \
    X(RESOURCELIMITS) X(ENTITYFACTORY) X(WRITERDATALIFECYCLE)                 \
    X(READERDATALIFECYCLE) X(TOPICDATA) X(GROUPDATA) X(TRANSPORTPRIORITY)     \
    X(LIFESPAN) X(DURABILITYSERVICE) X(DATA_REPRESENTATION)                   \
    X(TYPE_CONSISTENCY_ENFORCEMENT) X(DATATAG) X(WIREPROTOCOL) X(DISCOVERY)   \
    X(DATAREADERRESOURCELIMITS) X(DATAWRITERRESOURCELIMITS)                   \
    X(DATAREADERPROTOCOL) X(DATAWRITERPROTOCOL)                               \
    X(DOMAINPARTICIPANTRESOURCELIMITS) X(EVENT) X(DATABASE) X(RECEIVERPOOL)   \
    X(DISCOVERYCONFIG) X(USEROBJECT) X(SYSTEMRESOURCELIMITS)                  \
    X(TRANSPORTSELECTION) X(TRANSPORTUNICAST) X(TRANSPORTMULTICAST)           \
    X(TRANSPORTBUILTIN) X(TYPESUPPORT) X(PROPERTY) X(PUBLISHMODE)             \
    X(ASYNCHRONOUSPUBLISHER) X(ENTITYNAME) X(SERVICE) X(BATCH) X(PROFILE)     \
    X(LOCATORFILTER) X(MULTICHANNEL) X(TRANSPORTENCAPSULATION)                \
    X(PUBLISHERPROTOCOL) X(SUBSCRIBERPROTOCOL) X(TOPICPROTOCOL)               \
    X(DOMAINPARTICIPANTPROTOCOL) X(AVAILABILITY)                              \
    X(TRANSPORTMULTICASTMAPPING) X(LOGGING) X(TOPICQUERYDISPATCH)             \
    X(DATAWRITERTRANSFERMODE) X(MONITORING)
/* clang-format on */

#define DDS_QOS_POLICY_DECLARE_NAME(P) extern DDS_C_API const char *const DDS_##P##_QOS_POLICY_NAME;
/* Expands the list once per policy, so X(DEADLINE) becomes the extern declaration of
   DDS_DEADLINE_QOS_POLICY_NAME. The semicolon comes from the macro body, which is why none follows
   here. Since the list takes the macro as its argument, other code can expand it again with a
   different macro, for instance to define the constants. */
DDS_QOS_POLICY_NAMES(DDS_QOS_POLICY_DECLARE_NAME)
#undef DDS_QOS_POLICY_DECLARE_NAME

/* The policy's printable name; "Unknown" for any other identifier. */
DDS_C_API const char *DDS_QosPolicyId_to_string(DDS_QosPolicyId_t id);

typedef struct DDS_QosPolicyCount {
    DDS_QosPolicyId_t policy_id;
    /* Lists filled from the core record hold positive counts, so a policy missing from such a list
       had no positive count there. */
    DDS_Long count;
} DDS_QosPolicyCount;

/* Must stay above the two status structs: they embed the sequence by value, so its type has to be
   complete by then. */
DDS_SEQUENCE_DECLARE(DDS_QosPolicyCountSeq, DDS_QosPolicyCount, DDS_C_API)

/* The core's incompatible-QoS status record. */
struct PRESIncompatibleQosStatus;

/* Makes self list the policies of the core record with a positive count,
 * in the record's slot order; empty when the record names no last policy.
 * DDS_RETCODE_OUT_OF_RESOURCES when self cannot take the record's slots,
 * DDS_RETCODE_BAD_PARAMETER for a NULL argument. */
DDS_C_API DDS_ReturnCode_t DDS_QosPolicyCountSeq_from_presentation_sequence(DDS_QosPolicyCountSeq *self,
                                                                            const struct PRESIncompatibleQosStatus *in);

/* Writer side of a mismatch: readers asked for QoS that the writer does not offer. */
typedef struct DDS_OfferedIncompatibleQosStatus {
    DDS_Long total_count;
    /* The part of total_count that is new since the status was last read. If the total was 3 at
       the previous read and is 5 now, the change is 2. */
    DDS_Long total_count_change;
    DDS_QosPolicyId_t last_policy_id;
    DDS_QosPolicyCountSeq policies;
} DDS_OfferedIncompatibleQosStatus;

/* Reader side of the same mismatch. Its fields match those of the offered status in type and
   order, but the two are distinct types, so a pointer to one does not convert to the other without
   a cast. */
typedef struct DDS_RequestedIncompatibleQosStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_QosPolicyId_t last_policy_id;
    DDS_QosPolicyCountSeq policies;
} DDS_RequestedIncompatibleQosStatus;

/* ---- Cookies and write parameters ---------------------------------------- */

/* An opaque token of the application, handed back by the writer's
 * callbacks. A zero-filled cookie is valid. */
typedef struct DDS_Cookie_t {
    DDS_OctetSeq value;
} DDS_Cookie_t;

/* Run this, or zero-fill the cookie, before any other call on it; otherwise the embedded sequence
   holds indeterminate values that copy and finalize would act on. */
DDS_C_API void DDS_Cookie_t_initialize(DDS_Cookie_t *self);
DDS_C_API void DDS_Cookie_t_finalize(DDS_Cookie_t *self);
/* Returns a pointer, whereas DDS_Locator_t_copy further down returns a DDS_Boolean, so the two
   results are tested differently. */
DDS_C_API DDS_Cookie_t *DDS_Cookie_t_copy(DDS_Cookie_t *self, const DDS_Cookie_t *src);
DDS_C_API DDS_Boolean DDS_Cookie_equals(const DDS_Cookie_t *self, const DDS_Cookie_t *other);
/* Stores the pointer's octets in the cookie; to_pointer gives it back, or
 * NULL for a cookie that holds fewer octets than a pointer has. */
DDS_C_API DDS_Boolean DDS_Cookie_from_pointer(DDS_Cookie_t *self, void *pointer);
/* Only the address is stored, not the object behind it, so the object must still exist when the
   pointer is taken back. With 8-octet pointers, a cookie of 4 octets yields NULL. A stored NULL
   pointer also reads back as NULL, so the result alone cannot tell the two cases apart. */
DDS_C_API void *DDS_Cookie_to_pointer(DDS_Cookie_t *self);

DDS_SEQUENCE_DECLARE(DDS_CookieSeq, DDS_Cookie_t, DDS_C_API)

typedef struct DDS_WriteParamsAuxiliaryPair {
    DDS_UnsignedLong first;
    DDS_UnsignedLong second;
} DDS_WriteParamsAuxiliaryPair;

/* The cookie is the member that holds a sequence. Assigning the whole struct would duplicate that
   sequence's fields without going through its copy function, so use DDS_WriteParams_t_copy. */
typedef struct DDS_WriteParams_t {
    DDS_Boolean write_back_identity;
    DDS_SampleIdentity_t identity;
    /* Names another sample that this one refers to, such as the request that a reply answers,
       while identity names the sample being written. Both pair a writer GUID with a sequence
       number. */
    DDS_SampleIdentity_t related_sample_identity;
    DDS_Time_t source_timestamp;
    DDS_Cookie_t cookie;
    DDS_InstanceHandle_t handle;
    DDS_Long priority;
    DDS_Boolean core_option;
    DDS_Long flag;
    DDS_GUID_t source_guid;
    DDS_GUID_t related_source_guid;
    DDS_GUID_t related_reader_guid;
    DDS_GUID_t auxiliary_guid;
    DDS_WriteParamsAuxiliaryPair auxiliary_pair;
} DDS_WriteParams_t;

extern DDS_C_API const DDS_WriteParams_t DDS_WRITEPARAMS_DEFAULT;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_ss;

DDS_C_API void DDS_WriteParams_t_initialize(DDS_WriteParams_t *self);
DDS_C_API void DDS_WriteParams_t_finalize(DDS_WriteParams_t *self);
DDS_C_API DDS_WriteParams_t *DDS_WriteParams_t_copy(DDS_WriteParams_t *self, const DDS_WriteParams_t *src);
DDS_C_API void DDS_WriteParams_reset(DDS_WriteParams_t *self);
DDS_C_API DDS_Boolean DDS_WriteParams_equals(const DDS_WriteParams_t *self, const DDS_WriteParams_t *other);
DDS_C_API void DDS_WriteParams_from_sample_info(DDS_WriteParams_t *self, const DDS_SampleInfo *info);

/* ---- Acknowledgments and coherent sets ----------------------------------- */

typedef struct DDS_AckResponseData_t {
    /* Same shape as a cookie but a separate type, so the compiler catches an application token
       passed where response data is expected. */
    DDS_OctetSeq value;
} DDS_AckResponseData_t;

/* Holds two sequences, one in cookie and one in response_data, so both have to be initialized,
   copied and finalized along with the record. */
typedef struct DDS_AcknowledgmentInfo {
    DDS_InstanceHandle_t handle;
    DDS_SampleIdentity_t sample_identity;
    DDS_Cookie_t cookie;
    DDS_Boolean response_flag;
    DDS_AckResponseData_t response_data;
} DDS_AcknowledgmentInfo;

/* Laid out as the core's coherent-set record. */
typedef struct DDS_CoherentSetInfo {
    /* Field order and sizes must follow the core's record. With 32-bit DDS longs the GUID takes
       octets 0 to 15, the two sequence numbers start at 16 and 24, and flags is at 32, giving 36
       octets without padding. Inserting or reordering a field shifts what the core reads. */
    DDS_GUID_t group_guid;
    /* The value is high times 2 to the 32nd plus low: high 0 with low 7 is 7, and high 1 with low
       0 is 4294967296. */
    DDS_SequenceNumber_t coherent_set_sequence_number;
    DDS_SequenceNumber_t group_coherent_set_sequence_number;
    DDS_UnsignedLong flags;
} DDS_CoherentSetInfo;

extern DDS_C_API const DDS_CoherentSetInfo DDS_COHERENTSETINFO_DEFAULT;

DDS_C_API void DDS_AckResponseData_t_initialize(DDS_AckResponseData_t *self);
DDS_C_API void DDS_AckResponseData_t_finalize(DDS_AckResponseData_t *self);
DDS_C_API DDS_AckResponseData_t *DDS_AckResponseData_t_copy(DDS_AckResponseData_t *self,
                                                            const DDS_AckResponseData_t *src);
DDS_C_API DDS_Boolean DDS_AckResponseData_equals(const DDS_AckResponseData_t *self, const DDS_AckResponseData_t *other);
DDS_C_API void DDS_AcknowledgmentInfo_initialize(DDS_AcknowledgmentInfo *self);
DDS_C_API void DDS_AcknowledgmentInfo_finalize(DDS_AcknowledgmentInfo *self);
DDS_C_API DDS_AcknowledgmentInfo *DDS_AcknowledgmentInfo_copy(DDS_AcknowledgmentInfo *self,
                                                              const DDS_AcknowledgmentInfo *src);
DDS_C_API DDS_Boolean DDS_AcknowledgmentInfo_equals(const DDS_AcknowledgmentInfo *self,
                                                    const DDS_AcknowledgmentInfo *other);
/* This type has no initialize or finalize partner because it contains no sequence, just a GUID,
   numbers and flags. */
DDS_C_API void DDS_CoherentSetInfo_copy(DDS_CoherentSetInfo *self, const DDS_CoherentSetInfo *src);
/* Whether every field is the same; two NULLs are equal, one is not. */
DDS_C_API DDS_Boolean DDS_CoherentSetInfo_equals(const DDS_CoherentSetInfo *self, const DDS_CoherentSetInfo *other);

/* ---- Locators ------------------------------------------------------------ */

typedef DDS_UnsignedShort DDS_EncapsulationId_t;

DDS_SEQUENCE_DECLARE(DDS_EncapsulationIdSeq, DDS_EncapsulationId_t, DDS_C_API)

#define DDS_LOCATOR_ADDRESS_LENGTH_MAX 16

typedef struct DDS_Locator_t {
    DDS_Long kind;
    DDS_UnsignedLong port;
    /* Sixteen octets fit an IPv6 address. RTPS places an IPv4 address in the last four octets, so
       kind must be checked before the address is interpreted. */
    DDS_Octet address[DDS_LOCATOR_ADDRESS_LENGTH_MAX];
    /* This sequence is what keeps a locator from being a plain value: a byte copy would leave two
       locators referring to the same sequence contents. */
    DDS_EncapsulationIdSeq encapsulations;
} DDS_Locator_t;

extern DDS_C_API const DDS_Locator_t DDS_LOCATOR_INVALID;
/* The kinds are exported objects, not macros. In C they are therefore not constant expressions and
   cannot be case labels, unlike the policy identifiers above; compare them with if. */
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_INVALID;
extern DDS_C_API const DDS_UnsignedLong DDS_LOCATOR_PORT_INVALID;
extern DDS_C_API const DDS_Octet DDS_LOCATOR_ADDRESS_INVALID[DDS_LOCATOR_ADDRESS_LENGTH_MAX];
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_ANY;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_UDPv4;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_UDPv6;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_SHMEM_510;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_INTRA;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_UDPv6_510;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_TCPV4_LAN;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_TCPV4_WAN;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_TLSV4_LAN;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_TLSV4_WAN;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_RESERVED;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_SHMEM;
extern DDS_C_API const DDS_Long DDS_LOCATOR_KIND_UDPv4_WAN;

extern DDS_C_API const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_BE;
extern DDS_C_API const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_LE;
extern DDS_C_API const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_NATIVE;
extern DDS_C_API const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_BE;
extern DDS_C_API const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_LE;
extern DDS_C_API const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_NATIVE;
extern DDS_C_API const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_SHMEM_REF_PLAIN;
extern DDS_C_API const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_SHMEM_REF_FLAT_DATA;

/* Reports success, unlike the cookie's initialize, so check the result before using the locator. */
DDS_C_API DDS_Boolean DDS_Locator_t_initialize(DDS_Locator_t *self);
DDS_C_API void DDS_Locator_t_finalize(DDS_Locator_t *self);
DDS_C_API DDS_Boolean DDS_Locator_t_copy(DDS_Locator_t *self, const DDS_Locator_t *src);

DDS_SEQUENCE_DECLARE(DDS_LocatorSeq, DDS_Locator_t, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_LocatorSeq, DDS_C_API)

/* The core's locator list. */
struct PRESLocatorQosPolicy;

/* Here self is the source, and capacity is the caller's limit on the locators written to dst. It
   must not exceed the room dst really has. */
DDS_C_API DDS_ReturnCode_t DDS_LocatorSeq_to_presentation_qos_policy(const DDS_LocatorSeq *self,
                                                                     struct PRESLocatorQosPolicy *dst,
                                                                     DDS_Long capacity);
/* The direction is reversed: self is now the destination, and no capacity is passed. */
DDS_C_API DDS_ReturnCode_t DDS_LocatorSeq_from_presentation_qos_policy(DDS_LocatorSeq *self,
                                                                       const struct PRESLocatorQosPolicy *src);

/* A caller's array of n locators, n carried in the pointer-sized parameter,
 * so these serve as per-buffer callbacks of a buffer pool. */
DDS_C_API DDS_Boolean DDS_LocatorsBuffer_initialize(void *buffer, void *param);
/* Pass the same param as to DDS_LocatorsBuffer_initialize. The count is the pointer's own value,
   not something it points to: for 4 locators param is the integer 4 cast to a pointer, and
   dereferencing it would be invalid. A smaller count here would leave the encapsulation sequences
   of the remaining locators unfinalized. */
DDS_C_API void DDS_LocatorsBuffer_finalize(void *buffer, void *param);

/* ---- Transport info ------------------------------------------------------ */

typedef struct DDS_TransportInfo_t {
    /* Two plain integers, with no sequence or pointer, so an element owns nothing beyond its own
       storage. */
    DDS_Long class_id;
    DDS_Long message_size_max;
} DDS_TransportInfo_t;

DDS_C_API DDS_Boolean DDS_TransportInfo_t_initialize(DDS_TransportInfo_t *self);
DDS_C_API void DDS_TransportInfo_t_finalize(DDS_TransportInfo_t *self);
DDS_C_API DDS_Boolean DDS_TransportInfo_t_copy(DDS_TransportInfo_t *self, const DDS_TransportInfo_t *from);

DDS_SEQUENCE_DECLARE(DDS_TransportInfoSeq, DDS_TransportInfo_t, DDS_C_API)

/* The core's transport-info list. */
struct PRESTransportInfoList;

/* Conversion is declared in this direction only: transport infos are read from the core's list,
   and nothing here writes them back. */
DDS_C_API DDS_ReturnCode_t DDS_TransportInfoSeq_from_presentation_sequence(DDS_TransportInfoSeq *self,
                                                                           const struct PRESTransportInfoList *list);

DDS_C_END_DECLS

#endif
