/* The statuses of data writers and data readers beyond their listeners:
 * the extension status records, the value operations of every writer and
 * reader status, the getters with their _ex forms, and the setters that
 * store a status value into the writer or reader.
 *
 * Value operations. Every status below, and each writer and reader status
 * of dds_c_publication.h, dds_c_subscription.h and dds_c_infrastructure.h,
 * has:
 *   _initialize (self): the initial value (counts 0, handles
 *       DDS_HANDLE_NIL, sequence numbers DDS_SEQUENCE_NUMBER_UNKNOWN, an
 *       empty policies sequence);
 *   _finalize (self): releases the policies sequence of the
 *       incompatible-QoS statuses; nothing for the others;
 *   _copy (self, source): every member; for the incompatible-QoS statuses
 *       DDS_RETCODE_OUT_OF_RESOURCES (logged) when the policies cannot be
 *       copied into self's sequence;
 *   _equals (left, right): TRUE when both are NULL or every member is
 *       equal, FALSE when only one is NULL. Handles compare as
 *       DDS_InstanceHandle_equals does; sequence numbers on both halves.
 * A NULL self or source gives DDS_RETCODE_BAD_PARAMETER (logged, naming
 * "self" or "source").
 *
 * Within one process the core does not run the reliable protocol: the
 * protocol statuses and the reliable-reader-activity and service-request
 * statuses hold zeros (sequence numbers unknown) unless a setter stored a
 * value. The cache statuses and the reliable-writer-cache status follow
 * the writer's history and the reader's cache, as told at each record. */
#ifndef dds_c_endpoint_status_h
#define dds_c_endpoint_status_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_infrastructure.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"

DDS_C_BEGIN_DECLS

/* ---- Writer extension records ------------------------------------------ */

/* DDS_ReliableWriterCacheChangedStatus and
 * DDS_ReliableReaderActivityChangedStatus are in dds_c_publication.h: the
 * writer listener's callbacks take them. */

typedef struct DDS_ServiceRequestAcceptedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long current_count;
    DDS_Long current_count_change;
    DDS_InstanceHandle_t last_request_handle;
    DDS_Long service_id;
} DDS_ServiceRequestAcceptedStatus;

/* The writer's history. The fields are numbered; what each counts:
 *   cache_status_1  sample count: the samples the history holds (writes,
 *                   disposes and unregistrations not yet released)
 *   cache_status_2  sample count peak: the most it held
 *   cache_status_3  alive instance count
 *   cache_status_4  disposed instance count
 *   cache_status_5  unregistered instance count
 *   cache_status_6 to 8  not maintained: kept as a setter stored them. */
typedef struct DDS_DataWriterCacheStatus {
    DDS_LongLong cache_status_1;
    DDS_LongLong cache_status_2;
    DDS_LongLong cache_status_3;
    DDS_LongLong cache_status_4;
    DDS_LongLong cache_status_5;
    DDS_LongLong cache_status_6;
    DDS_LongLong cache_status_7;
    DDS_LongLong cache_status_8;
} DDS_DataWriterCacheStatus;

typedef struct DDS_DataWriterProtocolStatus {
    DDS_LongLong protocol_counter_1;
    DDS_LongLong protocol_counter_2;
    DDS_LongLong protocol_counter_3;
    DDS_LongLong protocol_counter_4;
    DDS_LongLong protocol_counter_5;
    DDS_LongLong protocol_counter_6;
    DDS_LongLong protocol_counter_7;
    DDS_LongLong protocol_counter_8;
    DDS_LongLong protocol_counter_9;
    DDS_LongLong protocol_counter_10;
    DDS_LongLong protocol_counter_11;
    DDS_LongLong protocol_counter_12;
    DDS_LongLong protocol_counter_13;
    DDS_LongLong protocol_counter_14;
    DDS_LongLong protocol_counter_15;
    DDS_LongLong protocol_counter_16;
    DDS_LongLong protocol_counter_17;
    DDS_LongLong protocol_counter_18;
    DDS_LongLong protocol_counter_19;
    DDS_LongLong protocol_counter_20;
    DDS_LongLong protocol_counter_21;
    DDS_LongLong protocol_counter_22;
    DDS_LongLong protocol_counter_23;
    DDS_LongLong protocol_counter_24;
    DDS_LongLong protocol_counter_25;
    DDS_LongLong protocol_counter_26;
    DDS_LongLong protocol_counter_27;
    DDS_LongLong protocol_counter_28;
    DDS_LongLong protocol_counter_29;
    DDS_LongLong protocol_counter_30;
    DDS_Long protocol_value;
    DDS_SequenceNumber_t protocol_sequence_1;
    DDS_SequenceNumber_t protocol_sequence_2;
    DDS_SequenceNumber_t protocol_sequence_3;
    DDS_SequenceNumber_t protocol_sequence_4;
    DDS_SequenceNumber_t protocol_sequence_5;
    DDS_SequenceNumber_t protocol_sequence_6;
    DDS_InstanceHandle_t protocol_handle;
    DDS_SequenceNumber_t protocol_sequence_7;
    DDS_LongLong protocol_counter_31;
    DDS_LongLong protocol_counter_32;
    DDS_LongLong protocol_counter_33;
    DDS_LongLong protocol_counter_34;
    DDS_LongLong protocol_counter_35;
    DDS_LongLong protocol_counter_36;
} DDS_DataWriterProtocolStatus;

