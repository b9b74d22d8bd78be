/*
 * Turns participant and endpoint discovery records into RTPS parameter-list payloads and back.
 * Writing builds the list in a per-thread scratch buffer, encapsulation header first, and copies
 * it to the caller's vector only once the list is finished. Reading finds the list inside the
 * payload, sets defaults for some values a sender may leave out, then walks the list with a
 * visitor that fills in the record. Both read functions succeed only if the walk ended well and a
 * GUID was found. Nothing but the scratch buffers outlives a call.
 */
#include "core/disc/RtpsDiscoveryCodec.h"

#include <cstring>
#include <new>
#include <string>

#include "core/clock/NtpTime.h"
#include "core/rtps/ParameterList.h"
#include "core/rtps/Protocol.h"

namespace {

constexpr std::size_t kMaxPayload = 16384;

// Duration_t on the wire; infinite is {0x7fffffff, 0xffffffff} there.
void timeToWire(const OVXNtpTime &t, std::uint32_t *out) {
    // Seconds are wider here than on the wire, so a finite time of 0x7fffffff seconds or more also
    // goes out as infinite instead of being cut to 32 bits: 3000000000 seconds becomes infinite,
    // 100 stays 100.
    const bool infinite = t.sec >= 0x7fffffffLL;
    out[0] = infinite ? 0x7fffffffu : static_cast<std::uint32_t>(t.sec);
    out[1] = infinite ? 0xffffffffu : t.frac;
}

OVXNtpTime timeFromWire(std::uint32_t sec, std::uint32_t frac) {
    // The fraction is not looked at, and seconds with the top bit set, such as 0x80000000, count
    // as infinite rather than negative. The longest finite time is therefore 0x7ffffffe seconds
    // plus a fraction.
    if (sec >= 0x7fffffffu) {
        return OVX_NTP_TIME_INFINITE;
    }
    return {static_cast<DDS_LongLong>(sec), frac};
}

bool writeTime(MIGRtpsParameterListWriter &w, std::uint16_t id, const OVXNtpTime &t) {
    std::uint32_t v[2];
    timeToWire(t, v);
    return w.add(id, v, sizeof v);
}

bool writeString(MIGRtpsParameterListWriter &w, std::uint16_t id, const std::string &s) {
    std::uint8_t buffer[512];
    // The length on the wire counts the terminating NUL: "abc" is written as length 4 followed by
    // four octets, 8 in all.
    const std::uint32_t length = static_cast<std::uint32_t>(s.size() + 1);
    // The prefix and the NUL share the 512 octets, so the longest string that fits has 507
    // characters. A longer one makes the whole payload fail rather than going out truncated.
    if (length + 4 > sizeof buffer) {
        return false;
    }
    std::memcpy(buffer, &length, 4);
    std::memcpy(buffer + 4, s.c_str(), length);
    return w.add(id, buffer, length + 4);
}

// Writes one parameter per locator, all under the same id, which is why the visitors append when
// an id repeats. An empty list writes nothing and succeeds.
bool writeLocators(MIGRtpsParameterListWriter &w, std::uint16_t id, const PRESLocatorQosPolicy &list) {
    for (DDS_Long i = 0; i < list.count && i < PRES_LOCATOR_LIST_MAX_LENGTH; ++i) {
        if (!w.addLocator(id, list.locators[i])) {
            return false;
        }
    }
    return true;
}

// Kept on the heap as one object because parameter.domainTag points into the string beside it:
// copying or moving the struct would leave that pointer aimed at the old string.
struct ParticipantStorage {
    DISCParticipantParameter parameter{};
    std::string domainTag;
};

struct ParticipantVisit {
    ParticipantStorage *storage;
    // The GUID is collected here, apart from the parameter data, because it ends up as the
    // record's key.
    MIGRtpsGuid guid{};
    bool haveGuid = false;
};

std::uint32_t u32(const MIGRtpsParameter &p, std::size_t offset) {
    // Starts at zero so that a read that stores nothing yields 0, which stringOf then takes as an
    // empty string.
    std::uint32_t v = 0;
    MIGRtpsParameter_getU32(p, offset, &v);
    return v;
}

void addLocator(PRESLocatorQosPolicy *list, const MIGRtpsParameter &p) {
    // A locator takes 24 octets: kind, port and a 16-octet address. Shorter values are skipped, as
    // are locators beyond the list's fixed capacity, without failing the announcement.
    if (p.length >= 24 && list->count < PRES_LOCATOR_LIST_MAX_LENGTH) {
        MIGRtpsLocator_read(p.value, p.littleEndian, &list->locators[list->count++]);
    }
}

OVXNtpTime timeOf(const MIGRtpsParameter &p, std::size_t offset = 0) {
    return timeFromWire(u32(p, offset), u32(p, offset + 4));
}

std::string stringOf(const MIGRtpsParameter &p) {
    const std::uint32_t length = u32(p, 0);
    if (length == 0 || length + 4 > p.length) {
        return "";
    }
    // The counted NUL is left out of the result: length 4 gives three characters.
    return std::string(reinterpret_cast<const char *>(p.value + 4), length - 1);
}

bool visitParticipant(void *param, const MIGRtpsParameter &p) {
    auto *v = static_cast<ParticipantVisit *>(param);
    DISCParticipantParameter &m = v->storage->parameter;
    switch (p.id) {
    case MIG_RTPS_PID_PARTICIPANT_GUID:
        // A GUID that is too short is still reported as handled but leaves haveGuid false, so the
        // read fails at the end unless a complete one follows.
        if (p.length >= 16) {
            OVXOsapiGuid_fromOctets(p.value, &v->guid);
            v->haveGuid = true;
        }
        return true;
    case MIG_RTPS_PID_PROTOCOL_VERSION:
        // The two octets are major then minor whatever the list's byte order, so they are joined
        // by hand: 2 and 5 give 0x0205. writeParticipant splits them the same way.
        m.protocolVersion = p.length >= 2 ? static_cast<DDS_UnsignedShort>(p.value[0] << 8 | p.value[1]) : 0;
        return true;
    case MIG_RTPS_PID_VENDORID:
        m.vendorId = p.length >= 2 ? static_cast<DDS_UnsignedShort>(p.value[0] << 8 | p.value[1]) : 0;
        return true;
    case MIG_RTPS_PID_PARTICIPANT_LEASE_DURATION:
        m.leaseDuration = timeOf(p);
        return true;
    case MIG_RTPS_PID_BUILTIN_ENDPOINT_SET:
        m.builtinEndpointMask = u32(p, 0);
        return true;
    case MIG_RTPS_PID_DOMAIN_ID:
        m.domainId = static_cast<DDS_Long>(u32(p, 0));
        return true;
    case MIG_RTPS_PID_DOMAIN_TAG:
        v->storage->domainTag = stringOf(p);
        // Taken again after each assignment, since assigning may move the string's characters.
        m.domainTag = v->storage->domainTag.c_str();
        return true;
    case MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR:
        addLocator(&m.metatrafficUnicastLocators, p);
        return true;
    case MIG_RTPS_PID_METATRAFFIC_MULTICAST_LOCATOR:
        addLocator(&m.metatrafficMulticastLocators, p);
        return true;
    case MIG_RTPS_PID_DEFAULT_UNICAST_LOCATOR:
        addLocator(&m.defaultUnicastLocators, p);
        return true;
    default:
        return false;
    }
}

struct EndpointVisit {
    PRESPsRemoteEndpointRecord *record;
    std::vector<OVXNetioLocator> *locators;
    bool haveGuid = false;
};

bool visitEndpoint(void *param, const MIGRtpsParameter &p) {
    auto *v = static_cast<EndpointVisit *>(param);
    PRESPsRemoteEndpointRecord &r = *v->record;
    switch (p.id) {
    case MIG_RTPS_PID_ENDPOINT_GUID:
        if (p.length >= 16) {
            OVXOsapiGuid_fromOctets(p.value, &r.guid);
            v->haveGuid = true;
        }
        return true;
    case MIG_RTPS_PID_TOPIC_NAME:
        r.topicName = stringOf(p);
        return true;
    case MIG_RTPS_PID_TYPE_NAME:
        r.typeName = stringOf(p);
        return true;
    case MIG_RTPS_PID_RELIABILITY:
        r.reliability.kind = static_cast<DDS_Long>(u32(p, 0));
        // The duration follows the four-octet kind, so its seconds are at offset 4 and its
        // fraction at offset 8, matching the three-word arrays of writeEndpoint.
        r.reliability.max_blocking_time = timeOf(p, 4);
        return true;
    case MIG_RTPS_PID_DURABILITY:
        r.durability.kind = static_cast<DDS_Long>(u32(p, 0));
        return true;
    case MIG_RTPS_PID_LIVELINESS:
        r.liveliness.kind = static_cast<DDS_Long>(u32(p, 0));
        r.liveliness.lease_duration = timeOf(p, 4);
        return true;
    case MIG_RTPS_PID_DEADLINE:
        r.deadline = timeOf(p);
        return true;
    case MIG_RTPS_PID_UNICAST_LOCATOR:
        if (p.length >= 24) {
            OVXNetioLocator l{};
            MIGRtpsLocator_read(p.value, p.littleEndian, &l);
            // Appends without clearing, so locators already in the caller's vector stay there.
            v->locators->push_back(l);
        }
        return true;
    default:
        return false;
    }
}

bool finishPayload(MIGRtpsParameterListWriter &w, std::vector<std::uint8_t> *payload, std::uint8_t *buffer) {
    if (!w.finish()) {
        return false;
    }
    // Reached only after a successful finish; on failure the caller's payload keeps its old
    // contents.
    payload->assign(buffer, buffer + w.length());
    return true;
}

}  // namespace

