/* The builtin request channels between participants: the service-request
 * sample that carries a request for one service (topic queries, locator
 * reachability, instance state) with the service's own data as CDR octets,
 * the bodies of the locator-reachability and instance-state services, and
 * the topic-query body with its wire form.
 *
 * Every channel type comes with the same family of operations (declared by
 * DDS_CHANNEL_TYPE_DECLARE): sample values DDS_<T>_<op>, a plug-in table
 * DDS_<T>Plugin_new / _delete that a participant registers, CDR-buffer
 * serialization with its encapsulation header, plug-in support
 * DDS_<T>PluginSupport_<op> and the type support DDS_<T>TypeSupport_<op>.
 * Serialization, keys and sizes are done by the sample interpreter from the
 * type code; a sample is the plain C layout of its type code. */
#ifndef dds_c_builtin_channel_h
#define dds_c_builtin_channel_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_allocation.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_print_format.h"
#include "dds_c/dds_c_qos_representation.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_subscription_topic_query.h"
#include "dds_c/dds_c_security.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "dds_c/generic/dds_c_data_TDataWriter.h"
#include "dds_c/generic/dds_c_data_TDataReader.h"

struct PRESTypePlugin;

/* ------------------------------------------------------------- names */

#define DDS_SERVICE_REQUEST_TOPIC_NAME "DDSServiceRequest"
#define DDS_SERVICE_REQUEST_TYPE_NAME "DDS_ServiceRequest"

#define DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME "DDSTypeLookupServiceRequest"
#define DDS_TYPE_LOOKUP_SERVICE_REPLY_TOPIC_NAME "DDSTypeLookupServiceReply"
/* The names of the instance-state response writers (not topic names an
 * application uses). */
#define DDS_INSTANCE_STATE_RESPONSE_WRITER_NAME "PRESInstanceStateDataResponse"
#define DDS_INSTANCE_STATE_RESPONSE_SECURE_WRITER_NAME "PRESInstanceStateDataResponseSecure"

/* The service ids a service request names. */
#define DDS_UNKNOWN_SERVICE_REQUEST_ID 0
#define DDS_TOPIC_QUERY_SERVICE_REQUEST_ID 1
#define DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID 2
#define DDS_INSTANCE_STATE_SERVICE_REQUEST_ID 3
#define DDS_MONITORING_LIBRARY_COMMAND_SERVICE_REQUEST_ID 4
#define DDS_MONITORING_LIBRARY_REPLY_SERVICE_REQUEST_ID 5

/* ----------------------------------------------------- the family */