/* ---- Reader extension records ------------------------------------------ */

/* The reader's cache. The fields are numbered; what each counts:
 *   cache_status_1  sample count: the samples the cache holds, read or not,
 *                   not yet taken (samples without data included)
 *   cache_status_2  sample count peak: the most it held
 *   cache_status_3  alive instance count
 *   cache_status_4  disposed instance count (NOT_ALIVE_DISPOSED)
 *   cache_status_5  no-writers instance count (NOT_ALIVE_NO_WRITERS)
 *   cache_status_6 to 21  not maintained: kept as a setter stored them. */
typedef struct DDS_DataReaderCacheStatus {
    DDS_LongLong cache_status_1;
    DDS_LongLong cache_status_2;
    DDS_LongLong cache_status_3;
    DDS_LongLong cache_status_4;
    DDS_LongLong cache_status_5;
    DDS_LongLong cache_status_6;
    DDS_LongLong cache_status_7;
    DDS_LongLong cache_status_8;
    DDS_LongLong cache_status_9;
    DDS_LongLong cache_status_10;
    DDS_LongLong cache_status_11;
    DDS_LongLong cache_status_12;
    DDS_LongLong cache_status_13;
    DDS_LongLong cache_status_14;
    DDS_LongLong cache_status_15;
    DDS_LongLong cache_status_16;
    DDS_LongLong cache_status_17;
    DDS_LongLong cache_status_18;
    DDS_LongLong cache_status_19;
    DDS_LongLong cache_status_20;
    DDS_LongLong cache_status_21;
} DDS_DataReaderCacheStatus;

/* The reader's own status always shows counters 9 to 12 as 0, the sequence
 * numbers unknown and protocol_value 0; the status of one matched
 * publication fills them. */
typedef struct DDS_DataReaderProtocolStatus {
    DDS_LongLong protocol_counter_1;
    DDS_LongLong protocol_counter_2;
    DDS_LongLong protocol_counter_3;
    DDS_LongLong protocol_counter_4;
    DDS_LongLong protocol_counter_5;
    DDS_LongLong protocol_counter_6;
    DDS_LongLong protocol_counter_7;
    DDS_LongLong protocol_counter_8;
    DDS_LongLong protocol_counter_9;
    DDS_LongLong protocol_counter_10;
    DDS_LongLong protocol_counter_11;
    DDS_LongLong protocol_counter_12;
    DDS_LongLong protocol_counter_13;
    DDS_LongLong protocol_counter_14;
    DDS_LongLong protocol_counter_15;
    DDS_LongLong protocol_counter_16;
    DDS_LongLong protocol_counter_17;
    DDS_LongLong protocol_counter_18;
    DDS_LongLong protocol_counter_19;
    DDS_LongLong protocol_counter_20;
    DDS_LongLong protocol_counter_21;
    DDS_LongLong protocol_counter_22;
    DDS_LongLong protocol_counter_23;
    DDS_LongLong protocol_counter_24;
    DDS_LongLong protocol_counter_25;
    DDS_LongLong protocol_counter_26;
    DDS_LongLong protocol_counter_27;
    DDS_LongLong protocol_counter_28;
    DDS_LongLong protocol_counter_29;
    DDS_LongLong protocol_counter_30;
    DDS_SequenceNumber_t protocol_sequence_1;
    DDS_SequenceNumber_t protocol_sequence_2;
    DDS_SequenceNumber_t protocol_sequence_3;
    DDS_Long protocol_value;
    DDS_LongLong protocol_counter_31;
    DDS_LongLong protocol_counter_32;
    DDS_LongLong protocol_counter_33;
    DDS_LongLong protocol_counter_34;
    DDS_LongLong protocol_counter_35;
    DDS_LongLong protocol_counter_36;
} DDS_DataReaderProtocolStatus;

/* ---- Value operations ---------------------------------------------------- */