bool DISCRtpsCodec_writeParticipant(const DISCParticipantRecord &record, std::vector<std::uint8_t> *payload) {
    // One buffer per thread lets threads encode at the same time without a lock and keeps 16 KiB
    // off the stack. Its contents last only until the thread's next call, hence the copy in
    // finishPayload.
    static thread_local std::uint8_t buffer[kMaxPayload];
    const DISCParticipantParameter &m = *record.parameter;
    MIGRtpsParameterListWriter w(buffer, sizeof buffer, true);
    // Two octets of value padded with zeros to four, the alignment parameters have in the list.
    const std::uint8_t version[4] = {static_cast<std::uint8_t>(m.protocolVersion >> 8),
                                     static_cast<std::uint8_t>(m.protocolVersion), 0, 0};
    const std::uint8_t vendor[4] = {static_cast<std::uint8_t>(m.vendorId >> 8), static_cast<std::uint8_t>(m.vendorId),
                                    0, 0};
    // The chain stops at the first write that fails, and the encapsulation header has to come
    // before any parameter.
    bool ok = w.writeEncapsulation() && w.add(MIG_RTPS_PID_PROTOCOL_VERSION, version, 4) &&
              w.add(MIG_RTPS_PID_VENDORID, vendor, 4) && w.addGuid(MIG_RTPS_PID_PARTICIPANT_GUID, record.key) &&
              w.addU32(MIG_RTPS_PID_DOMAIN_ID, static_cast<std::uint32_t>(m.domainId)) &&
              w.addU32(MIG_RTPS_PID_BUILTIN_ENDPOINT_SET, m.builtinEndpointMask) &&
              writeTime(w, MIG_RTPS_PID_PARTICIPANT_LEASE_DURATION, m.leaseDuration) &&
              writeLocators(w, MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR, m.metatrafficUnicastLocators) &&
              writeLocators(w, MIG_RTPS_PID_METATRAFFIC_MULTICAST_LOCATOR, m.metatrafficMulticastLocators) &&
              writeLocators(w, MIG_RTPS_PID_DEFAULT_UNICAST_LOCATOR, m.defaultUnicastLocators);
    // A null or empty tag is left out of the list altogether.
    if (ok && m.domainTag != nullptr && m.domainTag[0] != '\0') {
        ok = writeString(w, MIG_RTPS_PID_DOMAIN_TAG, m.domainTag);
    }
    return ok && finishPayload(w, payload, buffer);
}

