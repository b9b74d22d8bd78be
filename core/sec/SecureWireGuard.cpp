// The guard of a secure participant's messages on the wire: what its
// endpoints and the participant protect on the way out (a transformation
// of the transports' sends), and what the receiver restores and refuses on
// the way in. Apart from the handshake because it runs on every datagram,
// with no state but the participant's security records.
#include "core/sec/SecureWire.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/netio/Configurator.h"
#include "core/pres/participant/Participant.h"
#include "core/rtps/MessageReceiver.h"
#include "core/sec/SecurityImpl.h"

namespace {

// Entity submessages that travel plain whatever the protection: participant
// discovery, the handshake and the key exchange (a peer must read them
// before it holds keys).
bool travelsPlain(const MIGRtpsSubmessage &sub) {
    static constexpr MIGRtpsEntityId kPlain[] = {MIG_RTPS_ENTITYID_SPDP_WRITER,
                                                 MIG_RTPS_ENTITYID_SPDP_READER,
                                                 MIG_RTPS_ENTITYID_STATELESS_WRITER,
                                                 MIG_RTPS_ENTITYID_STATELESS_READER,
                                                 MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER,
                                                 MIG_RTPS_ENTITYID_VOLATILE_SECURE_READER};
    return std::any_of(std::begin(kPlain), std::end(kPlain),
                       [&](MIGRtpsEntityId id) { return sub.u.entity.writerId == id || sub.u.entity.readerId == id; });
}

// Where the submessage just read from at ends (the iterator's rule: a length
// of 0 stretches to the datagram's end, except for PAD and INFO_TS).
std::size_t endOf(const std::vector<DDS_Octet> &whole, std::size_t at, const MIGRtpsSubmessage &sub) {
    const bool toEnd = sub.octetsToNextHeader == 0 && sub.id != MIG_RTPS_PAD && sub.id != MIG_RTPS_INFO_TS;
    return std::min(whole.size(), toEnd ? whole.size() : at + 4u + sub.octetsToNextHeader);
}

bool isContext(std::uint8_t id) {
    return id == MIG_RTPS_INFO_TS || id == MIG_RTPS_INFO_SRC || id == MIG_RTPS_INFO_DST || id == MIG_RTPS_INFO_REPLY ||
           id == MIG_RTPS_INFO_REPLY_IP4;
}

// The submessages of local endpoints whose attributes ask for it, each
// replaced by SEC_PREFIX, SEC_BODY and SEC_POSTFIX (the header and the
// other submessages stay). False: one could not be protected, or the
// datagram cannot be read while one of its endpoints protects its
// submessages: it must not go. *changed: something was replaced.
bool protectSubmessages(PRESParticipant *participant, const MIGRtpsGuidPrefix &prefix,
                        const std::vector<DDS_Octet> &whole, std::vector<DDS_Octet> *out, bool *changed) {
    *changed = false;
    std::vector<std::uint8_t> sealed;
    out->assign(whole.begin(), whole.begin() + MIG_RTPS_HEADER_LENGTH);
    MIGRtpsSubmessageIterator it(whole.data(), whole.size());
    std::size_t at = MIG_RTPS_HEADER_LENGTH;
    while (it.hasNext()) {
        MIGRtpsSubmessage sub;
        if (it.next(&sub).status != MIG_RTPS_DECODE_OK) {
            // Not built by this library's engines: left as it is, unless
            // it may hide what should have been protected.
            const bool hid = *changed;
            *changed = false;
            return !hid;
        }
        const std::size_t end = endOf(whole, at, sub);
        const MIGRtpsGuid own = MIGRtpsGuid_make(
            prefix, MIGRtpsSubmessage_isToReader(sub.id) ? sub.u.entity.writerId : sub.u.entity.readerId);
        if (MIGRtpsSubmessage_isEntitySubmessage(sub.id) &&
            PRESSecurity_protectsSubmessages(participant, own, nullptr)) {
            if (PRESSecurity_encodeSubmessage(participant, own, whole.data() + at, end - at, &sealed) !=
                PRES_SECURITY_PAYLOAD_TRANSFORMED) {
                return false;
            }
            out->insert(out->end(), sealed.begin(), sealed.end());
            *changed = true;
        } else {
            out->insert(out->end(), whole.begin() + static_cast<std::ptrdiff_t>(at),
                        whole.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at = end;
    }
    return true;
}

// A datagram split for whole-message protection: what must be hidden, and
// what must travel plain (participant discovery, the handshake, the key
// exchange: a peer reads them before it holds keys). Context submessages go
// to both, where they were, so that each part reads as the whole did.
struct MessageParts {
    std::vector<DDS_Octet> hidden;
    std::vector<DDS_Octet> plain;
    bool hides = false;      // hidden holds more than context
    bool plainOnes = false;  // plain holds an entity submessage
};

void splitForProtection(const std::vector<DDS_Octet> &whole, MessageParts *parts) {
    MIGRtpsSubmessageIterator it(whole.data(), whole.size());
    std::size_t at = MIG_RTPS_HEADER_LENGTH;
    auto append = [&](std::vector<DDS_Octet> *to, std::size_t end) {
        to->insert(to->end(), whole.begin() + static_cast<std::ptrdiff_t>(at),
                   whole.begin() + static_cast<std::ptrdiff_t>(end));
    };
    while (it.hasNext()) {
        MIGRtpsSubmessage sub;
        if (it.next(&sub).status != MIG_RTPS_DECODE_OK) {
            // What cannot be read is hidden, never sent plain.
            append(&parts->hidden, whole.size());
            parts->hides = true;
            return;
        }
        const std::size_t end = endOf(whole, at, sub);
        if (isContext(sub.id) || sub.id == MIG_RTPS_PAD) {
            append(&parts->hidden, end);
            append(&parts->plain, end);
        } else if (MIGRtpsSubmessage_isEntitySubmessage(sub.id) && travelsPlain(sub)) {
            append(&parts->plain, end);
            parts->plainOnes = true;
        } else {
            append(&parts->hidden, end);
            parts->hides = true;
        }
        at = end;
    }
}

}  // namespace

// The send transformation of a secure participant: first the submessages
// of endpoints that protect theirs; then, when the participant protects its
// messages, the header stays and what must be hidden goes transformed as
// the body of SRTPS_PREFIX, padded to four octets and followed by
// SRTPS_POSTFIX; what travels plain follows that postfix (which then has a
// length of its own, or it would stretch over them).
// param is the participant, not the wire: a send may still run while the
// wire is deleted, and after it (the transformation stays set until the
// transports go, so that nothing leaves plain then); the participant
// outlives the transports. Once its security is gone only what travels
// plain goes.

bool PRESSecurityWire_protectDatagram(void *param, const OVXNetioBuffer *buffers, DDS_Long count,
                                      std::vector<DDS_Octet> *out) {
    auto *participant = static_cast<PRESParticipant *>(param);
    std::vector<DDS_Octet> whole;
    std::vector<DDS_Octet> rebuilt;
    std::vector<std::uint8_t> transformed;
    bool changed = false;
    // The datagram goes with only its submessages protected (if any were).
    auto asIs = [&] {
        if (changed) {
            out->swap(whole);
        }
        return true;
    };
    try {
        for (DDS_Long i = 0; i < count; ++i) {
            whole.insert(whole.end(), buffers[i].pointer, buffers[i].pointer + buffers[i].length);
        }
        if (whole.size() <= MIG_RTPS_HEADER_LENGTH) {
            return true;
        }
        MessageParts parts;
        if (!PRESSecurity_isSecure(participant)) {
            splitForProtection(whole, &parts);
            return !parts.hides;
        }
        MIGRtpsGuid guid{};
        PRESParticipant_getGuid(participant, &guid);
        if (!protectSubmessages(participant, MIGRtpsGuid_prefix(guid), whole, &rebuilt, &changed)) {
            PRESSecurityImpl_warnWire("protection of a submessage");
            return false;
        }
        if (changed) {
            whole.swap(rebuilt);
        }
        if (!PRESSecurity_protectsMessages(participant)) {
            return asIs();
        }
        splitForProtection(whole, &parts);
        if (!parts.hides) {
            return asIs();
        }
        const PRESSecurityPayloadResult r =
            PRESSecurity_encodeMessage(participant, parts.hidden.data(), parts.hidden.size(), &transformed);
        if (r != PRES_SECURITY_PAYLOAD_TRANSFORMED) {
            return false;
        }
        out->assign(whole.begin(), whole.begin() + MIG_RTPS_HEADER_LENGTH);
        if (!PRESSecurityImpl_appendSubmessage(out, MIG_RTPS_SRTPS_PREFIX, transformed.data(), transformed.size())) {
            PRESSecurityImpl_warnWire("protected message larger than a submessage can hold");
            out->clear();
            return false;
        }
        // With plain submessages after it the postfix needs a length of its
        // own; otherwise it is the last one and may stretch to the end.
        const std::uint8_t postfix[4] = {};
        PRESSecurityImpl_appendSubmessage(out, MIG_RTPS_SRTPS_POSTFIX, postfix, parts.plainOnes ? sizeof postfix : 0);
        if (parts.plainOnes) {
            out->insert(out->end(), parts.plain.begin(), parts.plain.end());
        }
        return true;
    } catch (const std::bad_alloc &) {
        PRESSecurityImpl_warnWire("room for a protected message");
        out->clear();
        return false;
    }
}

namespace {

bool restoreDatagram(void *param, const MIGRtpsGuidPrefix &source, const std::uint8_t *body, std::size_t length,
                     std::vector<std::uint8_t> *plain) {
    return PRESSecurity_decodeMessage(static_cast<PRESParticipant *>(param), source, body, length, plain) ==
           PRES_SECURITY_PAYLOAD_TRANSFORMED;
}

bool acceptsPlain(void *, const MIGRtpsGuidPrefix &, const MIGRtpsSubmessage &sub) { return travelsPlain(sub); }

bool downgraded(void *param, const MIGRtpsGuidPrefix &source, const MIGRtpsSubmessage &sub) {
    const MIGRtpsEntityId own = MIGRtpsSubmessage_isToReader(sub.id) ? sub.u.entity.writerId : sub.u.entity.readerId;
    return PRESSecurity_isDowngraded(static_cast<PRESParticipant *>(param), MIGRtpsGuid_make(source, own));
}

bool restoreSubmessage(void *param, const MIGRtpsGuidPrefix &source, const std::uint8_t *prefix,
                       std::size_t prefixLength, const std::uint8_t *body, std::size_t bodyLength,
                       std::vector<std::uint8_t> *plain) {
    return PRESSecurity_decodeSubmessage(static_cast<PRESParticipant *>(param), source, prefix, prefixLength, body,
                                         bodyLength, plain) == PRES_SECURITY_PAYLOAD_TRANSFORMED;
}

}  // namespace

void PRESSecurityImpl_guardMessages(PRESParticipant *participant, OVXNetioConfigurator *transports,
                                    MIGRtpsMessageReceiver *receiver) {
    const bool messages = PRESSecurity_protectsMessages(participant);
    OVXNetioConfigurator_setSendTransform(transports, PRESSecurityWire_protectDatagram, participant);
    const MIGRtpsMessageGuard g{restoreDatagram, messages ? acceptsPlain : nullptr, participant, restoreSubmessage,
                                downgraded};
    MIGRtpsMessageReceiver_setGuard(receiver, &g);
}