#define DDS_ENDPOINT_STATUS_VALUE_OPS(STATUS)                                     \
    DDS_C_API DDS_ReturnCode_t STATUS##_initialize(STATUS *self);                 \
    DDS_C_API DDS_ReturnCode_t STATUS##_finalize(STATUS *self);                   \
    DDS_C_API DDS_ReturnCode_t STATUS##_copy(STATUS *self, const STATUS *source); \
    DDS_C_API DDS_Boolean STATUS##_equals(const STATUS *left, const STATUS *right);
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_LivelinessLostStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_OfferedDeadlineMissedStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_OfferedIncompatibleQosStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_PublicationMatchedStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_ReliableWriterCacheChangedStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_ReliableReaderActivityChangedStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_DataWriterProtocolStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_DataWriterCacheStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_ServiceRequestAcceptedStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_RequestedDeadlineMissedStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_RequestedIncompatibleQosStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_SampleRejectedStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_SampleLostStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_LivelinessChangedStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_SubscriptionMatchedStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_DataReaderCacheStatus)
DDS_ENDPOINT_STATUS_VALUE_OPS(DDS_DataReaderProtocolStatus)
#undef DDS_ENDPOINT_STATUS_VALUE_OPS
DDS_C_API DDS_Boolean DDS_ReliableWriterCacheEventCount_equals(const DDS_ReliableWriterCacheEventCount *left,
                                                               const DDS_ReliableWriterCacheEventCount *right);

/* ---- Writer getters -------------------------------------------------------
 * The public getter is its _ex form with clear TRUE: the change counts it
 * reports are reset, with the status's bit in the writer's status changes.
 * With clear FALSE nothing is reset. Each works on a writer not yet
 * enabled; ILLEGAL_OPERATION from a listener that may not enter the
 * writer's area; BAD_PARAMETER for a NULL writer or status. */

#define DDS_DATAWRITER_STATUS_GETTER_EX(NAME, STATUS)                                                      \
    DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_##NAME##_status_ex(DDS_DataWriter *self, STATUS *status, \
                                                                     DDS_Boolean clear);
DDS_DATAWRITER_STATUS_GETTER_EX(liveliness_lost, DDS_LivelinessLostStatus)
DDS_DATAWRITER_STATUS_GETTER_EX(offered_deadline_missed, DDS_OfferedDeadlineMissedStatus)
DDS_DATAWRITER_STATUS_GETTER_EX(offered_incompatible_qos, DDS_OfferedIncompatibleQosStatus)
DDS_DATAWRITER_STATUS_GETTER_EX(publication_matched, DDS_PublicationMatchedStatus)
DDS_DATAWRITER_STATUS_GETTER_EX(reliable_writer_cache_changed, DDS_ReliableWriterCacheChangedStatus)
DDS_DATAWRITER_STATUS_GETTER_EX(reliable_reader_activity_changed, DDS_ReliableReaderActivityChangedStatus)
DDS_DATAWRITER_STATUS_GETTER_EX(datawriter_protocol, DDS_DataWriterProtocolStatus)
DDS_DATAWRITER_STATUS_GETTER_EX(service_request_accepted, DDS_ServiceRequestAcceptedStatus)
#undef DDS_DATAWRITER_STATUS_GETTER_EX

DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_reliable_writer_cache_changed_status(
    DDS_DataWriter *self, DDS_ReliableWriterCacheChangedStatus *status);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_reliable_reader_activity_changed_status(
    DDS_DataWriter *self, DDS_ReliableReaderActivityChangedStatus *status);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_datawriter_protocol_status(DDS_DataWriter *self,
                                                                         DDS_DataWriterProtocolStatus *status);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_service_request_accepted_status(DDS_DataWriter *self,
                                                                              DDS_ServiceRequestAcceptedStatus *status);
/* No change counts, so no clear flag. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_datawriter_cache_status(DDS_DataWriter *self,
                                                                      DDS_DataWriterCacheStatus *status);
/* One matched reader's share: BAD_PARAMETER for a NULL or nil handle,
 * ERROR for a reader the writer has not matched. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(
    DDS_DataWriter *self, DDS_DataWriterProtocolStatus *status, const DDS_InstanceHandle_t *subscription_handle);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_ex(
    DDS_DataWriter *self, DDS_DataWriterProtocolStatus *status, const DDS_InstanceHandle_t *subscription_handle,
    DDS_Boolean clear);
/* One destination's share: ERROR within a process, where no reader is
 * reached through a locator. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator(
    DDS_DataWriter *self, DDS_DataWriterProtocolStatus *status, const DDS_Locator_t *locator);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator_ex(
    DDS_DataWriter *self, DDS_DataWriterProtocolStatus *status, const DDS_Locator_t *locator, DDS_Boolean clear);

/* ---- Writer setters -------------------------------------------------------
 * Store a status value into the writer; the following reads and events
 * start from it. The liveliness-lost, deadline, incompatible-QoS,
 * publication-matched, reliable-cache and reader-activity setters need an
 * enabled writer (NOT_ENABLED); the others are refused only inside a
 * listener that may not enter the writer's area (ILLEGAL_OPERATION). A
 * refusal by the writer gives its reason, never OK. */

