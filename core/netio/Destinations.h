// Where to send to a remote participant, chosen among the locators it
// announced. Discovery and user data both ask here, so that what reaches a
// peer for one reaches it for the other.
#pragma once

#include <cstddef>
#include <vector>

#include "core/netio/Locator.h"

// What is sent: user data, or discovery's own traffic.
enum class OVXNetioTraffic { USER_DATA, DISCOVERY };

// own: this participant's own unicast locators (its shared-memory ones tell
// which memory it can share); announced: the remote's list. The answer, each
// locator once:
// - its shared-memory locators, alone, when it shares this process's memory
//   (same address) and its queue can be opened from here; for discovery,
//   only when this participant or the remote has no UDP: discovery sends a
//   few messages to every participant of the host, and a shared-memory
//   queue costs each sender a mapping per peer process and the owner's
//   liveness checks, where a datagram costs nothing beforehand;
// - else its UDP addresses on the subnet of one of this host's interfaces,
//   else those the host has a route to, else (none of them reachable) all of
//   them, since a route may come later; its loopback addresses only when it
//   announced no other, and never when it is known to run on another machine;
// - with either, its locators of other kinds as announced.
std::vector<OVXNetioLocator> OVXNetioDestinations_choose(const OVXNetioLocator *own, std::size_t ownCount,
                                                         const OVXNetioLocator *announced, std::size_t count,
                                                         OVXNetioTraffic traffic = OVXNetioTraffic::USER_DATA);

// Prunes, in place, the destinations of a participant's own announcements
// (its peers and the participants it discovered): own is its metatraffic
// unicast locators. Gone are
// - its own locators, loopback included: what it hears from itself it
//   drops, and each copy wakes one of its receive threads;
// - a shared-memory locator on this machine's memory whose queue does not
//   open: nobody is there now (it is looked for again at the next
//   announcement);
// - a loopback UDP locator whose port a shared-memory locator of the list
//   has, on this machine's memory, with a queue that opens: that
//   participant holds both ports and hears the announcement through the
//   memory it shares.
void OVXNetioDestinations_pruneAnnouncement(const OVXNetioLocator *own, std::size_t ownCount,
                                            std::vector<OVXNetioLocator> *list);

// Whether l reaches this machine alone: shared memory or a loopback address.
bool OVXNetioDestinations_isLocal(const OVXNetioLocator &l);
// Keeps, in place, the locators of list on this machine: those that reach
// it alone, and those at an address of one of its interfaces (up or not).
void OVXNetioDestinations_keepOnThisHost(std::vector<OVXNetioLocator> *list);