/* The operations every channel type T has. Booleans are TRUE on success. */
#define DDS_CHANNEL_TYPE_DECLARE(T_)                                                                                   \
    DDS_C_BEGIN_DECLS                                                                                                  \
    extern DDS_C_API const char *const T_##TYPENAME;                                                                   \
    DDS_C_API DDS_TypeCode *T_##_get_typecode(void);                                                                   \
    DDS_C_API DDS_Boolean T_##_initialize(T_ *sample);                                                                 \
    DDS_C_API DDS_Boolean T_##_initialize_ex(T_ *sample, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory);  \
    DDS_C_API DDS_Boolean T_##_initialize_w_params(T_ *sample, const DDS_TypeAllocationParams_t *params);              \
    DDS_C_API void T_##_finalize(T_ *sample);                                                                          \
    DDS_C_API void T_##_finalize_ex(T_ *sample, DDS_Boolean delete_pointers);                                          \
    DDS_C_API void T_##_finalize_w_params(T_ *sample, const DDS_TypeDeallocationParams_t *params);                     \
    DDS_C_API DDS_Boolean T_##_finalize_w_return(T_ *sample);                                                          \
    DDS_C_API void T_##_finalize_optional_members(T_ *sample, DDS_Boolean delete_pointers);                            \
    DDS_C_API DDS_Boolean T_##_copy(T_ *dst, const T_ *src);                                                           \
    DDS_C_API struct PRESTypePlugin *T_##Plugin_new(void);                                                             \
    DDS_C_API void T_##Plugin_delete(struct PRESTypePlugin *plugin);                                                   \
    /* buffer NULL: *length receives the size, encapsulation header included. representation -1 (automatic)            \
     * and 0 give XCDR little endian, 2 XCDR2 little endian; any other is refused. */                                  \
    DDS_C_API DDS_Boolean T_##Plugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,                   \
                                                             const T_ *sample);                                        \
    DDS_C_API DDS_Boolean T_##Plugin_serialize_to_cdr_buffer_ex(                                                       \
        char *buffer, DDS_UnsignedLong *length, const T_ *sample, DDS_DataRepresentationId_t representation);          \
    DDS_C_API DDS_Boolean T_##Plugin_deserialize_from_cdr_buffer(T_ *sample, const char *buffer,                       \
                                                                 DDS_UnsignedLong length);                             \
    /* The sample as text in the format property selects; with a NULL str, *str_size receives the size                 \
     * the text needs. */                                                                                              \
    DDS_C_API DDS_ReturnCode_t T_##Plugin_data_to_string(const T_ *sample, char *str, DDS_UnsignedLong *str_size,      \
                                                         const DDS_PrintFormatProperty *property);                     \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_data_to_string(const T_ *sample, char *str, DDS_UnsignedLong *str_size, \
                                                              const DDS_PrintFormatProperty *property);                \
    DDS_C_API T_ *T_##PluginSupport_create_data(void);                                                                 \
    DDS_C_API T_ *T_##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers);                                     \
    DDS_C_API T_ *T_##PluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params);                    \
    DDS_C_API void T_##PluginSupport_destroy_data(T_ *sample);                                                         \
    DDS_C_API void T_##PluginSupport_destroy_data_ex(T_ *sample, DDS_Boolean deallocate_pointers);                     \
    /* Releases what the sample holds whatever params says, then frees it. */                                          \
    DDS_C_API void T_##PluginSupport_destroy_data_w_params(T_ *sample, const DDS_TypeDeallocationParams_t *params);    \
    DDS_C_API DDS_Boolean T_##PluginSupport_copy_data(T_ *dst, const T_ *src);                                         \
    DDS_C_API void T_##PluginSupport_print_data(const T_ *sample, const char *description, DDS_UnsignedLong indent);   \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_register_type(DDS_DomainParticipant *participant,                       \
                                                             const char *type_name);                                   \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_unregister_type(DDS_DomainParticipant *participant,                     \
                                                               const char *type_name);                                 \
    DDS_C_API const char *T_##TypeSupport_get_type_name(void);                                                         \
    DDS_C_API DDS_TypeCode *T_##TypeSupport_get_typecode(void);                                                        \
    DDS_C_API T_ *T_##TypeSupport_create_data(void);                                                                   \
    DDS_C_API T_ *T_##TypeSupport_create_data_ex(DDS_Boolean allocate_pointers);                                       \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data(T_ *sample);                                                \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_ex(T_ *sample, DDS_Boolean deallocate_pointers);            \
    /* NULL for NULL params. */                                                                                        \
    DDS_C_API T_ *T_##TypeSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params);                      \
    /* Releases what the sample holds and frees it; always OK. */                                                      \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_w_params(T_ *sample,                                        \
                                                                    const DDS_TypeDeallocationParams_t *params);       \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_copy_data(T_ *dst, const T_ *src);                                      \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data(T_ *sample);                                            \
    /* ERROR for a NULL sample (or params) and when the initialization fails. */                                       \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_ex(T_ *sample, DDS_Boolean allocate_pointers);          \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_w_params(T_ *sample,                                    \
                                                                        const DDS_TypeAllocationParams_t *params);     \
    /* Release what the sample holds; always OK, NULL included. */                                                     \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data(T_ *sample);                                              \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_ex(T_ *sample, DDS_Boolean delete_pointers);              \
    /* The sample through the core's text output, one member per line. */                                              \
    DDS_C_API void T_##TypeSupport_print_data(const T_ *sample);                                                       \
    /* The type keeps no process-wide state to release: nothing to do. */                                              \
    DDS_C_API void T_##TypeSupport_finalize(void);                                                                     \
    /* OK and nothing done when params is NULL. */                                                                     \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_w_params(T_ *sample,                                      \
                                                                      const DDS_TypeDeallocationParams_t *params);     \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_serialize_data_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,    \
                                                                            const T_ *sample);                         \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_serialize_data_to_cdr_buffer_ex(                                        \
        char *buffer, DDS_UnsignedLong *length, const T_ *sample, DDS_DataRepresentationId_t representation);          \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_deserialize_data_from_cdr_buffer(T_ *sample, const char *buffer,        \
                                                                                DDS_UnsignedLong length);              \
    DDS_C_END_DECLS

