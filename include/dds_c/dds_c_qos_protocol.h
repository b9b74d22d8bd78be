/* Reliable protocol settings of data writers and data readers, and the
 * protocol policies of the writer and reader QoS that hold them. */
#ifndef dds_c_qos_protocol_h
#define dds_c_qos_protocol_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_xml_helper.h"

/* Holds the tunable settings of the RTPS reliability protocol as plain values, one structure for
   the writing side and one for the reading side. Each structure is embedded by value in the
   protocol policy of its side, so a policy owns its reliable settings and no separate allocation
   or null check is involved. Copy, equals and save are declared for the embedded structures, while
   the policies declare only equals and save. Saving takes a base to compare against and writes
   into a context that the caller supplies. */
DDS_C_BEGIN_DECLS

/* ---- Reliable writer ------------------------------------------------------ */

typedef struct DDS_RtpsReliableWriterProtocol_t {
    DDS_Long low_watermark;
    DDS_Long high_watermark;
    /* A heartbeat tells readers which sequence numbers the writer has available, so they can
       request the missing ones. A shorter period reveals losses sooner but costs more traffic. */
    DDS_Duration_t heartbeat_period;
    DDS_Duration_t fast_heartbeat_period;
    DDS_Duration_t late_joiner_heartbeat_period;
    DDS_Duration_t virtual_heartbeat_period;
    DDS_Long samples_per_virtual_heartbeat;
    DDS_Long max_heartbeat_retries;
    DDS_Boolean inactivate_nonprogressing_readers;
    DDS_Long heartbeats_per_max_samples;
    /* The minimum and maximum bound how long the writer waits before answering a NACK, so the
       minimum must not exceed the maximum. With 0 and 200 ms, a repair leaves somewhere within
       that range. */
    DDS_Duration_t min_nack_response_delay;
    DDS_Duration_t max_nack_response_delay;
    DDS_Duration_t nack_suppression_duration;
    DDS_Long max_bytes_per_nack_response;
    /* Without positive acknowledgments the writer cannot learn that a sample arrived, so the time
       it keeps the sample stands in for that knowledge. Too short a time drops samples that a late
       NACK could still ask for. */
    DDS_Duration_t disable_positive_acks_min_sample_keep_duration;
    DDS_Duration_t disable_positive_acks_max_sample_keep_duration;
    /* Equality covers this field too, so two settings can compare unequal although their XML,
       saved without hidden fields, looks the same. */
    DDS_Duration_t disable_positive_acks_sample_min_separation; /* hidden */
    DDS_Boolean disable_positive_acks_enable_adaptive_sample_keep_duration;
    DDS_Boolean disable_positive_acks_enable_spin_wait;
    DDS_Long disable_positive_acks_decrease_sample_keep_duration_factor;
    DDS_Long disable_positive_acks_increase_sample_keep_duration_factor;
    /* The two sizes bound the send window, so keep the minimum at or below the maximum. When both
       are 32, the window has no room to grow or shrink. */
    DDS_Long min_send_window_size;
    DDS_Long max_send_window_size;
    DDS_Duration_t send_window_update_period;
    DDS_Long send_window_increase_factor;
    DDS_Long send_window_decrease_factor;
    DDS_Boolean enable_multicast_periodic_heartbeat;
    DDS_Long multicast_resend_threshold;
    DDS_Boolean disable_repair_piggyback_heartbeat;
} DDS_RtpsReliableWriterProtocol_t;

typedef struct DDS_DataWriterProtocolQosPolicy {
    DDS_GUID_t virtual_guid;
    DDS_UnsignedLong rtps_object_id;
    /* When false, new samples are only announced by heartbeats and are sent once a reader requests
       them. */
    DDS_Boolean push_on_write;
    DDS_Boolean disable_positive_acks;
    DDS_Boolean disable_inline_keyhash;
    DDS_Boolean serialize_key_with_dispose;
    DDS_Boolean propagate_app_ack_with_no_response;
    DDS_RtpsReliableWriterProtocol_t rtps_reliable_writer;
    DDS_SequenceNumber_t initial_virtual_sequence_number;
    DDS_Boolean vendor_specific_entity; /* hidden */
    DDS_Boolean meta_entity;            /* hidden */
} DDS_DataWriterProtocolQosPolicy;

/* Copies every field; returns dst. */
DDS_C_API DDS_RtpsReliableWriterProtocol_t *DDS_RtpsReliableWriterProtocol_copy(
    DDS_RtpsReliableWriterProtocol_t *dst, const DDS_RtpsReliableWriterProtocol_t *src);
