// The host's network interfaces and the tracking of their changes.
//
// An interface entry is one address of one interface: a host with eth0
// carrying an IPv4 and an IPv6 address has two entries. The host's list
// comes from getifaddrs (interfaces with an address; loopback included);
// tests may replace that source with their own list.
//
// An interface monitor watches the list: a thread that wakes on the
// kernel's route notifications (a netlink socket subscribed to link and
// address changes) or, only where that socket cannot be opened, at a
// polling period, reads the list again and reports every entry that came or
// went to its subscribers. A subscriber is never called after its
// unsubscription returned.
#pragma once

#include <cstddef>

#include "core/netio/Address.h"
#include "dds_c/dds_c_types.h"

struct OVXOsapiThreadFactory;
struct OVXNetioTransportPlugin;

#define OVX_NETIO_INTERFACE_NAME_MAX 32

// Interface flags.
#define OVX_NETIO_INTERFACE_UP 0x1
#define OVX_NETIO_INTERFACE_RUNNING 0x2
#define OVX_NETIO_INTERFACE_LOOPBACK 0x4
#define OVX_NETIO_INTERFACE_MULTICAST 0x8

// Address families of an entry.
#define OVX_NETIO_FAMILY_IPV4 1
#define OVX_NETIO_FAMILY_IPV6 2

struct OVXNetioHostInterface {
    char name[OVX_NETIO_INTERFACE_NAME_MAX];
    DDS_Long family;
    // In the 16-byte form of Address.h (IPv4: twelve zero bytes first).
    DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH];
    DDS_UnsignedLong flags;
};

// Change kinds of an interface event.
#define OVX_NETIO_INTERFACE_EVENT_ADDED 1
#define OVX_NETIO_INTERFACE_EVENT_REMOVED 2

// What a transport reports to its listener when one of its interfaces
// changes.
struct OVXNetioInterfaceEvent {
    DDS_Long reserved;
    DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH];
    DDS_Long kind;
};

// A transport's listener: {listener data, callback}. The callback runs on
// the transport's tracking thread.
typedef void (*OVXNetioInterfaceChangedCallback)(void *listenerData, OVXNetioTransportPlugin *plugin,
                                                 const OVXNetioInterfaceEvent *event);
struct OVXNetioTransportListener {
    void *listenerData;
    OVXNetioInterfaceChangedCallback onInterfaceChanged;
};

// A source of the host's interfaces: writes up to max entries, sets *count
// to the number that exist, answers false when the list cannot be read.
typedef bool (*OVXNetioInterfaceSource)(void *param, OVXNetioHostInterface *interfaces, std::size_t max,
                                        std::size_t *count);

// Replaces the process's interface source (NULL restores getifaddrs) and
// wakes every monitor so that it reads the new source at once. It waits
// for calls to the old source under way: once it returns, the old source
// is not called again. A source must not replace itself.
void OVXNetioHost_setInterfaceSource(OVXNetioInterfaceSource source, void *param);

// Reads the host's interfaces through the current source: up to max entries
// into interfaces, the number that exist into *count. False when the list
// cannot be read.
bool OVXNetioHost_getInterfaces(OVXNetioHostInterface *interfaces, std::size_t max, std::size_t *count);

// Whether the host has an interface other than loopback with an address,
// whatever its state: a link that may lead to other hosts.
bool OVXNetioHost_hasNonLoopbackInterface();

struct OVXNetioInterfaceMonitor;

// A subscriber's callback: one call per entry that came (kind ADDED) or went
// (kind REMOVED), with the entry as it was.
typedef void (*OVXNetioInterfaceMonitorCallback)(void *param, const OVXNetioHostInterface *interface, DDS_Long kind);

// A monitor that reads the interfaces on the kernel's notifications, or
// every pollPeriodMs milliseconds (0: one second) where there are none. Its thread is created
// (through threadFactory, or as a plain thread when NULL, named threadName)
// with the first subscriber and joined when the last one leaves. NULL when
// memory runs out.
OVXNetioInterfaceMonitor *OVXNetioInterfaceMonitor_new(OVXOsapiThreadFactory *threadFactory, const char *threadName,
                                                       DDS_UnsignedLong pollPeriodMs);
// Drops one reference (the creator holds the first); the last one stops the
// thread and frees the monitor, dropping remaining subscriptions without
// further calls.
void OVXNetioInterfaceMonitor_delete(OVXNetioInterfaceMonitor *self);
// Takes one more reference, so that a user of the monitor (a transport
// plug-in) may outlive its creator.
void OVXNetioInterfaceMonitor_retain(OVXNetioInterfaceMonitor *self);

// Adds a subscriber; the list it compares against is the one read now. False
// when the thread cannot be started or memory runs out.
bool OVXNetioInterfaceMonitor_subscribe(OVXNetioInterfaceMonitor *self, OVXNetioInterfaceMonitorCallback callback,
                                        void *param);
// Removes the subscriber (callback, param). When it returns the callback is
// not running and will not run again, unless it is called from inside that
// very callback. Call it holding no lock that the callback takes. False when
// there is no such subscriber.
bool OVXNetioInterfaceMonitor_unsubscribe(OVXNetioInterfaceMonitor *self, OVXNetioInterfaceMonitorCallback callback,
                                          void *param);
// Reads the interfaces now, on the calling thread, and reports the changes
// before returning (not from inside a callback). False when the list cannot
// be read.
bool OVXNetioInterfaceMonitor_check(OVXNetioInterfaceMonitor *self);