/* ------------------------------------------------ service requests */

/* One request for one service (service_id) of one requesting instance
 * (instance_id); the key is both. request_body holds the service's own
 * data as CDR, encapsulation header included. */
typedef struct DDS_ServiceRequest {
    DDS_Long service_id;
    DDS_GUID_t instance_id;
    DDS_OctetSeq request_body;
} DDS_ServiceRequest;

DDS_SEQUENCE_DECLARE(DDS_ServiceRequestSeq, DDS_ServiceRequest, DDS_C_API)
DDS_CHANNEL_TYPE_DECLARE(DDS_ServiceRequest)
DDS_DATAWRITER_DECLARE(DDS_ServiceRequestDataWriter, DDS_ServiceRequest, DDS_C_API)
DDS_DATAWRITER_DECLARE_CREATE_DATA(DDS_ServiceRequestDataWriter, DDS_ServiceRequest, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_ServiceRequestDataReader, DDS_ServiceRequestSeq, DDS_ServiceRequest, DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_ServiceRequestDataReader, DDS_ServiceRequest, DDS_C_API)

/* --------------------------------------- instance-state request body */

/* What a reader asks a writer about the state of its instances. */
typedef struct DDS_InstanceStateRequestData {
    DDS_SequenceNumber_t last_physical_sn;
    DDS_GUID_t writer_guid;
    DDS_UnsignedLong writer_group_oid;
    DDS_UnsignedLong reader_group_oid;
    DDS_UnsignedLong writer_session_id;
} DDS_InstanceStateRequestData;

DDS_SEQUENCE_DECLARE(DDS_InstanceStateRequestDataSeq, DDS_InstanceStateRequestData, DDS_C_API)
DDS_CHANNEL_TYPE_DECLARE(DDS_InstanceStateRequestData)

/* ------------------------------------ locator-reachability body */

typedef struct DDS_LocatorReachabilityLocator_t {
    DDS_Long kind;
    DDS_UnsignedLong port;
    DDS_Octet address[16];
} DDS_LocatorReachabilityLocator_t;

DDS_SEQUENCE_DECLARE(DDS_LocatorReachabilityLocator_tSeq, DDS_LocatorReachabilityLocator_t, DDS_C_API)

/* The locators a participant reaches another participant on. */
typedef struct DDS_LocatorReachabilityData {
    DDS_LocatorReachabilityLocator_tSeq locators;
} DDS_LocatorReachabilityData;

DDS_SEQUENCE_DECLARE(DDS_LocatorReachabilityDataSeq, DDS_LocatorReachabilityData, DDS_C_API)
DDS_CHANNEL_TYPE_DECLARE(DDS_LocatorReachabilityData)

/* ----------------------------------------- instance-state responses */

#define DDS_INSTANCE_STATE_TOPIC_NAME "DDSInstanceStateDataResponse"
#define DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME "DDS::InstanceStateDataResponse"

/* A time on the wire: seconds and the binary fraction of a second. */
typedef struct DDS_RTPSTime_t {
    DDS_UnsignedLong sec;
    DDS_UnsignedLong frac;
} DDS_RTPSTime_t;