/* Every field equal; two infinite durations are equal. */
DDS_C_API DDS_Boolean DDS_RtpsReliableWriterProtocol_equals(const DDS_RtpsReliableWriterProtocol_t *a,
                                                            const DDS_RtpsReliableWriterProtocol_t *b);
/* commented wraps the whole element in a comment; include_hidden_fields
 * writes the hidden field whenever it differs from the base. */
DDS_C_API void DDS_RtpsReliableWriterProtocol_save(const char *tag, const DDS_RtpsReliableWriterProtocol_t *self,
                                                   const DDS_RtpsReliableWriterProtocol_t *base, DDS_Boolean commented,
                                                   DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context);

DDS_C_API DDS_Boolean DDS_DataWriterProtocolQosPolicy_equals(const DDS_DataWriterProtocolQosPolicy *a,
                                                             const DDS_DataWriterProtocolQosPolicy *b);
/* Takes neither a tag nor a commented flag, unlike the save of the embedded structure, so a caller
   cannot choose the element name here. */
DDS_C_API void DDS_DataWriterProtocolQosPolicy_save(const DDS_DataWriterProtocolQosPolicy *self,
                                                    const DDS_DataWriterProtocolQosPolicy *base,
                                                    DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context);

/* ---- Reliable reader ------------------------------------------------------ */

typedef struct DDS_RtpsReliableReaderProtocol_t {
    /* These bounds limit the wait before a reader answers a heartbeat. Spreading the answers keeps
       many readers from replying to one writer at the same moment. */
    DDS_Duration_t min_heartbeat_response_delay;
    DDS_Duration_t max_heartbeat_response_delay;
    DDS_Duration_t heartbeat_suppression_duration;
    DDS_Duration_t nack_period;
    DDS_Long receive_window_size;
    DDS_Duration_t round_trip_time;
    DDS_Duration_t app_ack_period;
    DDS_Duration_t min_app_ack_response_keep_duration;
    DDS_Long samples_per_app_ack;
} DDS_RtpsReliableReaderProtocol_t;

typedef struct DDS_DataReaderProtocolQosPolicy {
    DDS_GUID_t virtual_guid;
    DDS_UnsignedLong rtps_object_id;
    /* When true, the reader asks for QoS parameters to travel in-band with the data messages. */
    DDS_Boolean expects_inline_qos;
    DDS_Boolean disable_positive_acks;
    DDS_Boolean propagate_dispose_of_unregistered_instances;
    DDS_Boolean propagate_unregister_of_disposed_instances;
    DDS_RtpsReliableReaderProtocol_t rtps_reliable_reader;
    DDS_Boolean vendor_specific_entity; /* hidden */
    DDS_Boolean meta_entity;            /* hidden */
} DDS_DataReaderProtocolQosPolicy;

DDS_C_API DDS_RtpsReliableReaderProtocol_t *DDS_RtpsReliableReaderProtocol_copy(
    DDS_RtpsReliableReaderProtocol_t *dst, const DDS_RtpsReliableReaderProtocol_t *src);
DDS_C_API DDS_Boolean DDS_RtpsReliableReaderProtocol_equals(const DDS_RtpsReliableReaderProtocol_t *a,
                                                            const DDS_RtpsReliableReaderProtocol_t *b);
/* commented puts each field in its own comment; reliable makes
 * max_heartbeat_response_delay take part when a base is given. */
DDS_C_API void DDS_RtpsReliableReaderProtocol_save(const char *tag, const DDS_RtpsReliableReaderProtocol_t *self,
                                                   const DDS_RtpsReliableReaderProtocol_t *base, DDS_Boolean commented,
                                                   DDS_Boolean reliable, OVXXMLSaveContext *context);

/* Takes no reliability kind, unlike the save below. The result therefore cannot depend on whether
   the reader is reliable, while the XML saved against a base can. */
DDS_C_API DDS_Boolean DDS_DataReaderProtocolQosPolicy_equals(const DDS_DataReaderProtocolQosPolicy *a,
                                                             const DDS_DataReaderProtocolQosPolicy *b);
/* reliability_kind is the reader's (DDS_RELIABLE_RELIABILITY_QOS is 1). */
DDS_C_API void DDS_DataReaderProtocolQosPolicy_save(const DDS_DataReaderProtocolQosPolicy *self,
                                                    const DDS_DataReaderProtocolQosPolicy *base,
                                                    DDS_Boolean include_hidden_fields, DDS_Long reliability_kind,
                                                    OVXXMLSaveContext *context);

/* New declarations belong above this line, so that they get the same wrapping as the others. */
DDS_C_END_DECLS

#endif
