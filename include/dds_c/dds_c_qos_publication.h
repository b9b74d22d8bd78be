/* Policies of how samples leave a writer (publish mode, asynchronous
 * publisher, batching, transfer mode) and of the services and user objects
 * of entities. */
#ifndef dds_c_qos_publication_h
#define dds_c_qos_publication_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_xml_helper.h"
#include "dds_c/dds_c_qos_thread.h"

/* Declares the policy records that govern how a writer's samples go out, together with a few
   settings of entities in general, and the calls that compare them and write them to XML. What a
   policy holds decides which calls it has. The two that hold a string or thread settings come with
   initialize, finalize and copy, because their memory has an owner. Batch, transfer mode, service
   and user objects hold plain values, so they have equality and save only, and a struct assignment
   copies them whole. The service kind can also be converted to and from the core's number. */
DDS_C_BEGIN_DECLS

/* ---- Publish mode ---------------------------------------------------------- */

typedef DDS_Long DDS_PublishModeQosPolicyKind;
/* The kind type is DDS_Long and the constants sit in an unnamed enum, so the field keeps the width
   of DDS_Long whatever size a compiler picks for enums. The price is that the compiler accepts any
   number in a kind field, so a switch over it needs a default branch. */
enum { DDS_SYNCHRONOUS_PUBLISH_MODE_QOS = 0, DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS = 1 };

/* dds_c_qos_transport.h defines these two macros as well, behind #ifndef, for its channel
   priorities. When that header comes first, the lines here redefine them, which C allows only
   while both texts are identical. A changed value must therefore change in both headers. */
#define DDS_PUBLICATION_PRIORITY_UNDEFINED 0
#define DDS_PUBLICATION_PRIORITY_AUTOMATIC (-1)

/* The builtin flow-controller names. A policy whose name is one of these
 * pointers does not own it. */
extern DDS_C_API const char *const DDS_DEFAULT_FLOW_CONTROLLER_NAME;
extern DDS_C_API const char *const DDS_FIXED_RATE_FLOW_CONTROLLER_NAME;
extern DDS_C_API const char *const DDS_ON_DEMAND_FLOW_CONTROLLER_NAME;

typedef struct DDS_PublishModeQosPolicy {
    DDS_PublishModeQosPolicyKind kind;
    /* Either one of the builtin pointers or a string the policy owns. Ownership hangs on the
       pointer and not on the text: a private copy that spells a builtin name still has to be
       released. The builtin names are const, so storing one here takes a cast and nothing may
       write through this field. */
    char *flow_controller_name;
    DDS_Long priority;
} DDS_PublishModeQosPolicy;

/* Has to run before any call that may release the name. DDS_PublishModeQosPolicy_free_name judges
   the pointer it finds, and an unset one would pass for an owned string. */
DDS_C_API void DDS_PublishModeQosPolicy_initialize(DDS_PublishModeQosPolicy *self);
DDS_C_API void DDS_PublishModeQosPolicy_finalize(DDS_PublishModeQosPolicy *self);
/* Releases the name (unless builtin) without checking self. */
DDS_C_API void DDS_PublishModeQosPolicy_free_name(DDS_PublishModeQosPolicy *self);
/* Use this in place of a struct assignment, which would leave two policies holding the same owned
   name and release it twice when both are finalized. */
DDS_C_API DDS_PublishModeQosPolicy *DDS_PublishModeQosPolicy_copy(DDS_PublishModeQosPolicy *self,
                                                                  const DDS_PublishModeQosPolicy *src);
DDS_C_API DDS_Boolean DDS_PublishModeQosPolicy_equals(const DDS_PublishModeQosPolicy *a,
                                                      const DDS_PublishModeQosPolicy *b);
/* The caller supplies the tag here, while the asynchronous publisher, batch, transfer mode and
   service policies have no such parameter. */
DDS_C_API void DDS_PublishModeQosPolicy_save(const char *tag, const DDS_PublishModeQosPolicy *self,
                                             const DDS_PublishModeQosPolicy *base, DDS_Boolean commented,
                                             OVXXMLSaveContext *context);

/* ---- Asynchronous publisher ------------------------------------------------ */

