// Network capture: what a configurator sends and receives, written to a
// pcap file as raw IPv4/UDP packets (link type 228) that packet analysers
// read. Datagrams of other transports than UDPv4 are written with loopback
// addresses. Capture is switched on for the process first; configurators
// made while it is on get a capture of their own, which is started into a
// file, paused, resumed and stopped.
#pragma once

#include <cstdint>

#include "core/netio/Locator.h"
#include "core/netio/TransportPlugin.h"

struct OVXNetioCapture;

// The process-wide switch; enable and disable are false when the switch
// already is in that state.
bool OVXNetioCap_enableNetworkCapture();
bool OVXNetioCap_disableNetworkCapture();
bool OVXNetioCap_isNetworkCaptureEnabled();

// How a capture runs: traffic_mask keeps outbound (bit 0) and inbound
// (bit 1) datagrams. Every datagram of every transport is written, so the
// other members (the transports' names, comma-separated, the content and
// the writer's thread and queue) are only kept as given.
struct OVXNetioCapParams {
    char transports[128];
    std::uint32_t content_mask;
    std::uint32_t traffic_mask;
    std::uint32_t content_flag;  // 0 or 1
    std::uint32_t thread_mask;
    std::int32_t thread_priority;
    std::int32_t thread_stack_size;
    std::int32_t queue_size;
};
constexpr std::uint32_t OVX_NETIO_CAP_TRAFFIC_OUTBOUND = 0x1u;
constexpr std::uint32_t OVX_NETIO_CAP_TRAFFIC_INBOUND = 0x2u;

// The process-wide defaults a capture started without parameters uses;
// set refuses a transports text without its terminator.
bool OVXNetioCapManager_getDefaultParams(OVXNetioCapParams *params);
bool OVXNetioCapManager_setDefaultParams(const OVXNetioCapParams *params);

OVXNetioCapture *OVXNetioCapture_new();
void OVXNetioCapture_delete(OVXNetioCapture *self);
// Starts writing to fileName (replacing a file of that name); false when
// it cannot be opened or a capture is running.
bool OVXNetioCapture_start(OVXNetioCapture *self, const char *fileName);
// The same with the given parameters (NULL: the defaults).
bool OVXNetioCapture_startWithParams(OVXNetioCapture *self, const char *fileName, const OVXNetioCapParams *params);
// Whether a file is open (paused or not).
bool OVXNetioCapture_isStarted(OVXNetioCapture *self);
// Stops and closes the file; nothing when not started.
void OVXNetioCapture_stop(OVXNetioCapture *self);
// Pause and resume; false when not started.
bool OVXNetioCapture_pause(OVXNetioCapture *self);
bool OVXNetioCapture_resume(OVXNetioCapture *self);
// Writes one datagram, gathered from count buffers: sent to peer, or
// received from peer on localPort. Nothing while not capturing.
void OVXNetioCapture_record(OVXNetioCapture *self, bool outbound, const OVXNetioLocator *peer,
                            DDS_UnsignedLong localPort, const OVXNetioBuffer *buffers, DDS_Long count);
