// The table through which the core creates, converts and returns the
// samples of the builtin request channels: the service-request channel
// (the identifier is the service id) and the type-lookup request channel.
// The core's forms of the requests are those of core/pres/channel.
#pragma once

#include "core/pres/channel/ChannelRequests.h"
#include "dds_c/dds_c_builtin_channel.h"

struct REDAWorker;

struct DDS_BuiltinChannelForwarder {
    void *(*create_sample)(const char *topic_name, DDS_Long id, const void *channel_data, REDAWorker *worker);
    void (*delete_sample)(const char *topic_name, DDS_Long id, void *channel_data, void *sample, REDAWorker *worker);
    DDS_Boolean (*transform_sample_from_pres)(const char *topic_name, DDS_Long id, const void *channel_data,
                                              void *dds_sample, const void *core_sample);
    DDS_Boolean (*return_sample_loan)(const char *topic_name, DDS_Long id, void *channel_data, void *dds_sample);
    DDS_Boolean (*transform_sample_to_pres)(const char *topic_name, DDS_Long id, void *channel_data, void *core_sample,
                                            const void *dds_sample);
    DDS_Boolean (*return_pres_sample_loan)(const char *topic_name, DDS_Long id, void *channel_data, void *core_sample);
    void *reserved;
};

extern const DDS_BuiltinChannelForwarder DDS_BUILTIN_CHANNEL_FORWARDER;

// channel_data by call: for the generic-message channel (the security
// exchange; the identifier is the message kind, -1 a data holder) the
// secure channel's record; otherwise create_sample the local participant's GUID
// (MIGRtpsGuid); transform_sample_from_pres of an instance-state request
// the requesting reader's GUID; the locator-reachability conversions and
// returns the pool of PRESLocatorNode buffers.
void *DDS_BuiltinChannelForwarder_create_sample(const char *topic_name, DDS_Long id, const void *channel_data,
                                                REDAWorker *worker);
void DDS_BuiltinChannelForwarder_delete_sample(const char *topic_name, DDS_Long id, void *channel_data, void *sample,
                                               REDAWorker *worker);
DDS_Boolean DDS_BuiltinChannelForwarder_transform_sample_from_pres(const char *topic_name, DDS_Long id,
                                                                   const void *channel_data, void *dds_sample,
                                                                   const void *core_sample);
DDS_Boolean DDS_BuiltinChannelForwarder_return_sample_loan(const char *topic_name, DDS_Long id, void *channel_data,
                                                           void *dds_sample);
DDS_Boolean DDS_BuiltinChannelForwarder_transform_sample_to_pres(const char *topic_name, DDS_Long id,
                                                                 void *channel_data, void *core_sample,
                                                                 const void *dds_sample);
DDS_Boolean DDS_BuiltinChannelForwarder_return_pres_sample_loan(const char *topic_name, DDS_Long id, void *channel_data,
                                                                void *core_sample);