/* The last update of one instance; key_hash is optional (NULL: absent)
 * and owned by the element. */
typedef struct DDS_InstanceUpdateData {
    DDS_KeyHashValue *key_hash;
    DDS_RTPSTime_t last_update_timestamp;
    DDS_SequenceNumber_t update_sequence_number;
} DDS_InstanceUpdateData;

DDS_SEQUENCE_DECLARE(DDS_InstanceUpdateDataSeq, DDS_InstanceUpdateData, DDS_C_API)

/* A writer's answer to an instance-state request: its instances by state.
 * Each list is optional (NULL: absent) and owned by the response. */
typedef struct DDS_InstanceStateDataResponse {
    DDS_InstanceUpdateDataSeq *alive_instances;
    DDS_InstanceUpdateDataSeq *disposed_instances;
    DDS_InstanceUpdateDataSeq *unregistered_instances;
    DDS_GUID_t writer_guid;
    DDS_GUID_t reader_guid;
    DDS_UnsignedLong reader_group_oid;
    DDS_Boolean complete_snapshot;
} DDS_InstanceStateDataResponse;

DDS_SEQUENCE_DECLARE(DDS_InstanceStateDataResponseSeq, DDS_InstanceStateDataResponse, DDS_C_API)
DDS_CHANNEL_TYPE_DECLARE(DDS_InstanceStateDataResponse)
DDS_DATAWRITER_DECLARE(DDS_InstanceStateDataResponseDataWriter, DDS_InstanceStateDataResponse, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_InstanceStateDataResponseDataReader, DDS_InstanceStateDataResponseSeq,
                       DDS_InstanceStateDataResponse, DDS_C_API)

/* ------------------------------------------------------- type lookup */

#define DDS_TYPE_LOOKUP_SERVICE_REQUEST_TYPE_NAME "DDS_XTypes_TypeLookup_Request"
#define DDS_TYPE_LOOKUP_SERVICE_REPLY_TYPE_NAME "DDS_XTypes_TypeLookup_Reply"

/* The operation selectors of the type-lookup calls and returns. */
#define DDS_XTypes_TypeLookup_getTypes_HashId 0x018252d3
#define DDS_XTypes_TypeLookup_getDependencies_HashId 0x05aafb31

/* The equivalence kinds a type identifier names by hash. */
#define DDS_XTypes_EK_MINIMAL 0xF1
#define DDS_XTypes_EK_COMPLETE 0xF2

/* A type named by the first 14 octets of the MD5 digest of its type
 * object (_d DDS_XTypes_EK_MINIMAL or DDS_XTypes_EK_COMPLETE); any other
 * _d carries nothing. */
typedef struct DDS_XTypes_TypeIdentifier {
    DDS_Octet _d;
    union {
        DDS_Octet equivalence_hash[14];
    } _u;
} DDS_XTypes_TypeIdentifier;

/* A type with its type object, serialized as DDS_TypeObject_serialize
 * writes it. */
typedef struct DDS_XTypes_TypeIdentifierTypeObjectPair {
    DDS_XTypes_TypeIdentifier type_identifier;
    DDS_OctetSeq type_object;
} DDS_XTypes_TypeIdentifierTypeObjectPair;

typedef struct DDS_XTypes_TypeIdentifierPair {
    DDS_XTypes_TypeIdentifier type_identifier1;
    DDS_XTypes_TypeIdentifier type_identifier2;
} DDS_XTypes_TypeIdentifierPair;

typedef struct DDS_XTypes_TypeIdentifierWithSize {
    DDS_XTypes_TypeIdentifier type_id;
    DDS_UnsignedLong typeobject_serialized_size;
} DDS_XTypes_TypeIdentifierWithSize;

DDS_SEQUENCE_DECLARE(DDS_XTypes_TypeIdentifierSeq, DDS_XTypes_TypeIdentifier, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_XTypes_TypeIdentifierTypeObjectPairSeq, DDS_XTypes_TypeIdentifierTypeObjectPair, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_XTypes_TypeIdentifierPairSeq, DDS_XTypes_TypeIdentifierPair, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_XTypes_TypeIdentifierWithSizeSeq, DDS_XTypes_TypeIdentifierWithSize, DDS_C_API)