typedef DDS_Long DDS_AsynchronousPublisherBlockingKind;
enum { DDS_SEMAPHORE_BLOCKING_KIND = 0, DDS_SPIN_BLOCKING_KIND = 1 };

/* Embeds three complete thread settings, each with its own CPU list and list buffer. A byte copy
   of the record would share three buffers between two owners, so it has to go through the copy and
   finalize calls below. */
typedef struct DDS_AsynchronousPublisherQosPolicy {
    /* The three disable flags are worded negatively: a record filled with zeros has none of the
       three activities disabled. */
    DDS_Boolean disable_asynchronous_write;
    DDS_ThreadSettings_t thread;
    DDS_Boolean disable_asynchronous_batch;
    DDS_ThreadSettings_t asynchronous_batch_thread;
    /* Belongs to the batch thread alone; the other two threads have no blocking kind in this
       record. */
    DDS_AsynchronousPublisherBlockingKind asynchronous_batch_blocking_kind;
    DDS_Boolean disable_topic_query_publication;
    DDS_ThreadSettings_t topic_query_publication_thread;
} DDS_AsynchronousPublisherQosPolicy;

DDS_C_API void DDS_AsynchronousPublisherQosPolicy_initialize(DDS_AsynchronousPublisherQosPolicy *self);
DDS_C_API void DDS_AsynchronousPublisherQosPolicy_finalize(DDS_AsynchronousPublisherQosPolicy *self);
DDS_C_API DDS_AsynchronousPublisherQosPolicy *DDS_AsynchronousPublisherQosPolicy_copy(
    DDS_AsynchronousPublisherQosPolicy *self, const DDS_AsynchronousPublisherQosPolicy *src);
/* FALSE when either argument is NULL. */
DDS_C_API DDS_Boolean DDS_AsynchronousPublisherQosPolicy_equals(const DDS_AsynchronousPublisherQosPolicy *a,
                                                                const DDS_AsynchronousPublisherQosPolicy *b);
/* Takes the same include_hidden_fields flag as DDS_ThreadSettings_save, whose record has a hidden
   field, num_uses, and is embedded here three times. */
DDS_C_API void DDS_AsynchronousPublisherQosPolicy_save(const DDS_AsynchronousPublisherQosPolicy *self,
                                                       const DDS_AsynchronousPublisherQosPolicy *base,
                                                       DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context);

/* ---- Batch and transfer mode ------------------------------------------------ */

typedef struct DDS_BatchQosPolicy {
    DDS_Boolean enable;
    DDS_Long max_data_bytes;
    DDS_Long max_meta_data_bytes;
    DDS_Long max_samples;
    DDS_Duration_t max_flush_delay;
    DDS_Duration_t source_timestamp_resolution;
    DDS_Boolean thread_safe_write;
} DDS_BatchQosPolicy;

/* A record of its own for a single flag, with its own equality call, so that the settings of one
   transfer mode can be compared apart from the policy around them. */
typedef struct DDS_DataWriterShmemRefTransferModeSettings {
    DDS_Boolean enable_data_consistency_check;
} DDS_DataWriterShmemRefTransferModeSettings;

typedef struct DDS_DataWriterTransferModeQosPolicy {
    DDS_DataWriterShmemRefTransferModeSettings shmem_ref_settings;
} DDS_DataWriterTransferModeQosPolicy;

/* TRUE for the same pointer, else every field equal. */
DDS_C_API DDS_Boolean DDS_BatchQosPolicy_equals(const DDS_BatchQosPolicy *a, const DDS_BatchQosPolicy *b);
DDS_C_API void DDS_BatchQosPolicy_save(const DDS_BatchQosPolicy *self, const DDS_BatchQosPolicy *base,
                                       OVXXMLSaveContext *context);
DDS_C_API DDS_Boolean DDS_DataWriterTransferModeQosPolicy_equals(const DDS_DataWriterTransferModeQosPolicy *a,
                                                                 const DDS_DataWriterTransferModeQosPolicy *b);
DDS_C_API DDS_Boolean DDS_DataWriterShmemRefTransferModeSettings_equals(
    const DDS_DataWriterShmemRefTransferModeSettings *a, const DDS_DataWriterShmemRefTransferModeSettings *b);
