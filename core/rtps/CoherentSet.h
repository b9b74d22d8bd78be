// How a change tells the coherent set it belongs to. Every change of a set
// carries the standard coherent-set number: the sequence number of its
// writer's first change in the set. Our writers hold a set back until it
// is closed, so each of its changes can also tell, in a parameter read only
// from our vendor, where the set ends: the writer's last change in it and,
// for a set that spans the writers of a publisher, the set's number and
// every writer's part of it (that writer's last change). A reader of ours
// thus knows a set is whole without waiting for whatever the writer sends
// next; from another vendor's writer a set ends only when a change outside
// it arrives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rtps/Message.h"
#include "core/rtps/ParameterList.h"

inline constexpr std::uint16_t MIG_RTPS_PID_COHERENT_SET = 0x0056;
// Ours (vendor-specific): where the set ends, as above.
inline constexpr std::uint16_t MIG_RTPS_PID_COHERENT_SET_END = 0x8010;

// A group's set tells at most this many writers' parts; a larger one goes
// as each writer's own set.
inline constexpr std::size_t MIG_RTPS_COHERENT_SET_MEMBERS_MAX = 8;

struct MIGRtpsCoherentSetMember {
    MIGRtpsEntityId writer;
    MIGRtpsSequenceNumber last;
};

struct MIGRtpsCoherentMark {
    MIGRtpsSequenceNumber first = 0;  // 0: in no set
    MIGRtpsSequenceNumber last = 0;   // the writer's last change in it; 0: not told
    // A set of the writer's publisher rather than of the writer alone: its
    // number (unique within the writer's participant) and its writers.
    std::uint64_t groupSet = 0;
    std::uint32_t memberCount = 0;
    MIGRtpsCoherentSetMember members[MIG_RTPS_COHERENT_SET_MEMBERS_MAX] = {};
};

// The inline QoS octets the marks take at most.
inline constexpr std::size_t MIG_RTPS_COHERENT_MARK_CAPACITY =
    4 + 8 + 4 + 8 + 8 + 4 + MIG_RTPS_COHERENT_SET_MEMBERS_MAX * 12;

// Adds the marks of a change in a set to list; false when they do not fit.
bool MIGRtpsCoherentMark_write(const MIGRtpsCoherentMark &mark, MIGRtpsParameterListWriter &list);
// Reads the marks from a change's inline QoS (ours only fromOurVendor);
// mark->first stays 0 when the change is in no set. A malformed end
// parameter is ignored (the set then ends as another vendor's would).
void MIGRtpsCoherentMark_read(const std::uint8_t *inlineQos, std::size_t length, bool littleEndian, bool fromOurVendor,
                              MIGRtpsCoherentMark *mark);
