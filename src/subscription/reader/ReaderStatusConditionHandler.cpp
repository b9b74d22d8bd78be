// The reader status-condition handler: installed in a data reader's status
// condition and attached to an asynchronous wait-set, it turns each
// dispatch into calls of a reader listener's callbacks, one per changed
// status of its mask, on the pool thread. It keeps no state between
// dispatches: every status is read (and its change cleared) when it is
// served, so an event that arrives meanwhile triggers the condition again.
#include <cstring>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_sample_processor.h"
#include "src/infrastructure/asyncwaitset/AsyncWaitSetImpl.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/reader/DataReaderImpl.h"

struct DDS_DataReaderStatusConditionHandlerImpl {
    // First, so that the record's address is the handler the application
    // installs.
    DDS_ConditionHandler handler;
    DDS_DataReader *reader;
    DDS_DataReaderListener listener;
    DDS_StatusMask mask;
};

namespace {

using Record = DDS_DataReaderStatusConditionHandlerImpl;

constexpr DDS_UnsignedLong kSubmodule = DDS_AWS_SUBMODULE;

const OVXLogMessageTemplate kNotifyFailure_sd = {
    0x020F00C3, "%s: error notifying status changes to reader listener (retcode: %d\n)"};

template <typename Status>
void prepare(Status &status) {
    std::memset(&status, 0, sizeof status);
}
void prepare(DDS_RequestedIncompatibleQosStatus &status) {
    std::memset(&status, 0, sizeof status);
    DDS_QosPolicyCountSeq_initialize(&status.policies);
}

template <typename Status>
void release(Status &) {}
void release(DDS_RequestedIncompatibleQosStatus &status) { DDS_QosPolicyCountSeq_finalize(&status.policies); }

// Reads one status with its change cleared and hands it to its callback;
// the getter's code.
template <typename Status, DDS_ReturnCode_t (*Get)(DDS_DataReader *, Status *, DDS_Boolean), auto Member>
DDS_ReturnCode_t serveStatus(const Record &self) {
    Status status;
    prepare(status);
    const DDS_ReturnCode_t result = Get(self.reader, &status, DDS_BOOLEAN_TRUE);
    if (result == DDS_RETCODE_OK) {
        (self.listener.*Member)(self.listener.listener_data, self.reader, &status);
    }
    release(status);
    return result;
}

// Data available has no status to read: the application's read or take
// clears it.
DDS_ReturnCode_t serveDataAvailable(const Record &self) {
    self.listener.on_data_available(self.listener.listener_data, self.reader);
    return DDS_RETCODE_OK;
}

// The statuses served, in the order a dispatch serves them.
struct StatusEntry {
    DDS_StatusMask bit;
    DDS_ReturnCode_t (*serve)(const Record &);
    const char *failure;
};

using L = DDS_DataReaderListener;

const StatusEntry kStatuses[] = {
    {DDS_REQUESTED_DEADLINE_MISSED_STATUS,
     serveStatus<DDS_RequestedDeadlineMissedStatus, DDS_DataReader_get_requested_deadline_missed_status_ex,
                 &L::on_requested_deadline_missed>,
     "requested deadline missed status"},
    {DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS,
     serveStatus<DDS_RequestedIncompatibleQosStatus, DDS_DataReader_get_requested_incompatible_qos_status_ex,
                 &L::on_requested_incompatible_qos>,
     "requested incompatible qos status"},
    {DDS_SAMPLE_LOST_STATUS,
     serveStatus<DDS_SampleLostStatus, DDS_DataReader_get_sample_lost_status_ex, &L::on_sample_lost>,
     "sample lost status"},
    {DDS_SAMPLE_REJECTED_STATUS,
     serveStatus<DDS_SampleRejectedStatus, DDS_DataReader_get_sample_rejected_status_ex, &L::on_sample_rejected>,
     "sample rejected status"},
    {DDS_DATA_AVAILABLE_STATUS, serveDataAvailable, nullptr},
    {DDS_LIVELINESS_CHANGED_STATUS,
     serveStatus<DDS_LivelinessChangedStatus, DDS_DataReader_get_liveliness_changed_status_ex,
                 &L::on_liveliness_changed>,
     "liveliness changed status"},
    {DDS_SUBSCRIPTION_MATCHED_STATUS,
     serveStatus<DDS_SubscriptionMatchedStatus, DDS_DataReader_get_subscription_matched_status_ex,
                 &L::on_subscription_matched>,
     "Subscription matched status"},
};

void onConditionTriggered(void *handlerData, DDS_Condition *) {
    static const char *const METHOD_NAME = "DDS_DataReaderStatusConditionHandler_onConditionTriggered";
    const auto *self = static_cast<const Record *>(handlerData);
    if (self == nullptr || self->reader == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    const DDS_StatusMask changed = DDS_Entity_get_status_changes(DDS_DataReader_as_entity(self->reader)) & self->mask;
    for (const StatusEntry &e : kStatuses) {
        if ((changed & e.bit) == 0) {
            continue;
        }
        const DDS_ReturnCode_t result = e.serve(*self);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, e.failure);
            DDSLog_exception(kSubmodule, METHOD_NAME, kNotifyFailure_sd, METHOD_NAME, static_cast<int>(result));
            return;
        }
    }
}

}  // namespace

extern "C" DDS_C_API DDS_ConditionHandler *DDS_DataReaderStatusConditionHandler_new(
    DDS_DataReader *reader, const DDS_DataReaderListener *listener, DDS_StatusMask listener_mask) {
    static const char *const METHOD_NAME = "DDS_DataReaderStatusConditionHandler_new";
    if (DDS_Argument_isMissingI(reader, kSubmodule, METHOD_NAME, "reader") ||
        DDS_Argument_isMissingI(listener, kSubmodule, METHOD_NAME, "listener")) {
        return nullptr;
    }
    if (listener_mask == 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "listener_mask");
        return nullptr;
    }
    // Every status of the mask needs its callback; the check names the
    // first that has none.
    if (!DDS_DataReader_check_listener_maskI(listener, listener_mask, DDS_BOOLEAN_FALSE)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "listener");
        return nullptr;
    }
    auto *self = OVXOsapiHeap_new<Record>("struct DDS_DataReaderStatusConditionHandlerImpl");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(Record)));
        return nullptr;
    }
    *self = Record{{self, onConditionTriggered}, reader, *listener, listener_mask};
    return &self->handler;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReaderStatusConditionHandler_delete(DDS_ConditionHandler *self) {
    static const char *const METHOD_NAME = "DDS_DataReaderStatusConditionHandler_delete";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Only a record made by _new is freed: any other handler is refused.
    if (self->on_condition_triggered != onConditionTriggered || self->handler_data != self) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiHeap_delete(reinterpret_cast<Record *>(self));
    return DDS_RETCODE_OK;
}
