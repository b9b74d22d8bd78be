// The reader statuses as the application sees them, from the core's
// records: one conversion per status, for the getters and the listener.
#pragma once

#include "core/pres/endpoint/PsEndpoint.h"
#include "dds_c/dds_c_subscription.h"

inline DDS_RequestedDeadlineMissedStatus DDS_RequestedDeadlineMissedStatus_from_coreI(
    const PRESRequestedDeadlineMissedStatus &c) {
    return {c.totalCount, c.totalCountChange, c.lastInstanceHandle};
}

// The core counts only the three limits the standard names.
inline DDS_SampleRejectedStatus DDS_SampleRejectedStatus_from_coreI(const PRESSampleRejectedStatus &c) {
    return {c.totalCount, c.totalCountChange, static_cast<DDS_SampleRejectedStatusKind>(c.lastReason),
            c.lastInstanceHandle};
}

inline DDS_SampleLostStatus DDS_SampleLostStatus_from_coreI(const PRESSampleLostStatus &c) {
    return {c.totalCount, c.totalCountChange, c.lastReason};
}

inline DDS_LivelinessChangedStatus DDS_LivelinessChangedStatus_from_coreI(const PRESLivelinessChangedStatus &c) {
    return {c.aliveCount, c.notAliveCount, c.aliveCountChange, c.notAliveCountChange, c.lastPublicationHandle};
}

inline DDS_SubscriptionMatchedStatus DDS_SubscriptionMatchedStatus_from_coreI(const PRESSubscriptionMatchStatus &c) {
    return {c.totalCount, c.totalCountChange, c.currentCount, c.currentCountChange, c.currentCountPeak,
            DDS_HANDLE_NIL};
}