bool DISCRtpsCodec_readParticipant(const std::uint8_t *payload, std::size_t length, std::uint16_t vendorId,
                                   DISCRtpsDecodedParticipant *out) {
    const std::uint8_t *list = nullptr;
    std::size_t listLength = 0;
    bool littleEndian = false;
    if (!MIGRtpsParameterList_fromPayload(payload, length, &list, &listLength, &littleEndian)) {
        return false;
    }
    std::shared_ptr<ParticipantStorage> storage;
    try {
        storage = std::make_shared<ParticipantStorage>();
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Lease of 100 seconds for a sender that announces none; set before the walk so that an
    // announced value replaces it.
    storage->parameter.leaseDuration = {100, 0};
    ParticipantVisit visit{storage.get()};
    const MIGRtpsParameterListResult r =
        MIGRtpsParameterList_walk(list, listLength, littleEndian, vendorId == DISC_VENDOR_ID, visitParticipant, &visit);
    if (r.status != MIG_RTPS_PARAMETER_LIST_OK || !visit.haveGuid) {
        return false;
    }
    // The output is touched only from here on, so a rejected payload leaves it as it was.
    out->record.key = visit.guid;
    out->record.parameter = &storage->parameter;
    out->record.partialConfiguration = 0;
    // The shared pointer drops the type but still destroys a ParticipantStorage. Whoever copies
    // the record must hold this too, or its parameter pointer dangles.
    out->storage = storage;
    return true;
}

// Writes no locators. The topic and type names are each bound by writeString's limit, and either
// one being too long fails the announcement.
bool DISCRtpsCodec_writeEndpoint(const PRESPsRemoteEndpointRecord &record, std::vector<std::uint8_t> *payload) {
    static thread_local std::uint8_t buffer[kMaxPayload];
    MIGRtpsParameterListWriter w(buffer, sizeof buffer, true);
    std::uint32_t reliability[3] = {static_cast<std::uint32_t>(record.reliability.kind), 0, 0};
    timeToWire(record.reliability.max_blocking_time, reliability + 1);
    std::uint32_t liveliness[3] = {static_cast<std::uint32_t>(record.liveliness.kind), 0, 0};
    timeToWire(record.liveliness.lease_duration, liveliness + 1);
    const bool ok = w.writeEncapsulation() && w.addGuid(MIG_RTPS_PID_ENDPOINT_GUID, record.guid) &&
                    writeString(w, MIG_RTPS_PID_TOPIC_NAME, record.topicName) &&
                    writeString(w, MIG_RTPS_PID_TYPE_NAME, record.typeName) &&
                    w.add(MIG_RTPS_PID_RELIABILITY, reliability, sizeof reliability) &&
                    w.addU32(MIG_RTPS_PID_DURABILITY, static_cast<std::uint32_t>(record.durability.kind)) &&
                    w.add(MIG_RTPS_PID_LIVELINESS, liveliness, sizeof liveliness) &&
                    writeTime(w, MIG_RTPS_PID_DEADLINE, record.deadline);
    return ok && finishPayload(w, payload, buffer);
}

bool DISCRtpsCodec_readEndpoint(const std::uint8_t *payload, std::size_t length, bool isWriter,
                                std::uint16_t vendorId, PRESPsRemoteEndpointRecord *record,
                                std::vector<OVXNetioLocator> *locators) {
    const std::uint8_t *list = nullptr;
    std::size_t listLength = 0;
    bool littleEndian = false;
    if (!MIGRtpsParameterList_fromPayload(payload, length, &list, &listLength, &littleEndian)) {
        return false;
    }
    const OVXNtpTime infinite = OVX_NTP_TIME_INFINITE;
    record->isWriter = isWriter;
    // Defaults that stand unless the list says otherwise: a writer is taken as reliable, a reader
    // as best effort. Fields not set here, such as durability, keep what the caller passed in.
    record->reliability.kind = isWriter ? PRES_RELIABLE_RELIABILITY_QOS : PRES_BEST_EFFORT_RELIABILITY_QOS;
    record->deadline = infinite;
    record->liveliness.lease_duration = infinite;
    // The visitor writes straight into the caller's record and locators, so after a false return
    // both may be partly filled and should not be used.
    EndpointVisit visit{record, locators};
    const MIGRtpsParameterListResult r =
        MIGRtpsParameterList_walk(list, listLength, littleEndian, vendorId == DISC_VENDOR_ID, visitEndpoint, &visit);
    return r.status == MIG_RTPS_PARAMETER_LIST_OK && visit.haveGuid;
}