DDS_C_API void DDS_DataWriterTransferModeQosPolicy_save(const DDS_DataWriterTransferModeQosPolicy *self,
                                                        const DDS_DataWriterTransferModeQosPolicy *base,
                                                        OVXXMLSaveContext *context);

/* ---- Service and user objects ----------------------------------------------- */

typedef DDS_Long DDS_ServiceQosPolicyKind;
/* The numbers are part of the contract with the core, since the conversion hands them over
   unchanged: DDS_SERVICE_3_QOS arrives there as 3, while 10 is refused. Renumbering a constant
   would silently select another core kind, and a tenth service would need the accepted range
   widened too. */
enum {
    DDS_NO_SERVICE_QOS = 0,
    DDS_SERVICE_1_QOS = 1,
    DDS_SERVICE_2_QOS = 2,
    DDS_SERVICE_3_QOS = 3,
    DDS_SERVICE_4_QOS = 4,
    DDS_SERVICE_5_QOS = 5,
    DDS_SERVICE_6_QOS = 6,
    DDS_SERVICE_7_QOS = 7,
    DDS_SERVICE_8_QOS = 8,
    DDS_SERVICE_9_QOS = 9
};

typedef struct DDS_ServiceQosPolicy {
    DDS_ServiceQosPolicyKind kind;
} DDS_ServiceQosPolicy;

typedef struct DDS_UserObjectSettings_t {
    DDS_Long size;
    DDS_Long alignment;
} DDS_UserObjectSettings_t;

/* Eleven size and alignment pairs, one for each kind of object, with no pointers among them. That
   makes 22 DDS_Long values, or 88 bytes at 4 bytes each. */
typedef struct DDS_UserObjectQosPolicy {
    DDS_UserObjectSettings_t participant_user_object;
    DDS_UserObjectSettings_t topic_user_object;
    DDS_UserObjectSettings_t content_filtered_topic_user_object;
    DDS_UserObjectSettings_t publisher_user_object;
    DDS_UserObjectSettings_t data_writer_user_object;
    DDS_UserObjectSettings_t subscriber_user_object;
    DDS_UserObjectSettings_t data_reader_user_object;
    DDS_UserObjectSettings_t read_condition_user_object;
    DDS_UserObjectSettings_t query_condition_user_object;
    DDS_UserObjectSettings_t index_condition_user_object;
    DDS_UserObjectSettings_t flow_controller_user_object;
} DDS_UserObjectQosPolicy;

DDS_C_API DDS_Boolean DDS_ServiceQosPolicy_equals(const DDS_ServiceQosPolicy *a, const DDS_ServiceQosPolicy *b);
DDS_C_API void DDS_ServiceQosPolicy_save(const DDS_ServiceQosPolicy *self, const DDS_ServiceQosPolicy *base,
                                         DDS_Boolean commented, OVXXMLSaveContext *context);
/* Kinds 0 to 9 pass unchanged; any other gives DDS_RETCODE_BAD_PARAMETER. */
DDS_C_API DDS_ReturnCode_t DDS_ServiceQosPolicy_to_presentation_service_kind(const DDS_ServiceQosPolicy *self,
                                                                             DDS_Long *core_kind);
/* The return code reports a refused number, so check it before reading self->kind. */
DDS_C_API DDS_ReturnCode_t DDS_ServiceQosPolicy_from_presentation_service_kind(DDS_ServiceQosPolicy *self,
                                                                               DDS_Long core_kind);

DDS_C_API DDS_Boolean DDS_UserObjectSettings_equals(const DDS_UserObjectSettings_t *a,
                                                    const DDS_UserObjectSettings_t *b);
DDS_C_API DDS_Boolean DDS_UserObjectQosPolicy_equals(const DDS_UserObjectQosPolicy *a,
                                                     const DDS_UserObjectQosPolicy *b);
DDS_C_API void DDS_UserObjectSettings_save(const char *tag, const DDS_UserObjectSettings_t *self,
                                           const DDS_UserObjectSettings_t *base, OVXXMLSaveContext *context);
DDS_C_API void DDS_UserObjectQosPolicy_save(const DDS_UserObjectQosPolicy *self, const DDS_UserObjectQosPolicy *base,
                                            DDS_Boolean commented, OVXXMLSaveContext *context);

DDS_C_END_DECLS

#endif