typedef enum DDS_RemoteExceptionCode_t {
    REMOTE_EX_OK = 0,
    REMOTE_EX_UNSUPPORTED = 1,
    REMOTE_EX_INVALID_ARGUMENT = 2,
    REMOTE_EX_OUT_OF_RESOURCES = 3,
    REMOTE_EX_UNKNOWN_OPERATION = 4,
    REMOTE_EX_UNKNOWN_EXCEPTION = 5
} DDS_RemoteExceptionCode_t;

typedef DDS_Long DDS_Builtin_ReturnCode_t;

/* instanceName: at most 255 characters in a buffer of 256. */
typedef struct DDS_RequestHeader {
    DDS_SampleIdentity_t requestId;
    char *instanceName;
} DDS_RequestHeader;

typedef struct DDS_ReplyHeader {
    DDS_SampleIdentity_t relatedRequestId;
    DDS_RemoteExceptionCode_t remoteEx;
} DDS_ReplyHeader;

typedef struct DDS_XTypes_TypeLookup_getTypes_In {
    DDS_XTypes_TypeIdentifierSeq type_ids;
} DDS_XTypes_TypeLookup_getTypes_In;

/* continuation_point: at most 32 octets. */
typedef struct DDS_XTypes_TypeLookup_getTypeDependencies_In {
    DDS_XTypes_TypeIdentifierSeq type_ids;
    DDS_OctetSeq continuation_point;
} DDS_XTypes_TypeLookup_getTypeDependencies_In;

/* The unions of the calls keep every case side by side: each case stays
 * initialized whatever _d selects, and only the selected one travels. */
typedef struct DDS_XTypes_TypeLookup_Call {
    DDS_Long _d;
    struct {
        DDS_XTypes_TypeLookup_getTypes_In getTypes;
        DDS_XTypes_TypeLookup_getTypeDependencies_In getTypeDependencies;
    } _u;
} DDS_XTypes_TypeLookup_Call;

typedef struct DDS_XTypes_TypeLookup_Request {
    DDS_RequestHeader header;
    DDS_XTypes_TypeLookup_Call data;
} DDS_XTypes_TypeLookup_Request;

typedef struct DDS_XTypes_TypeLookup_getTypes_Out {
    DDS_XTypes_TypeIdentifierTypeObjectPairSeq types;
    DDS_XTypes_TypeIdentifierPairSeq complete_to_minimal;
} DDS_XTypes_TypeLookup_getTypes_Out;

/* A result holds its result only when _d is 0; any other _d is an error
 * code. */
typedef struct DDS_XTypes_TypeLookup_getTypes_Result {
    DDS_Long _d;
    struct {
        DDS_XTypes_TypeLookup_getTypes_Out result;
    } _u;
} DDS_XTypes_TypeLookup_getTypes_Result;

typedef struct DDS_XTypes_TypeLookup_getTypeDependencies_Out {
    DDS_XTypes_TypeIdentifierWithSizeSeq dependent_typeids;
    DDS_OctetSeq continuation_point;
} DDS_XTypes_TypeLookup_getTypeDependencies_Out;

typedef struct DDS_XTypes_TypeLookup_getTypeDependencies_Result {
    DDS_Builtin_ReturnCode_t _d;
    struct {
        DDS_XTypes_TypeLookup_getTypeDependencies_Out result;
    } _u;
} DDS_XTypes_TypeLookup_getTypeDependencies_Result;

typedef struct DDS_XTypes_TypeLookup_Return {
    DDS_Long _d;
    struct {
        DDS_XTypes_TypeLookup_getTypes_Result getType;
        DDS_XTypes_TypeLookup_getTypeDependencies_Result getTypeDependencies;
    } _u;
} DDS_XTypes_TypeLookup_Return;

