/* Builtin discovery topic data: the sample of the "DCPSParticipant" topic,
 * the small value types that discovery samples carry (product version,
 * vendor id, protocol version, content filter property), and the text
 * printers of the QoS policies and values inside discovery samples.
 *
 * A discovery sample owns its sequences and strings, unless discovery has
 * lent buffers into it; lent buffers are given back by the discovery side
 * before the sample is finalized, and finalize never frees them. */
#ifndef dds_c_builtin_h
#define dds_c_builtin_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_allocation.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_infrastructure.h"
#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_kluv_config.h"

DDS_C_BEGIN_DECLS

/* "ERROR: Field %s unequal": the first member in which two samples differ. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_COMPARE_UNEQUAL_s;

/* ---- Product version ---------------------------------------------------- */

/* Characters DDS_ProductVersion_to_string may write, terminator included
 * ("255.255.255.255"). */
#define DDS_PRODUCTVERSION_STRING_SIZE 16

/* Negative, 0 or positive as left is older than, equal to or newer than
 * right: by major, then minor, release and revision. A NULL version (a bad
 * parameter, logged) is older than any other. */
DDS_C_API DDS_Long DDS_ProductVersion_compare(const DDS_ProductVersion_t *left, const DDS_ProductVersion_t *right);
/* Parses "major.minor[.release[.revision]]", each part 0 to 255. FALSE
 * (self untouched) for NULL arguments or any other text. */
DDS_C_API DDS_Boolean DDS_ProductVersion_from_string(DDS_ProductVersion_t *self, const char *text);
/* Writes "major.minor.release.revision" into buffer, which holds at least
 * DDS_PRODUCTVERSION_STRING_SIZE characters. TRUE unless an argument is
 * NULL. */
DDS_C_API DDS_Boolean DDS_ProductVersion_to_string(const DDS_ProductVersion_t *self, char *buffer);
/* This library's own version, 7.6.0.0. */
DDS_C_API void DDS_ProductVersion_get_ovxdds_version(DDS_ProductVersion_t *self);
DDS_C_API void DDS_ProductVersion_copyI(DDS_ProductVersion_t *self, const DDS_ProductVersion_t *src);

/* ---- Vendor id and protocol version --------------------------------------- */

#define DDS_VENDOR_ID_LENGTH_MAX 2

typedef struct DDS_VendorId_t {
    DDS_Octet vendorId[DDS_VENDOR_ID_LENGTH_MAX];
} DDS_VendorId_t;

typedef struct DDS_ProtocolVersion_t {
    DDS_Octet major;
    DDS_Octet minor;
} DDS_ProtocolVersion_t;

/* From the wire layer's 16-bit forms: the first octet (vendorId[0], major)
 * is the high-order byte, the second the low-order byte. */
DDS_C_API void DDS_VendorId_tPlugin_copy_from_mig_vendor_id(DDS_VendorId_t *self, DDS_UnsignedShort mig_vendor_id);
DDS_C_API void DDS_ProtocolVersion_tPlugin_copy_from_mig_version(DDS_ProtocolVersion_t *self,
                                                                 DDS_UnsignedShort mig_version);

/* ---- Content filter property ---------------------------------------------- */
/* A NULL argument is logged as a bad parameter; copy then returns NULL. */

/* The content filter that a subscription announces; every member is owned. */
typedef struct DDS_ContentFilterProperty_t {
    char *content_filter_topic_name;
    char *related_topic_name;
    char *filter_class_name;
    char *filter_expression;
    DDS_StringSeq expression_parameters;
} DDS_ContentFilterProperty_t;

DDS_C_API void DDS_ContentFilterProperty_t_initialize(DDS_ContentFilterProperty_t *self);
DDS_C_API void DDS_ContentFilterProperty_t_finalize(DDS_ContentFilterProperty_t *self);
/* Returns self, or NULL when a string or the parameters could not be
 * copied (self then holds what was copied and can be finalized). */
DDS_C_API DDS_ContentFilterProperty_t *DDS_ContentFilterProperty_t_copy(DDS_ContentFilterProperty_t *self,
                                                                        const DDS_ContentFilterProperty_t *src);
/* Two NULL properties are equal; a NULL string differs from an empty one. */
DDS_C_API DDS_Boolean DDS_ContentFilterProperty_equals(const DDS_ContentFilterProperty_t *left,
                                                       const DDS_ContentFilterProperty_t *right);

/* ---- Participant builtin topic data ----------------------------------------- */

#define DDS_PARTICIPANT_TOPIC_NAME "DCPSParticipant"
#define DDS_PARTICIPANT_TYPE_NAME "DDS_ParticipantBuiltinTopicData"

#define DDS_TRUST_PROTECTION_INFO_LENGTH 2
#define DDS_TRUST_ALGORITHM_INFO_LENGTH 10

