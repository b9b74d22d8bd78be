/*
 * Writes and reads the two parameters that mark a change as part of a coherent set. Writing adds
 * the set's first number and, when the last one is known, the end parameter. Reading walks the
 * inline QoS with a visitor that takes the first number at once but only notes the end parameter,
 * which is decoded after the walk because it is checked against the first number. With no positive
 * first number the caller gets an all-zero mark; with a malformed end parameter only the first
 * number stays.
 */
#include "core/rtps/CoherentSet.h"

#include "core/cdr/CdrStream.h"

namespace {

void storeSn(std::uint8_t *at, MIGRtpsSequenceNumber sn, bool littleEndian) {
    OVXCdr_store32(at, static_cast<std::uint32_t>(static_cast<std::uint64_t>(sn) >> 32), littleEndian);
    OVXCdr_store32(at + 4, static_cast<std::uint32_t>(sn), littleEndian);
}

MIGRtpsSequenceNumber loadSn(const std::uint8_t *at, bool littleEndian) {
    const std::uint64_t high = OVXCdr_load32(at, littleEndian);
    // The high word travels first in either byte order: a high word of 1 and a low word of 5 give
    // 4294967301.
    return static_cast<MIGRtpsSequenceNumber>(high << 32 | OVXCdr_load32(at + 4, littleEndian));
}

void storeEntity(std::uint8_t *at, MIGRtpsEntityId id) {
    // As in a GUID: big-endian whatever the list's order.
    OVXCdr_store32(at, id, false);
}

// The end parameter's value: the writer's last change, the group's set
// number (0: none), the count of parts and each part.
bool readEnd(const MIGRtpsParameter &p, MIGRtpsCoherentMark *mark) {
    constexpr std::size_t kFixed = 8 + 8 + 4;
    if (p.length < kFixed) {
        return false;
    }
    const std::uint8_t *v = p.value;
    const MIGRtpsSequenceNumber last = loadSn(v, p.littleEndian);
    const std::uint64_t groupSet = static_cast<std::uint64_t>(loadSn(v + 8, p.littleEndian));
    const std::uint32_t count = OVXCdr_load32(v + 16, p.littleEndian);
    // The count is limited before it is multiplied, so the length test cannot overflow and the
    // loop below stays inside members. Two parts need 20 + 24 = 44 octets. A group number and
    // parts come together or not at all.
    if (last < mark->first || count > MIG_RTPS_COHERENT_SET_MEMBERS_MAX || p.length < kFixed + count * 12u ||
        (groupSet != 0) != (count > 0)) {
        return false;
    }
    // The mark changes only from here on, once every check has passed.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t *m = v + kFixed + i * 12;
        mark->members[i] = {OVXCdr_load32(m, false), loadSn(m + 4, p.littleEndian)};
    }
    mark->last = last;
    mark->groupSet = groupSet;
    mark->memberCount = count;
    return true;
}

struct Visit {
    MIGRtpsCoherentMark *mark;
    const std::uint8_t *end = nullptr;  // the end parameter, read once the first is known
    MIGRtpsParameter endParameter{};
};

bool visit(void *param, const MIGRtpsParameter &p) {
    auto *v = static_cast<Visit *>(param);
    if (p.id == MIG_RTPS_PID_COHERENT_SET && p.length >= 8) {
        v->mark->first = loadSn(p.value, p.littleEndian);
        return true;
    }
    if (p.id == MIG_RTPS_PID_COHERENT_SET_END) {
        // A later end parameter replaces an earlier one.
        v->end = p.value;
        v->endParameter = p;
        return true;
    }
    return false;
}

}  // namespace

bool MIGRtpsCoherentMark_write(const MIGRtpsCoherentMark &mark, MIGRtpsParameterListWriter &list) {
    const bool littleEndian = list.littleEndian();
    std::uint8_t first[8];
    storeSn(first, mark.first, littleEndian);
    if (!list.add(MIG_RTPS_PID_COHERENT_SET, first, sizeof first)) {
        return false;
    }
    if (mark.last == 0) {
        return true;
    }
    std::uint8_t end[MIG_RTPS_COHERENT_MARK_CAPACITY];
    // Without a group number no parts are written, as readEnd refuses a count that has none.
    const std::uint32_t count = mark.groupSet != 0 ? mark.memberCount : 0;
    storeSn(end, mark.last, littleEndian);
    storeSn(end + 8, static_cast<MIGRtpsSequenceNumber>(mark.groupSet), littleEndian);
    OVXCdr_store32(end + 16, count, littleEndian);
    for (std::uint32_t i = 0; i < count; ++i) {
        storeEntity(end + 20 + i * 12, mark.members[i].writer);
        storeSn(end + 24 + i * 12, mark.members[i].last, littleEndian);
    }
    return list.add(MIG_RTPS_PID_COHERENT_SET_END, end, 20 + count * 12);
}

void MIGRtpsCoherentMark_read(const std::uint8_t *inlineQos, std::size_t length, bool littleEndian, bool fromOurVendor,
                              MIGRtpsCoherentMark *mark) {
    *mark = MIGRtpsCoherentMark{};
    if (inlineQos == nullptr || length == 0) {
        return;
    }
    Visit v{mark};
    MIGRtpsParameterList_walk(inlineQos, length, littleEndian, fromOurVendor, visit, &v);
    if (mark->first > 0 && v.end != nullptr && !readEnd(v.endParameter, mark)) {
        mark->last = 0;
        mark->groupSet = 0;
        mark->memberCount = 0;
    }
    if (mark->first <= 0) {
        *mark = MIGRtpsCoherentMark{};
    }
}