/* The member the type code calls "return". */
typedef struct DDS_XTypes_TypeLookup_Reply {
    DDS_ReplyHeader header;
    DDS_XTypes_TypeLookup_Return _return;
} DDS_XTypes_TypeLookup_Reply;

DDS_SEQUENCE_DECLARE(DDS_XTypes_TypeLookup_RequestSeq, DDS_XTypes_TypeLookup_Request, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_XTypes_TypeLookup_ReplySeq, DDS_XTypes_TypeLookup_Reply, DDS_C_API)
DDS_CHANNEL_TYPE_DECLARE(DDS_XTypes_TypeLookup_Request)
DDS_CHANNEL_TYPE_DECLARE(DDS_XTypes_TypeLookup_Reply)
DDS_DATAWRITER_DECLARE(DDS_XTypes_TypeLookup_RequestDataWriter, DDS_XTypes_TypeLookup_Request, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_XTypes_TypeLookup_RequestDataReader, DDS_XTypes_TypeLookup_RequestSeq,
                       DDS_XTypes_TypeLookup_Request, DDS_C_API)
DDS_DATAWRITER_DECLARE(DDS_XTypes_TypeLookup_ReplyDataWriter, DDS_XTypes_TypeLookup_Reply, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_XTypes_TypeLookup_ReplyDataReader, DDS_XTypes_TypeLookup_ReplySeq,
                       DDS_XTypes_TypeLookup_Reply, DDS_C_API)

DDS_C_BEGIN_DECLS
/* The identifier of a type: DDS_XTypes_EK_COMPLETE and the equivalence
 * hash of its type object. */
DDS_C_API DDS_Boolean DDS_XTypes_TypeIdentifier_from_typecode(DDS_XTypes_TypeIdentifier *id, const DDS_TypeCode *type);
/* The header a participant's type-lookup requests carry: its request
 * writer's GUID, an unknown sequence number and the instance name
 * "dds.builtin.TOS." with the participant's GUID in hexadecimal. */
DDS_C_API DDS_Boolean DDS_RequestHeader_from_participant_guid(DDS_RequestHeader *header, const DDS_GUID_t *participant);
/* The answer of participant to request, from the types registered with
 * it: a getTypes reply lists the identifiers it knows with their type
 * objects; any other call is answered REMOTE_EX_UNSUPPORTED. */
DDS_C_API DDS_ReturnCode_t DDS_XTypes_TypeLookup_answer(DDS_DomainParticipant *participant,
                                                        const DDS_XTypes_TypeLookup_Request *request,
                                                        DDS_XTypes_TypeLookup_Reply *reply);
DDS_C_END_DECLS

/* ---------------------------------------- participant generic messages */

#define DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME "ParticipantGenericMessage"
#define DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME "DCPSParticipantStatelessMessage"
#define DDS_PARTICIPANT_TRUSTED_VOLATILE_MESSAGE_TOPIC_NAME "DCPSParticipantVolatileMessageSecure"

/* DDS_ParticipantGenericMessage and DDS_MessageIdentity are the records of
 * the security header; on the wire the properties of a message's data
 * holders travel without their propagate flags. */
DDS_SEQUENCE_DECLARE(DDS_ParticipantGenericMessageSeq, DDS_ParticipantGenericMessage, DDS_C_API)
DDS_CHANNEL_TYPE_DECLARE(DDS_ParticipantGenericMessage)
DDS_DATAWRITER_DECLARE(DDS_ParticipantGenericMessageDataWriter, DDS_ParticipantGenericMessage, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_ParticipantGenericMessageDataReader, DDS_ParticipantGenericMessageSeq,
                       DDS_ParticipantGenericMessage, DDS_C_API)

/* The kind of a generic message, a string the sample owns. */
typedef char *DDS_GenericMessageClassId;

DDS_C_BEGIN_DECLS

