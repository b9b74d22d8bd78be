// The listener tables of the builtin readers and meta subscriber: kept
// apart from the channels so that every builtin reader shares one set of
// callbacks that take a status without acting on it.
#include "src/builtinchannel/BuiltinListeners.h"

#include "core/log/CommonTemplates.h"
#include "src/builtinchannel/ServiceRequestChannel.h"
#include "dds_c/dds_c_log.h"

extern "C" {

// These empty callbacks fill the status slots of the listener tables, so that a slot holds a
// callable function where a reader has nothing to do. They touch neither the listener data nor the
// reader, which lets all tables share them.
DDS_C_API void DDS_Builtin_onRequestedDeadlineMissedNoop(void *, DDS_DataReader *,
                                                         const DDS_RequestedDeadlineMissedStatus *) {}
DDS_C_API void DDS_Builtin_onRequestedIncompatibleQosNoop(void *, DDS_DataReader *,
                                                          const DDS_RequestedIncompatibleQosStatus *) {}
DDS_C_API void DDS_Builtin_onSampleRejectedNoop(void *, DDS_DataReader *, const DDS_SampleRejectedStatus *) {}
DDS_C_API void DDS_Builtin_onLivelinessChangedNoop(void *, DDS_DataReader *, const DDS_LivelinessChangedStatus *) {}
DDS_C_API void DDS_Builtin_onSampleLostNoop(void *, DDS_DataReader *, const DDS_SampleLostStatus *) {}
DDS_C_API void DDS_Builtin_onSubscriptionMatchedNoop(void *, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *) {}
DDS_C_API void DDS_Builtin_onDataAvailableNoop(void *, DDS_DataReader *) {}

DDS_C_API void DDS_Builtin_onDataOnReaders(void *, DDS_Subscriber *subscriber) {
    DDSLog_warn(DDS_SUBMODULE_MASK_BUILTIN, "DDS_Builtin_onDataOnReaders", OVX_LOG_ANY_s,
                "on_data_on_readers not supported for the builtin subscriber. Please contact the library's "
                "maintainers\n");
    // The warning is logged even for a null subscriber; only the forwarding to the readers'
    // listeners needs one.
    if (subscriber != nullptr) {
        (void)DDS_Subscriber_notify_datareaders(subscriber);
    }
}

// A const at namespace scope would have internal linkage in C++; the extern declaration in the
// header is what makes these two tables visible to other files.
const DDS_DataReaderListener DDS_SERVICE_REQUEST_SUBSCRIPTION_LISTENER_GLOBAL = DDS_Builtin_readerListener(
    &DDS_ServiceRequestChannel_onDataAvailable, &DDS_ServiceRequestChannel_onSubscriptionMatched);

// The first member is the reader part of the subscriber listener, no-ops throughout; the second is
// the one callback here that acts.
const DDS_SubscriberListener DDS_BUILTIN_SUBSCRIBER_LISTENER_GLOBAL = {
    DDS_Builtin_readerListener(&DDS_Builtin_onDataAvailableNoop, &DDS_Builtin_onSubscriptionMatchedNoop),
    &DDS_Builtin_onDataOnReaders};

}  // extern "C"