#define DDS_DATAWRITER_STATUS_SETTER(NAME, STATUS) \
    DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_##NAME##_statusT(DDS_DataWriter *self, const STATUS *status);
DDS_DATAWRITER_STATUS_SETTER(liveliness_lost, DDS_LivelinessLostStatus)
DDS_DATAWRITER_STATUS_SETTER(offered_deadline_missed, DDS_OfferedDeadlineMissedStatus)
DDS_DATAWRITER_STATUS_SETTER(offered_incompatible_qos, DDS_OfferedIncompatibleQosStatus)
DDS_DATAWRITER_STATUS_SETTER(publication_matched, DDS_PublicationMatchedStatus)
DDS_DATAWRITER_STATUS_SETTER(reliable_writer_cache_changed, DDS_ReliableWriterCacheChangedStatus)
DDS_DATAWRITER_STATUS_SETTER(reliable_reader_activity_changed, DDS_ReliableReaderActivityChangedStatus)
DDS_DATAWRITER_STATUS_SETTER(datawriter_cache, DDS_DataWriterCacheStatus)
DDS_DATAWRITER_STATUS_SETTER(datawriter_protocol, DDS_DataWriterProtocolStatus)
DDS_DATAWRITER_STATUS_SETTER(service_request_accepted, DDS_ServiceRequestAcceptedStatus)
#undef DDS_DATAWRITER_STATUS_SETTER
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_matched_subscription_datawriter_protocol_statusT(
    DDS_DataWriter *self, const DDS_DataWriterProtocolStatus *status, const DDS_InstanceHandle_t *subscription_handle);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_matched_subscription_datawriter_protocol_status_by_locatorT(
    DDS_DataWriter *self, const DDS_DataWriterProtocolStatus *status, const DDS_Locator_t *locator);

/* ---- Reader getters -------------------------------------------------------
 * As the writer's; the standard ones are in dds_c_subscription.h. */

DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_datareader_protocol_status(DDS_DataReader *self,
                                                                         DDS_DataReaderProtocolStatus *status);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_datareader_protocol_status_ex(DDS_DataReader *self,
                                                                            DDS_DataReaderProtocolStatus *status,
                                                                            DDS_Boolean clear);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_datareader_cache_status(DDS_DataReader *self,
                                                                      DDS_DataReaderCacheStatus *status);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_datareader_cache_status_ex(DDS_DataReader *self,
                                                                         DDS_DataReaderCacheStatus *status);
/* BAD_PARAMETER for a NULL or nil handle, ERROR for a writer the reader
 * has not matched. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_matched_publication_datareader_protocol_status(
    DDS_DataReader *self, DDS_DataReaderProtocolStatus *status, const DDS_InstanceHandle_t *publication_handle);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_matched_publication_datareader_protocol_status_ex(
    DDS_DataReader *self, DDS_DataReaderProtocolStatus *status, const DDS_InstanceHandle_t *publication_handle,
    DDS_Boolean clear);

/* ---- Reader setters -------------------------------------------------------
 * As the writer's: the six standard statuses need an enabled reader, the
 * extension ones only the callback guard. A sample-rejected reason other
 * than 0 to 3, 6, 9 and 10 is refused (ERROR, nothing stored); a
 * sample-lost reason other than 0 to 16 is stored as 0. */

#define DDS_DATAREADER_STATUS_SETTER(NAME, STATUS) \
    DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_##NAME##_statusT(DDS_DataReader *self, const STATUS *status);
DDS_DATAREADER_STATUS_SETTER(requested_deadline_missed, DDS_RequestedDeadlineMissedStatus)
DDS_DATAREADER_STATUS_SETTER(requested_incompatible_qos, DDS_RequestedIncompatibleQosStatus)
DDS_DATAREADER_STATUS_SETTER(sample_rejected, DDS_SampleRejectedStatus)
DDS_DATAREADER_STATUS_SETTER(sample_lost, DDS_SampleLostStatus)
DDS_DATAREADER_STATUS_SETTER(liveliness_changed, DDS_LivelinessChangedStatus)
DDS_DATAREADER_STATUS_SETTER(subscription_matched, DDS_SubscriptionMatchedStatus)
DDS_DATAREADER_STATUS_SETTER(datareader_cache, DDS_DataReaderCacheStatus)
DDS_DATAREADER_STATUS_SETTER(datareader_protocol, DDS_DataReaderProtocolStatus)
#undef DDS_DATAREADER_STATUS_SETTER
DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_matched_publication_datareader_protocol_statusT(
    DDS_DataReader *self, const DDS_DataReaderProtocolStatus *status, const DDS_InstanceHandle_t *publication_handle);

DDS_C_END_DECLS

#endif /* dds_c_endpoint_status_h */