/* The alias "DDS::GenericMessageClassId" of an unbounded string. */
DDS_C_API DDS_TypeCode *DDS_GenericMessageClassId_get_typecode(void);
/* An empty string; FALSE for NULL or when it cannot be allocated. */
DDS_C_API DDS_Boolean DDS_GenericMessageClassId_initialize(DDS_GenericMessageClassId *self);
/* Without allocate_memory a NULL string stays NULL (TRUE) and another
 * becomes empty in place. */
DDS_C_API DDS_Boolean DDS_GenericMessageClassId_initialize_ex(DDS_GenericMessageClassId *self,
                                                              DDS_Boolean allocate_pointers,
                                                              DDS_Boolean allocate_memory);
DDS_C_API DDS_Boolean DDS_GenericMessageClassId_initialize_w_params(DDS_GenericMessageClassId *self,
                                                                    const DDS_TypeAllocationParams_t *params);
/* Free the string and leave NULL (_w_params: nothing when params is NULL). */
DDS_C_API void DDS_GenericMessageClassId_finalize(DDS_GenericMessageClassId *self);
DDS_C_API void DDS_GenericMessageClassId_finalize_ex(DDS_GenericMessageClassId *self, DDS_Boolean delete_pointers);
DDS_C_API void DDS_GenericMessageClassId_finalize_w_params(DDS_GenericMessageClassId *self,
                                                           const DDS_TypeDeallocationParams_t *params);
/* TRUE always. */
DDS_C_API DDS_Boolean DDS_GenericMessageClassId_finalize_w_return(DDS_GenericMessageClassId *self);
/* A string has no optional member: nothing to do. */
DDS_C_API void DDS_GenericMessageClassId_finalize_optional_members(DDS_GenericMessageClassId *self,
                                                                   DDS_Boolean delete_pointers);
/* Replaces *dst with a copy of *src; FALSE for NULL arguments or when the
 * copy cannot be allocated. */
DDS_C_API DDS_Boolean DDS_GenericMessageClassId_copy(DDS_GenericMessageClassId *dst,
                                                     const DDS_GenericMessageClassId *src);

/* Zero GUID and sequence number; FALSE for NULL. */
DDS_C_API DDS_Boolean DDS_MessageIdentity_initialize(DDS_MessageIdentity *self);
/* FALSE, writing nothing, when either argument is NULL. */
DDS_C_API DDS_Boolean DDS_MessageIdentity_copy(DDS_MessageIdentity *dst, const DDS_MessageIdentity *src);
/* A message identity owns nothing: nothing to release. */
DDS_C_API void DDS_MessageIdentity_finalize(DDS_MessageIdentity *self);

/* The CDR (encapsulation header first) of a whole sequence of data
 * holders, and back into an initialized sequence; the propagate flags of
 * their properties are not carried. buffer NULL: *length receives the
 * size; otherwise *length is the buffer's capacity on entry and the bytes
 * written on return. Failures are reported by the result alone. */
DDS_C_API DDS_Boolean DDS_DataHolderSeq_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                                const DDS_DataHolderSeq *seq);
DDS_C_API DDS_Boolean DDS_DataHolderSeq_deserialize_from_cdr_buffer(DDS_DataHolderSeq *seq, const char *buffer,
                                                                    DDS_UnsignedLong length);

DDS_C_END_DECLS

DDS_C_BEGIN_DECLS

/* The CDR of DDS_LocatorReachabilityData holding locators, into octets
 * (its length becomes exactly the serialized size), and back. */
DDS_C_API DDS_Boolean DDS_LocatorReachabilityHelper_locator_reachability_to_octet_seq(
    const DDS_LocatorReachabilityLocator_tSeq *locators, DDS_OctetSeq *octets);
DDS_C_API DDS_Boolean DDS_LocatorReachabilityHelper_locator_reachability_from_octet_seq(
    DDS_LocatorReachabilityLocator_tSeq *locators, const DDS_OctetSeq *octets);

/* ------------------------------------ QoS of builtin endpoints */

struct DDS_DataReaderQos;
struct DDS_DataWriterQos;

