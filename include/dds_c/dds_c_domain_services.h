/* Services a participant offers to libraries built on this one: the limits
 * it was created with, its state, queries into its transports and builtin
 * discovery, and the type monitoring handles. None checks its participant
 * argument unless stated: pass a live participant. */
#ifndef dds_c_domain_services_h
#define dds_c_domain_services_h

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_status.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_sequence.h"

DDS_C_BEGIN_DECLS

/* The resource limits kept from the QoS at creation. */
DDS_C_API DDS_Long DDS_DomainParticipant_get_participant_user_data_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_topic_data_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_publisher_group_data_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_subscriber_group_data_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_writer_user_data_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_reader_user_data_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_max_partitionsI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_max_partition_cumulative_charactersI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_channel_seq_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_channel_filter_expression_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_participant_property_string_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_participant_property_list_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_transport_info_list_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_writer_property_string_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_writer_property_list_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_reader_property_string_max_lengthI(const DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_reader_property_list_max_lengthI(const DDS_DomainParticipant *self);

/* The discovery configuration's enabled builtin channels, kept at creation. */
DDS_C_API DDS_UnsignedLong DDS_DomainParticipant_get_enabled_builtin_channelsI(const DDS_DomainParticipant *self);
/* True once enabling has finished (false while it runs). */
DDS_C_API DDS_Boolean DDS_DomainParticipant_is_fully_enabledI(const DDS_DomainParticipant *self);
/* The five characters that end the names of the participant's threads;
 * "#####" (logged) for NULL. */
DDS_C_API const char *DDS_DomainParticipant_get_thread_participant_id(const DDS_DomainParticipant *self);
/* Whether a transport of that class is installed. */
DDS_C_API DDS_Boolean DDS_DomainParticipant_is_transport_enabled(DDS_DomainParticipant *self, DDS_Long class_id);

/* A value the remote-endpoint configuration listener's owner keeps here. */
DDS_C_API void *DDS_DomainParticipant_get_remote_endpoint_config_listener_user_dataI(const DDS_DomainParticipant *self);
DDS_C_API void DDS_DomainParticipant_set_remote_endpoint_config_listener_user_dataI(DDS_DomainParticipant *self,
                                                                                    void *user_data);

/* Stops what runs on the participant's behalf before deletion: the core
 * participant's activity, then discovery. DDS_RETCODE_OK at once for a
 * participant that is not enabled. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_disableI(DDS_DomainParticipant *self);

/* The number of remote endpoints matched with the builtin endpoint of that
 * RTPS object id; 1 (logged) when the participant has no service. */
DDS_C_API DDS_Long DDS_DomainParticipant_get_matched_builtin_endpoint_countI(DDS_DomainParticipant *self,
                                                                             DDS_UnsignedLong object_id);
/* Participant discovery's announcement destinations (peers and the domain
 * broadcast destination), and the announcements still to be resent. */
DDS_C_API DDS_Long DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationCountI(DDS_DomainParticipant *self);
DDS_C_API DDS_Long DDS_DomainParticipant_get_remaining_participant_writer_resend_countI(DDS_DomainParticipant *self);

/* The listener of a builtin discovery reader, chosen by its RTPS object id:
 * 0x00010087, 0x000100c7 and 0xff0101c7 the participant announcement
 * reader, 0x00010187 and 0xff010187 the participant configuration reader.
 * get answers 0 on success, 1 (logged) for another id or a failure; set
 * answers DDS_RETCODE_UNSUPPORTED (warned) when the participant has no such
 * reader and DDS_RETCODE_ERROR for another id. */
DDS_C_API int DDS_DomainParticipant_getBuiltinDiscReaderListener(DDS_DomainParticipant *self, const void **listener,
                                                                 DDS_UnsignedLong object_id);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_setBuiltinDiscReaderListener(DDS_DomainParticipant *self,
                                                                              DDS_UnsignedLong object_id,
                                                                              const void *listener);

/* Signing through the security plug-ins; without them (as in this library)
 * nothing is signed or verified: FALSE, and a signature size of 0. */
DDS_C_API DDS_Boolean DDS_DomainParticipant_verify_remote_participant_signed_dataI(DDS_DomainParticipant *self,
                                                                                   const DDS_GUID_t *remote_guid,
                                                                                   const DDS_OctetSeq *data,
                                                                                   const DDS_OctetSeq *signature);
DDS_C_API DDS_Boolean DDS_DomainParticipant_private_signI(DDS_DomainParticipant *self, DDS_OctetSeq *signature,
                                                          const DDS_OctetSeq *data);
DDS_C_API DDS_Long DDS_DomainParticipant_get_max_private_signature_sizeI(DDS_DomainParticipant *self);
/* What the participant's RTPS message interpreter counted. Participants of
 * this library meet through the process's domain bus, so no RTPS message
 * is interpreted: counts 0 and last_timestamp DDS_TIME_INVALID. NULL
 * arguments: BAD_PARAMETER; from a callback that may not call it:
 * ILLEGAL_OPERATION. The plain form clears count_change. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_participant_protocol_status(
    DDS_DomainParticipant *self, DDS_DomainParticipantProtocolStatus *status);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_participant_protocol_status_ex(
    DDS_DomainParticipant *self, DDS_DomainParticipantProtocolStatus *status, DDS_Boolean clear_change);

/* The listener of the participant's RTPS message generator, told of
 * messages that fail their integrity checks. This library's core has no
 * such generator: DDS_RETCODE_ERROR (logged), nothing installed. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_tampering_listener(DDS_DomainParticipant *self,
                                                                        const void *listener);
/* Prints one of the core participant's tables (selected by table) to the
 * log. This library's core keeps no printable tables: FALSE (logged). */
DDS_C_API DDS_Boolean DDS_DomainParticipant_print_table(DDS_DomainParticipant *self, DDS_Long table);

/* The monitoring handle of a registered type: NIL when the type is not
 * registered (still DDS_RETCODE_OK) or has no monitoring resource. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_type_monitoring_resource_handle(
    DDS_DomainParticipant *self, PRESMonitoringResourceHandle *monitoring_handle, const char *type_name);

DDS_C_END_DECLS

#endif
