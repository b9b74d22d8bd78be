// Where to send to a remote participant, chosen among the locators it
// announced. Discovery and user data both ask here, so that what reaches a
// peer for one reaches it for the other.
#pragma once

#include <cstddef>
#include <vector>

#include "core/netio/Locator.h"

// own: this participant's own unicast locators (its shared-memory ones tell
// which memory it can share); announced: the remote's list. The answer, each
// locator once:
// - its shared-memory locators, alone, when it shares this process's memory
//   (same address) and its queue can be opened from here;
// - else its UDP addresses on the subnet of one of this host's interfaces,
//   else those the host has a route to, else (none of them reachable) all of
//   them, since a route may come later; its loopback addresses only when it
//   announced no other, and never when it is known to run on another machine;
// - with either, its locators of other kinds as announced.
std::vector<OVXNetioLocator> OVXNetioDestinations_choose(const OVXNetioLocator *own, std::size_t ownCount,
                                                         const OVXNetioLocator *announced, std::size_t count);