/* Security information as discovery delivers it; carried, never read. */
typedef struct DDS_TrustProtectionInfo_t {
    DDS_UnsignedLong value[DDS_TRUST_PROTECTION_INFO_LENGTH];
} DDS_TrustProtectionInfo_t;

typedef struct DDS_TrustAlgorithmInfo_t {
    DDS_UnsignedLong value[DDS_TRUST_ALGORITHM_INFO_LENGTH];
} DDS_TrustAlgorithmInfo_t;

/* One participant that discovery knows, keyed by its builtin topic key. */
typedef struct DDS_ParticipantBuiltinTopicData {
    DDS_BuiltinTopicKey_t key;
    DDS_UserDataQosPolicy user_data;
    /* the propagated properties; the domain tag travels here as
     * "dds.domain_participant.domain_tag" */
    DDS_PropertyQosPolicy property;
    DDS_ProtocolVersion_t rtps_protocol_version;
    DDS_VendorId_t rtps_vendor_id;
    DDS_UnsignedLong dds_builtin_endpoints;
    DDS_UnsignedLong available_builtin_endpoints_ext;
    DDS_LocatorSeq metatraffic_unicast_locators;
    DDS_LocatorSeq metatraffic_multicast_locators;
    DDS_LocatorSeq default_unicast_locators;
    DDS_Duration_t lease_duration;
    DDS_ProductVersion_t product_version;
    DDS_EntityNameQosPolicy participant_name; /* each name under 256 characters */
    DDS_Long domain_id;
    DDS_TransportInfoSeq transport_info;
    DDS_Duration_t reachability_lease_duration;
    DDS_PartitionQosPolicy partition;
    DDS_TrustProtectionInfo_t trust_protection_info;
    DDS_TrustAlgorithmInfo_t trust_algorithm_info;
    DDS_Boolean partial_configuration;
    DDS_UnsignedLong vendor_builtin_endpoints;
    DDS_ServiceQosPolicy service;
} DDS_ParticipantBuiltinTopicData;

/* Empty sequences, NULL names, domain -1, infinite leases, no service;
 * everything else zero. FALSE for a NULL self. */
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicData_initialize(DDS_ParticipantBuiltinTopicData *self);
/* initialize; the two flags are not looked at. */
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicData_initialize_ex(DDS_ParticipantBuiltinTopicData *self,
                                                                    DDS_Boolean allocate_pointers,
                                                                    DDS_Boolean allocate_memory);
/* initialize; FALSE, self untouched, when params is NULL. */
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicData_initialize_w_params(DDS_ParticipantBuiltinTopicData *self,
                                                                          const DDS_TypeAllocationParams_t *params);
/* Releases what the sample owns; a lent buffer is left alone (and logged). */
DDS_C_API void DDS_ParticipantBuiltinTopicData_finalize(DDS_ParticipantBuiltinTopicData *self);
DDS_C_API void DDS_ParticipantBuiltinTopicData_finalize_ex(DDS_ParticipantBuiltinTopicData *self,
                                                           DDS_Boolean delete_pointers);
DDS_C_API void DDS_ParticipantBuiltinTopicData_finalize_w_params(DDS_ParticipantBuiltinTopicData *self,
                                                                 const DDS_TypeDeallocationParams_t *params);
/* Deep copy into the initialized dst. On failure the member is logged, and
 * dst holds what was copied so far and can be finalized. */
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicData_copy(DDS_ParticipantBuiltinTopicData *dst,
                                                           const DDS_ParticipantBuiltinTopicData *src);
/* Every member, partition included; the first difference is logged with
 * DDS_LOG_COMPARE_UNEQUAL_s. Two NULL samples are equal. */
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicData_equals(const DDS_ParticipantBuiltinTopicData *left,
                                                             const DDS_ParticipantBuiltinTopicData *right);
/* Writes the sample as indented text to the log output, under a "desc:"
 * line when desc is not NULL. */
DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_print_data(const DDS_ParticipantBuiltinTopicData *sample,
                                                                       const char *desc, int indent);

DDS_SEQUENCE_DECLARE(DDS_ParticipantBuiltinTopicDataSeq, DDS_ParticipantBuiltinTopicData, DDS_C_API)

/* ---- Participant discovery transforms ------------------------------------------
 * Between discovery's participant record and the sample. Every transform
 * returns FALSE, logged, on the first member it cannot convert; a NULL
 * sample or record (or a record without its parameter block) is a bad
 * parameter. */

struct DISCParticipantRecord;
struct DDS_ParticipantBuiltinTopicDataPool;
struct REDAWorker;

