// What the utility operations compute before they act, for their tests,
// and what participant enabling asks of network capture.
#pragma once

#include <cstddef>

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_time.h"

// The core time a sleep of duration lasts: an infinite duration (either
// part at its maximum) gives the core's infinite time, DDS_DURATION_AUTO
// {-1, 0} gives {-1, 0}, and any other adds the whole seconds of nanosec
// to sec and converts the rest into a fraction.
OVXNtpTime KLUV_Utility_sleepTimeI(const DDS_Duration_t &duration);

// The capture file of participant while every participant captures: the
// prefix, then the instance id of its GUID in decimal. False (logged) when
// it does not fit size.
bool KLUV_Utility_NetworkCapture_getFilename(char *buffer, std::size_t size, DDS_DomainParticipant *participant);
// Warns when a shared-memory capture will miss the senders' process ids.
void KLUV_Utility_NetworkCapture_logIsShmemInboundPidSupported(const DDS_PropertyQosPolicy *properties);
// The end of enabling participant: while every participant captures, it
// starts capturing too. Nothing here fails the enable.
void KLUV_Utility_NetworkCapture_onParticipantEnabledI(DDS_DomainParticipant *participant);
