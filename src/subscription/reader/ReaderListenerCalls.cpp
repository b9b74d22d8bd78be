// The listeners of a reader and of a subscriber run on demand.
#include "dds_c/dds_c_subscription.h"
#include "src/infrastructure/entity/CallListener.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"

// Checks the reader or subscriber, then hands its entity, its core object and the matching core
// function to one shared routine with the caller's mask; an invalid object is passed on as nulls,
// so its members are not read here.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_call_listenerT(DDS_DataReader *self, DDS_StatusMask mask) {
    const bool valid = DDS_DataReader_is_validI(self, nullptr);
    return DDS_Entity_call_listenerI(valid ? &self->_entity : nullptr, valid ? self->_reader : nullptr,
                                     PRESPsReader_callListener, mask, DDS_SUBMODULE_MASK_SUBSCRIPTION,
                                     "DDS_DataReader_call_listenerT");
}

// Works on the core reader group in _group, where the reader's form uses a single core reader.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_call_listenerT(DDS_Subscriber *self, DDS_StatusMask mask) {
    const bool valid = DDS_Subscriber_is_validI(self, nullptr);
    return DDS_Entity_call_listenerI(valid ? &self->_entity : nullptr, valid ? self->_group : nullptr,
                                     PRESPsReaderGroup_callListener, mask, DDS_SUBMODULE_MASK_SUBSCRIPTION,
                                     "DDS_Subscriber_call_listenerT");
}