/* Fills the initialized sample (no buffer lent, NULL names) with buffers
 * lent from pool. Data beyond the pools' limits fails, except transport
 * info, which is cut to the limit with a warning. What was lent before a
 * failure stays in the sample: give it back with _returnBuffers either
 * way. A NULL pool record transforms only a record without variable
 * members. */
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicDataTransform(DDS_ParticipantBuiltinTopicData *sample,
                                                               const struct DISCParticipantRecord *record,
                                                               struct DDS_ParticipantBuiltinTopicDataPool *pool);
/* Gives every lent buffer back to its pool; those members are empty and
 * owned again and both names NULL. Names are taken for buffers of the name
 * pool: only a sample filled by the pooled transform may have them.
 * Sequences that own their buffers are left alone. */
DDS_C_API void DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(DDS_ParticipantBuiltinTopicData *sample,
                                                                      struct DDS_ParticipantBuiltinTopicDataPool *pool);

/* The same sample from heap buffers sized to the data (names under 256
 * characters). worker may be NULL. Whether it succeeds or not, release
 * with _NoPool_free_allocated_buffers, then finalize the sample. */
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicDataTransform_NoPool(DDS_ParticipantBuiltinTopicData *sample,
                                                                      const struct DISCParticipantRecord *record,
                                                                      struct REDAWorker *worker);
DDS_C_API void DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(
    DDS_ParticipantBuiltinTopicData *sample);

/* The member conversion both forward transforms end with, once every
 * variable member of the sample has room. */
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicDataPluginHelper_transformWithPreallocatedBuffers(
    DDS_ParticipantBuiltinTopicData *sample, const struct DISCParticipantRecord *record);

/* Fills the record's parameter block, which the caller provides writable,
 * from the sample. The record then borrows the sample's user data,
 * transport info, property strings and domain tag: the sample must outlive
 * its use. The block's property array, name, role name and partition
 * buffer start NULL or hold what an earlier reverse transform allocated;
 * release them with _free_allocated_buffers, whether or not the transform
 * succeeded. A service kind outside 0 to 9 fails. */
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(
    const DDS_ParticipantBuiltinTopicData *sample, struct DISCParticipantRecord *record);
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicDataReverseTransform(const DDS_ParticipantBuiltinTopicData *sample,
                                                                      struct DISCParticipantRecord *record);
DDS_C_API void DDS_ParticipantBuiltinTopicDataReverseTransform_free_allocated_buffers(
    struct DISCParticipantRecord *record);

/* ---- Printers of the values inside discovery samples --------------------------
 * Each writes indented lines at level indent; fields go one level deeper.
 * A NULL value prints "NULL" under its heading (the property and data-tag
 * printers print nothing for it). */

DDS_C_API void DDS_Duration_tPlugin_print(const DDS_Duration_t *self, const char *desc, int indent);
DDS_C_API void DDS_DurabilityQosPolicyPlugin_print(const DDS_DurabilityQosPolicy *self, int indent);
DDS_C_API void DDS_DurabilityServiceQosPolicyPlugin_print(const DDS_DurabilityServiceQosPolicy *self, const char *desc,
                                                          int indent);
DDS_C_API void DDS_DestinationOrderQosPolicyPlugin_print(const DDS_DestinationOrderQosPolicy *self, int indent);
DDS_C_API void DDS_PresentationQosPolicyPlugin_print(const DDS_PresentationQosPolicy *self, int indent);
DDS_C_API void DDS_PropertyQosPolicyPlugin_print(const DDS_PropertyQosPolicy *self, int indent);
DDS_C_API void DDS_DataRepresentationQosPolicyPlugin_print(const DDS_DataRepresentationQosPolicy *self, int indent);
DDS_C_API void DDS_DataTagQosPolicyPlugin_print(const DDS_DataTags *self, int indent);
DDS_C_API void DDS_EntityNameQosPolicyPlugin_print(const DDS_EntityNameQosPolicy *self, const char *desc, int indent);
/* The element printer of partition name arrays: name points at one name. */
DDS_C_API void DDS_PartitionQosPolicyPlugin_printPartitionName(const void *name, const char *desc, int indent);
/* Also the element printer of locator arrays. */
DDS_C_API void DDS_Locator_tPlugin_print(const void *locator, const char *desc, int indent);
DDS_C_API void DDS_ProductVersion_tPlugin_print(const DDS_ProductVersion_t *self, int indent);
DDS_C_API void DDS_ProtocolVersion_tPlugin_print(const DDS_ProtocolVersion_t *self, int indent);
DDS_C_API void DDS_VendorId_tPlugin_print(const DDS_VendorId_t *self, int indent);
DDS_C_API void DDS_ContentFilterProperty_tPlugin_print(const DDS_ContentFilterProperty_t *self, int indent);

DDS_C_END_DECLS

#endif /* dds_c_builtin_h */