/* TRUE for the nine names reserved for builtin topics and channels:
 * "DCPSParticipant", "DCPSTopic", "DCPSPublication", "DCPSSubscription",
 * "DDSServiceRequest", "DCPSParticipantStatelessMessage",
 * "DCPSParticipantVolatileMessageSecure", "DDSTypeLookupServiceRequest"
 * and "DDSTypeLookupServiceReply" (case matters). */
DDS_C_API DDS_Boolean DDS_Builtin_is_builtin_topicI(const char *topic_name);
/* The QoS a reader of topic_name in participant starts from: the profile
 * of the builtin topic or channel of that name (the discovery readers with
 * their size-limit properties from the participant's resource limits), the
 * library default for any other name; XCDR the only representation. qos
 * must be initialized. FALSE (logged) on failure. */
DDS_C_API DDS_Boolean DDS_Builtin_getDefaultCacheDataReaderQos(struct DDS_DataReaderQos *qos,
                                                               DDS_DomainParticipant *participant,
                                                               const char *topic_name);
/* The QoS of the builtin writer of "DDSServiceRequest" (secure selects the
 * secure writer's entity), "DCPSParticipantStatelessMessage" or an
 * instance-state response writer; FALSE (logged) for any other name. */
DDS_C_API DDS_Boolean DDS_Builtin_get_default_datawriter_qosI(struct DDS_DataWriterQos *qos, const char *topic_name,
                                                              DDS_Boolean secure);
/* OK when the reader QoS could be built, ERROR otherwise. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_builtin_datareader_qosI(DDS_DomainParticipant *self,
                                                                                     struct DDS_DataReaderQos *qos,
                                                                                     const char *topic_name);

/* ------------------------------------------------ topic-query bodies */

extern DDS_C_API const DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_SELECT_ALL;
extern DDS_C_API const DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER;

/* The wire form of a topic query and of its selection: mutable XCDR
 * parameter lists. buffer NULL: *length receives the size. */
DDS_C_API DDS_Boolean DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer_ex(
    char *buffer, DDS_UnsignedLong *length, const DDS_TopicQuerySelection *selection,
    DDS_DataRepresentationId_t representation);
DDS_C_API DDS_Boolean DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                                          const DDS_TopicQueryData *data,
                                                                          DDS_DataRepresentationId_t representation);
/* An absent filter class name reads as NULL. */
DDS_C_API DDS_Boolean DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(DDS_TopicQueryData *data, const char *buffer,
                                                                           DDS_UnsignedLong length);
DDS_C_API DDS_Boolean DDS_TopicQueryHelper_topic_query_to_octet_seq(const DDS_TopicQueryData *data,
                                                                    DDS_OctetSeq *octets);
DDS_C_API DDS_Boolean DDS_TopicQueryHelper_topic_query_from_octet_seq(DDS_TopicQueryData *data,
                                                                      const DDS_OctetSeq *octets);
/* FALSE (logged) unless the request's service id is that of topic queries. */
DDS_C_API DDS_Boolean DDS_TopicQueryHelper_topic_query_data_from_service_request(DDS_TopicQueryData *data,
                                                                                 const DDS_ServiceRequest *request);
/* The MD5 digest of the selection's CDR followed by the two GUIDs and the
 * counter (8 bytes, little endian). */
DDS_C_API DDS_ReturnCode_t DDS_TopicQueryHelper_compute_topic_query_guid(DDS_GUID_t *guid,
                                                                         const DDS_TopicQuerySelection *selection,
                                                                         const DDS_GUID_t *first,
                                                                         const DDS_GUID_t *second,
                                                                         DDS_UnsignedLongLong counter);
DDS_C_API DDS_Boolean DDS_TopicQuerySelection_equals(const DDS_TopicQuerySelection *left,
                                                     const DDS_TopicQuerySelection *right);
DDS_C_API DDS_Boolean DDS_TopicQueryData_equals(const DDS_TopicQueryData *left, const DDS_TopicQueryData *right);

DDS_C_END_DECLS

#endif
