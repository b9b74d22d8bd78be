// The participant generic message endpoints of a participant with security
// plug-ins: a reader and a writer of stateless messages
// ("DCPSParticipantStatelessMessage", object id 0x000201) and of volatile
// secure messages ("DCPSParticipantVolatileMessageSecure", 0xFF0202), the
// readers on the builtin meta subscriber, the writers on the builtin
// publisher, with the generic message listeners. The security exchange
// itself runs on the core's own engines; these are the DDS faces of the
// channels.
#pragma once

#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"

struct DDS_Builtin;

// The endpoints' QoS, each filling a caller-initialized QoS; false (logged)
// on failure.
bool DDS_Builtin_get_participant_stateless_datareader_qosI(DDS_Builtin *builtin, DDS_DataReaderQos *qos,
                                                           DDS_DomainParticipant *participant);
bool DDS_Builtin_get_participant_stateless_datawriter_qosI(DDS_Builtin *builtin, DDS_DataWriterQos *qos,
                                                           DDS_DomainParticipant *participant);
bool DDS_Builtin_get_participant_secure_volatile_message_datareader_qosI(DDS_Builtin *builtin, DDS_DataReaderQos *qos,
                                                                         DDS_DomainParticipant *participant);
bool DDS_Builtin_get_participant_secure_volatile_message_datawriter_qosI(DDS_Builtin *builtin, DDS_DataWriterQos *qos,
                                                                         DDS_DomainParticipant *participant);

// Creates and enables the four endpoints (a participant without security
// plug-ins has none: true, nothing made). False (logged) on the first
// failure; what was made stays until the endpoints are deleted.
bool DDS_GenericMessageEndpoints_createI(DDS_DomainParticipant *participant);
// The reader (secure: the volatile one) or writer; NULL when there is none.
DDS_DataReader *DDS_GenericMessageEndpoints_readerI(DDS_DomainParticipant *participant, bool volatileSecure);
DDS_DataWriter *DDS_GenericMessageEndpoints_writerI(DDS_DomainParticipant *participant, bool volatileSecure);
// A reader is being deleted (any reader: others are ignored).
void DDS_GenericMessageEndpoints_unbindReaderI(DDS_DataReader *reader);
// Deletes the endpoints still there and the topics.
void DDS_GenericMessageEndpoints_deleteI(DDS_DomainParticipant *participant);
