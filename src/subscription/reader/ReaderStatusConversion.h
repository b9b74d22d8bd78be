// The reader statuses as the application sees them, from the core's
// records: one conversion per status, for the getters and the listener.
#pragma once

#include "core/pres/endpoint/PsEndpoint.h"
#include "dds_c/dds_c_subscription.h"

inline DDS_RequestedDeadlineMissedStatus DDS_RequestedDeadlineMissedStatus_from_coreI(
    const PRESRequestedDeadlineMissedStatus &c) {
    return {c.totalCount, c.totalCountChange, c.lastInstanceHandle};
}

// The reasons by the core's numbering (0 to 6) and the DDS one; an unknown
// reason is logged and given as 0, and the conversion reports ERROR.
DDS_ReturnCode_t DDS_SampleRejectedStatus_from_presentation_status(DDS_SampleRejectedStatus *status,
                                                                   const PRESSampleRejectedStatus *core);
// Reasons 0 to 16 keep their number; another is logged and given as 0
// (ERROR).
DDS_ReturnCode_t DDS_SampleLostStatus_from_presentation_status(DDS_SampleLostStatus *status,
                                                               const PRESSampleLostStatus *core);

inline DDS_SampleRejectedStatus DDS_SampleRejectedStatus_from_coreI(const PRESSampleRejectedStatus &c) {
    DDS_SampleRejectedStatus status;
    DDS_SampleRejectedStatus_from_presentation_status(&status, &c);
    return status;
}

inline DDS_SampleLostStatus DDS_SampleLostStatus_from_coreI(const PRESSampleLostStatus &c) {
    DDS_SampleLostStatus status;
    DDS_SampleLostStatus_from_presentation_status(&status, &c);
    return status;
}

inline DDS_LivelinessChangedStatus DDS_LivelinessChangedStatus_from_coreI(const PRESLivelinessChangedStatus &c) {
    return {c.aliveCount, c.notAliveCount, c.aliveCountChange, c.notAliveCountChange, c.lastPublicationHandle};
}

inline DDS_SubscriptionMatchedStatus DDS_SubscriptionMatchedStatus_from_coreI(const PRESSubscriptionMatchStatus &c) {
    return {c.totalCount, c.totalCountChange, c.currentCount, c.currentCountChange, c.currentCountPeak, c.lastHandle};
}
