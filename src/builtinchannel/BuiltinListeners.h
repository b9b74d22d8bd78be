// The listener tables of the builtin readers and of the builtin meta
// subscriber, and the callbacks they share that take a status without
// acting on it.
#pragma once

#include "dds_c/dds_c_subscription.h"

extern "C" {
DDS_C_API void DDS_Builtin_onRequestedDeadlineMissedNoop(void *listener_data, DDS_DataReader *reader,
                                                         const DDS_RequestedDeadlineMissedStatus *status);
DDS_C_API void DDS_Builtin_onRequestedIncompatibleQosNoop(void *listener_data, DDS_DataReader *reader,
                                                          const DDS_RequestedIncompatibleQosStatus *status);
DDS_C_API void DDS_Builtin_onSampleRejectedNoop(void *listener_data, DDS_DataReader *reader,
                                                const DDS_SampleRejectedStatus *status);
DDS_C_API void DDS_Builtin_onLivelinessChangedNoop(void *listener_data, DDS_DataReader *reader,
                                                   const DDS_LivelinessChangedStatus *status);
DDS_C_API void DDS_Builtin_onSampleLostNoop(void *listener_data, DDS_DataReader *reader,
                                            const DDS_SampleLostStatus *status);
DDS_C_API void DDS_Builtin_onSubscriptionMatchedNoop(void *listener_data, DDS_DataReader *reader,
                                                     const DDS_SubscriptionMatchedStatus *status);
DDS_C_API void DDS_Builtin_onDataAvailableNoop(void *listener_data, DDS_DataReader *reader);
// The meta subscriber takes data arrival for its readers: it warns once per
// call and lets each reader's own listener read what came.
DDS_C_API void DDS_Builtin_onDataOnReaders(void *listener_data, DDS_Subscriber *subscriber);
}

// A builtin reader's listener: its own data-available and matched
// callbacks, the shared no-ops for every other status.
constexpr DDS_DataReaderListener DDS_Builtin_readerListener(
    DDS_DataReaderListener_DataAvailableCallback onData, DDS_DataReaderListener_SubscriptionMatchedCallback onMatched) {
    return {nullptr,
            &DDS_Builtin_onRequestedDeadlineMissedNoop,
            &DDS_Builtin_onRequestedIncompatibleQosNoop,
            &DDS_Builtin_onSampleRejectedNoop,
            &DDS_Builtin_onLivelinessChangedNoop,
            onData,
            onMatched,
            &DDS_Builtin_onSampleLostNoop};
}

extern "C" {
// The service-request readers: dispatch on data, queue cleanup on unmatch.
extern DDS_C_API const DDS_DataReaderListener DDS_SERVICE_REQUEST_SUBSCRIPTION_LISTENER_GLOBAL;
// The meta subscriber: nothing but data on readers.
extern DDS_C_API const DDS_SubscriberListener DDS_BUILTIN_SUBSCRIBER_LISTENER_GLOBAL;
}
