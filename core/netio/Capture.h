// Network capture: what a configurator sends and receives, written to a
// pcap file as raw IPv4/UDP packets (link type 228) that packet analysers
// read. Datagrams of other transports than UDPv4 are written with loopback
// addresses. Capture is switched on for the process first; configurators
// made while it is on get a capture of their own, which is started into a
// file, paused, resumed and stopped.
#pragma once

#include "core/netio/Locator.h"
#include "core/netio/TransportPlugin.h"

struct OVXNetioCapture;

// The process-wide switch; enable and disable are false when the switch
// already is in that state.
bool OVXNetioCap_enableNetworkCapture();
bool OVXNetioCap_disableNetworkCapture();
bool OVXNetioCap_isNetworkCaptureEnabled();

OVXNetioCapture *OVXNetioCapture_new();
void OVXNetioCapture_delete(OVXNetioCapture *self);
// Starts writing to fileName (replacing a file of that name); false when
// it cannot be opened or a capture is running.
bool OVXNetioCapture_start(OVXNetioCapture *self, const char *fileName);
// Stops and closes the file; nothing when not started.
void OVXNetioCapture_stop(OVXNetioCapture *self);
// Pause and resume; false when not started.
bool OVXNetioCapture_pause(OVXNetioCapture *self);
bool OVXNetioCapture_resume(OVXNetioCapture *self);
// Writes one datagram, gathered from count buffers: sent to peer, or
// received from peer on localPort. Nothing while not capturing.
void OVXNetioCapture_record(OVXNetioCapture *self, bool outbound, const OVXNetioLocator *peer,
                            DDS_UnsignedLong localPort, const OVXNetioBuffer *buffers, DDS_Long count);
