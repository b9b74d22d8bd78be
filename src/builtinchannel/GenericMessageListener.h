// The listeners of the participant generic message endpoints of the
// security exchange: every message taken off a reader is handed to the
// core with the kind its class id names; the writers tell the core when a
// remote participant's secure volatile reader goes inactive.
#pragma once

#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_security.h"
#include "dds_c/dds_c_subscription.h"

extern "C" {
extern DDS_C_API const DDS_DataReaderListener DDS_PARTICIPANT_GENERIC_MESSAGE_SUBSCRIPTION_LISTENER_GLOBAL;
extern DDS_C_API const DDS_DataWriterListener DDS_PARTICIPANT_GENERIC_MESSAGE_PUBLICATION_LISTENER_GLOBAL;
DDS_C_API void DDS_ParticipantGenericMessageListener_onDataAvailable(void *listener_data, DDS_DataReader *reader);
DDS_C_API void DDS_ParticipantGenericMessageListener_onReliableReaderActivityChanged(
    void *listener_data, DDS_DataWriter *writer, const DDS_ReliableReaderActivityChangedStatus *status);
// The kind of a message of class id class_id (NULL: 0).
DDS_C_API DDS_Long DDS_ParticipantGenericMessage_kindOfI(const char *class_id);
}
