// What security does to the data between processes: serialized payloads,
// whole messages and single submessages, protected on the way out and
// restored on the way in by the participant's crypto plug-ins.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/pres/participant/Participant.h"
#include "core/sec/SecurityImpl.h"

using namespace pressecurity;

namespace {

// The transformations' buffer (the plug-ins' security buffer).
struct SecurityBuffer {
    // Signed, and used both ways: for input it is the octet count; for output transformInto sets
    // it to the room and the plug-in overwrites it with the count it wrote.
    DDS_Long length;
    // Borrowed, not owned: it points into the caller's octets for input and into the result vector
    // for output.
    DDS_Octet *pointer;
};

using SampleSizeFn = DDS_Long (*)(PRESParticipant *, DDS_UnsignedLong);
using EncodeFn = DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_UnsignedLong, void *, REDAWorker *);
using DecodeFn = DDS_Boolean (*)(PRESParticipant *, void *, void *, void *, void *, REDAWorker *);
using EncodeMessageFn = DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_UnsignedLong, void *, void *,
                                        DDS_Boolean, REDAWorker *);
// Room for what a transformation adds to a whole message.
constexpr std::size_t kMessageOverhead = 1024;

// Shared by the payload, message and submessage paths below, so the text logged with it is what
// tells them apart.
const char *const METHOD_NAME = "PRESSecurity_payload";

// 255 below the largest signed 32-bit value, so an input length up to this bound still fits the
// signed length of SecurityBuffer.
constexpr std::size_t kMaxPayload = 0x7fffff00u;

// Runs one transformation of length octets from in into *out, which gets
// room octets first; the plug-in tells the length it wrote. what names the
// result in the log line of a failed allocation.
template <typename Call>
PRESSecurityPayloadResult transformInto(const char *what, const std::uint8_t *in, std::size_t length, std::size_t room,
                                        std::vector<std::uint8_t> *out, Call call) {
    // Only this first resize can need memory; a failure here is logged and turned into a result,
    // so the callers need no handler for it.
    try {
        // The plug-in writes straight into the vector, so it must have its full size before data()
        // is taken. in must not point into *out, since this may move the storage.
        out->resize(room);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, what);
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    // The plug-ins' interface takes both buffers as plain pointers, hence the cast; the caller's
    // octets are meant to be read only.
    SecurityBuffer input{static_cast<DDS_Long>(length), const_cast<DDS_Octet *>(in)};
    SecurityBuffer output{static_cast<DDS_Long>(room), out->data()};
    // The reported length is checked before it is used as a size: a negative one or one above the
    // room counts as a failure. *out then still has its full room, so callers must go by the
    // result and not by its contents.
    if (!call(&output, &input) || output.length < 0 || static_cast<std::size_t>(output.length) > room) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    // Shrinks to what was written, which needs no allocation. A 100-octet submessage gets 356
    // octets of room; if the plug-in reports 148, *out ends with 148.
    out->resize(static_cast<std::size_t>(output.length));
    return PRES_SECURITY_PAYLOAD_TRANSFORMED;
}

// The state local holds for an authenticated peer, for restoring what it
// sent (NULL: it may not send protected data). Caller holds the mutex.
PeerState *authenticatedPeer(Secured *local, const MIGRtpsGuidPrefix &remote) {
    // The pointer handed out leads into the peers map, so it holds only while the mutex is kept
    // and the peer is not forgotten.
    auto peer = local->peers.find(remote);
    // A peer still in its handshake gives the same NULL as one that was never heard of.
    return peer != local->peers.end() && peer->second.authenticated ? &peer->second : nullptr;
}

}  // namespace

namespace {

// The crypto handle of a local endpoint (NULL: not registered).
void *endpointCrypto(Secured *s, const MIGRtpsGuid &endpoint) {
    // Records are keyed by entity id alone and the prefix is not compared, so the caller must pass
    // an endpoint that belongs to s.
    auto e = s->endpoints.find(endpoint.objectId);
    // A record may exist with a NULL handle, when the plug-ins gave no attributes or no
    // registration, so callers see one answer for both cases.
    return e != s->endpoints.end() ? e->second.crypto : nullptr;
}

// The pair of a local endpoint and a matched remote one (NULL: none).
PRESSecurityMatchedRemote *matchedPair(Secured *s, const MIGRtpsGuid &local, const MIGRtpsGuid &remote) {
    // A lookup with find, never operator[]: an empty record made here would be taken by
    // PRESSecurityImpl_localEndpoint for one already set up, and the endpoint would never be
    // registered.
    auto e = s->endpoints.find(local.objectId);
    if (e == s->endpoints.end()) {
        return nullptr;
    }
    // The result points into the remotes vector, which moves when another pair is added, so it
    // must not be kept after the mutex is released.
    for (PRESSecurityMatchedRemote &r : e->second.remotes) {
        if (OVXOsapiGuid_equals(r.guid, remote)) {
            return &r;
        }
    }
    return nullptr;
}

}  // namespace

// Works with the writer's own handle and no particular reader. PLAIN leaves *out untouched and
// means the payload stands as it is; FAILED means there is nothing usable to send.
PRESSecurityPayloadResult PRESSecurity_encodePayload(PRESParticipant *local, const MIGRtpsGuid &writer,
                                                     const std::uint8_t *payload, std::size_t length,
                                                     std::vector<std::uint8_t> *out) {
    if (!PRESSecurityImpl_anySecure() || payload == nullptr || length == 0) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(local);
    if (s == nullptr) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    // Only looked up here: the handle must have been registered before, through
    // PRESSecurityImpl_localEndpoint when a pair was matched or the endpoint's protection was
    // asked for.
    void *const crypto = endpointCrypto(s, writer);
    // An oversized payload and a missing handle become the same -1 a plug-in failure can give, and
    // the plug-in is not called for them. One test below then covers all three.
    const DDS_Long size =
        length > kMaxPayload || crypto == nullptr
            ? -1
            : PRESSecurity_slot<SampleSizeFn>(s->security, PRES_SEC_GET_TRANSFORMED_OUTGOING_SERIALIZED_SAMPLE_SIZE)(
                  local, static_cast<DDS_UnsignedLong>(length));
    if (size < 0) {
        // A missing handle is named on its own; a payload over the limit is reported like a size
        // the plug-in could not give.
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                             crypto == nullptr ? "crypto handle of the writer" : "room for a transformed payload");
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    // The size the plug-in foretold is used as the room, so a result longer than that is refused
    // and a shorter one is trimmed.
    return transformInto("room for a transformed payload", payload, length, static_cast<std::size_t>(size), out,
                         [&](void *encoded, void *in) {
                             return PRESSecurity_slot<EncodeFn>(
                                 s->security, PRES_SEC_TRANSFORM_OUTGOING_SERIALIZED_DATA)(local, encoded, in, 0,
                                                                                           crypto, nullptr);
                         });
}

// Restores what a writer of another process sent to one local reader. The result tells apart data
// that was never protected (PLAIN), data that may become readable later (NOT_YET) and data to be
// refused (FAILED).
PRESSecurityPayloadResult PRESSecurity_decodePayload(PRESParticipant *local, const MIGRtpsGuid &writer,
                                                     const MIGRtpsGuid &reader, const std::uint8_t *payload,
                                                     std::size_t length, std::vector<std::uint8_t> *out) {
    if (!PRESSecurityImpl_anySecure()) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(local);
    if (s == nullptr) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    // The writer's participant is looked up before the pair, because an unsecured participant has
    // no peer record and no keys; whether its data passes depends on the local attributes alone.
    if (s->peers.find(MIGRtpsGuid_prefix(writer)) == s->peers.end()) {
        // An unsecured writer this participant was allowed to meet.
        return s->security.attributes.allowUnauthenticated != 0 ? PRES_SECURITY_PAYLOAD_PLAIN
                                                                : PRES_SECURITY_PAYLOAD_FAILED;
    }
    // The reader is the local side here, so it comes first; swapped arguments would search the
    // local records for the writer's entity id and find no proper pair.
    const PRESSecurityMatchedRemote *pair = matchedPair(s, reader, writer);
    // A peer record alone is not enough: the handshake must have finished and this very reader
    // must be matched with the writer, since the pair's handle is what undoes the payload.
    if (authenticatedPeer(s, MIGRtpsGuid_prefix(writer)) == nullptr || pair == nullptr || payload == nullptr ||
        length > kMaxPayload) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    // Never read before the writer's keys have come.
    if (!pair->keysReceived) {
        // Kept apart from FAILED because the state can still change:
        // PRESSecurityImpl_takeEndpointTokens sets keysReceived once the plug-ins accept the
        // writer's tokens.
        return PRES_SECURITY_PAYLOAD_NOT_YET;
    }
    void *const readerCrypto = endpointCrypto(s, reader);
    // The restored payload gets as much room as the protected one has octets; a plug-in that
    // reports more is refused by transformInto.
    return transformInto("room for a restored payload", payload, length, length, out, [&](void *decoded, void *in) {
        return PRESSecurity_slot<DecodeFn>(s->security, PRES_SEC_TRANSFORM_INCOMING_SERIALIZED_DATA)(
            local, decoded, in, readerCrypto, pair->crypto, nullptr);
    });
}

bool PRESSecurity_isSecure(const PRESParticipant *local) {
    if (!PRESSecurityImpl_anySecure()) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    return PRESSecurityImpl_find(local) != nullptr;
}

// Reads the same bit of the participant's attributes that PRESSecurity_encodeMessage tests, so the
// two agree on whether messages get transformed.
bool PRESSecurity_protectsMessages(const PRESParticipant *local) {
    if (!PRESSecurityImpl_anySecure()) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    const Secured *s = PRESSecurityImpl_find(local);
    return s != nullptr && (s->security.attributes.mask & 0x1u) != 0;
}

// Protects with the participant's handle instead of an endpoint's, so submessages of several
// endpoints can share one transformation.
PRESSecurityPayloadResult PRESSecurity_encodeMessage(PRESParticipant *local, const std::uint8_t *submessages,
                                                     std::size_t length, std::vector<std::uint8_t> *out) {
    if (!PRESSecurityImpl_anySecure() || submessages == nullptr || length == 0) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(local);
    if (s == nullptr || (s->security.attributes.mask & 0x1u) == 0) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    // Checked after the protection bit, so an oversized message is a failure only for a
    // participant that protects its messages; for others it stays PLAIN.
    if (length > kMaxPayload) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    // No size is asked of the plug-ins here; a fixed allowance is added instead. A message of 1400
    // octets gets 2424 octets of room.
    return transformInto("room for a protected message", submessages, length, length + kMessageOverhead, out,
                         [&](void *encoded, void *in) {
                             return PRESSecurity_slot<EncodeMessageFn>(s->security,
                                                                       PRES_SEC_TRANSFORM_OUTGOING_RTPS_MESSAGE)(
                                 local, encoded, in, 0, s->security.cryptoHandle, nullptr, DDS_BOOLEAN_FALSE, nullptr);
                         });
}

// Never answers PLAIN: the body is taken to be protected, so whatever keeps it from being
// restored, even the absence of any secure participant, is FAILED.
PRESSecurityPayloadResult PRESSecurity_decodeMessage(PRESParticipant *local, const MIGRtpsGuidPrefix &source,
                                                     const std::uint8_t *body, std::size_t length,
                                                     std::vector<std::uint8_t> *out) {
    if (!PRESSecurityImpl_anySecure()) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(local);
    PeerState *peer = s != nullptr ? authenticatedPeer(s, source) : nullptr;
    // Before the peer's keys have come nothing it protected can be read:
    // the datagram is dropped, and the peer's reliable writers repair it,
    // while the peer stays (it waits for the acknowledgments) until its
    // keys have been repaired too.
    if (peer == nullptr || !peer->keysReceived || body == nullptr || length == 0 || length > kMaxPayload) {
        // Missing keys are FAILED too, unlike in PRESSecurity_decodePayload, which answers NOT_YET
        // for them.
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    // Both participants' handles are needed: the local one as receiver and the peer's, whose
    // tokens set keysReceived, as sender.
    return transformInto("room for a restored message", body, length, length, out, [&](void *decoded, void *in) {
        return PRESSecurity_slot<DecodeFn>(s->security, PRES_SEC_TRANSFORM_INCOMING_RTPS_MESSAGE)(
            local, decoded, in, s->security.cryptoHandle, peer->crypto, nullptr);
    });
}

// ---- Single submessages between processes ------------------------------------------------

namespace {

using GetEndpointAttributesFn = bool (*)(PRESParticipant *, PRESEndpointSecurityAttributes *, const DDS_UnsignedLong *,
                                         void *, const char *, const PRESSequenceString *, DDS_UnsignedLong,
                                         REDAWorker *);
using ReturnEndpointAttributesFn = bool (*)(PRESParticipant *, PRESEndpointSecurityAttributes *, DDS_Long,
                                            REDAWorker *);
using EncodeSubmessageFn = DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_UnsignedLong, void *, void *,
                                           REDAWorker *);
using PreprocessFn = DDS_Boolean (*)(PRESParticipant *, DDS_UnsignedLong *, void *, void *, void *, void *, void *,
                                     REDAWorker *);

// The endpoint attribute that asks for protected submessages.
constexpr std::uint32_t kSubmessageProtected = 0x8u;
// The submessage categories: the plug-ins' as the SEC_PREFIX carries them,
// and the core's as the preprocessing gives them back.
constexpr DDS_UnsignedLong kPluginWriterSubmessage = 2;
// A reader is 3 here but 1 in the core's numbering, while a writer is 2 in both, so a value must
// not be carried from one set to the other without the preprocessing step.
constexpr DDS_UnsignedLong kPluginReaderSubmessage = 3;
constexpr DDS_UnsignedLong kCoreWriterSubmessage = 2;
constexpr DDS_UnsignedLong kCoreReaderSubmessage = 1;
// Room for what a transformation adds to one submessage.
constexpr std::size_t kSubmessageOverhead = 256;
// SEC_PREFIX: the category and the sending endpoint's entity id.
constexpr std::size_t kSecPrefixLength = 8;

}  // namespace

// Adds behind what *out already holds, so calls in a row build a sequence. When it returns false
// or throws, *out has its former length.
bool PRESSecurityImpl_appendSubmessage(std::vector<std::uint8_t> *out, std::uint8_t id, const std::uint8_t *body,
                                       std::size_t length) {
    MIGRtpsSubmessage s{};
    s.id = id;
    s.flags = MIG_RTPS_FLAG_E;
    s.u.opaque.body = body;
    s.u.opaque.length = length;
    const std::size_t at = out->size();
    // Room for the header and the body rounded up to a multiple of four: a body of 5 octets takes
    // (5 + 3) & ~3 = 8, one of 8 stays 8.
    out->resize(at + MIG_RTPS_SUBMESSAGE_HEADER_LENGTH + ((length + 3) & ~static_cast<std::size_t>(3)));
    std::size_t written = 0;
    if (MIGRtpsSubmessage_encode(s, out->data() + at, out->size() - at, &written) != MIG_RTPS_BUILD_OK) {
        // Takes back the room just added, so that no half-written submessage stays behind the
        // earlier ones.
        out->resize(at);
        return false;
    }
    // The codec's own count decides the final size, so the next submessage begins right where this
    // one ends.
    out->resize(at + written);
    return true;
}

// Makes the record at most once per endpoint. One already there is returned as it stands, even
// with a NULL handle, until PRESSecurityImpl_forgetLocalEndpoint erases it.
PRESSecurityLocalEndpoint *PRESSecurityImpl_localEndpoint(PRESSecured *s, const MIGRtpsGuid &endpoint,
                                                          const char *topicName) {
    if (auto known = s->endpoints.find(endpoint.objectId); known != s->endpoints.end()) {
        return &known->second;
    }
    if (topicName == nullptr) {
        return nullptr;
    }
    PRESSecurityLocalEndpoint *e = nullptr;
    try {
        // The record is created before the plug-ins are asked. Its address stays valid while other
        // endpoints are added, since a std::map does not move its elements, and registerMatch
        // relies on that.
        e = &s->endpoints[endpoint.objectId];
    } catch (const std::bad_alloc &) {
        // Asked again with the next announcement.
        return nullptr;
    }
    const PRESParticipantSecurityAttributes &p = s->security.attributes;
    // The participant's algorithms, the two ciphers first and then the two message
    // authentications, are handed on as the base for the endpoint's attributes.
    const DDS_UnsignedLong algorithms[4] = {p.symmetricCipher[0], p.symmetricCipher[1], p.messageAuth[0],
                                            p.messageAuth[1]};
    PRESEndpointSecurityAttributes attributes{};
    attributes.rosFlags = p.rosFlags;
    const bool reader = MIGRtpsEntityId_isReader(endpoint.objectId);
    // When the attributes are refused the record stays with no protection and a NULL handle:
    // registerMatch then turns down its pairs and PRESSecurity_encodePayload fails for it.
    if (PRESSecurity_slot<GetEndpointAttributesFn>(s->security, PRES_SEC_GET_ENDPOINT_ATTRIBUTES)(
            s->participant, &attributes, algorithms, s->security.permissionsHandle, topicName, nullptr,
            endpoint.objectId, nullptr)) {
        e->submessageProtected = (attributes.mask & kSubmessageProtected) != 0;
        // A failed registration is logged by the forwarder; the endpoint
        // then matches no remote endpoint of another process.
        DDS_UnsignedLongLong assigned = 0;
        // The registration reads the attributes through a pointer and hangs the endpoint under the
        // participant's handle, so it must come before the attributes are returned.
        e->crypto = PRESSecurity_slot<PRESSecRegisterLocalEndpointFn>(
            s->security, reader ? PRES_SEC_REGISTER_LOCAL_DATAREADER : PRES_SEC_REGISTER_LOCAL_DATAWRITER)(
            s->participant, &assigned, s->security.cryptoHandle, nullptr, &attributes, &endpoint, nullptr);
        // Due whenever the attributes were obtained, whether or not the registration worked. The
        // number tells the plug-ins the kind of endpoint: 1 for a reader, 0 for a writer.
        PRESSecurity_slot<ReturnEndpointAttributesFn>(s->security, PRES_SEC_RETURN_ENDPOINT_ATTRIBUTES)(
            s->participant, &attributes, reader ? 1 : 0, nullptr);
    }
    return e;
}

// Not a mere query: with a topic name, the first call for an endpoint also registers its crypto.
// With a NULL name it reports only on a record made before.
bool PRESSecurity_protectsSubmessages(PRESParticipant *local, const MIGRtpsGuid &endpoint, const char *topicName) {
    if (!PRESSecurityImpl_anySecure()) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(local);
    const PRESSecurityLocalEndpoint *e =
        s != nullptr ? PRESSecurityImpl_localEndpoint(s, endpoint, topicName) : nullptr;
    return e != nullptr && e->submessageProtected;
}

// Records what a remote endpoint announced, for PRESSecurity_isDowngraded to consult. Repeating
// the same announcement changes nothing, and a later one without protection withdraws it.
void PRESSecurity_setRemoteProtection(PRESParticipant *local, const MIGRtpsGuid &remote, bool protects) {
    if (!PRESSecurityImpl_anySecure()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(local);
    if (s == nullptr) {
        return;
    }
    if (!protects) {
        // The full GUID is the key, since endpoints of different participants may share an entity
        // id. Erasing one that was never recorded does nothing.
        s->protectedRemotes.erase(remote);
        return;
    }
    try {
        s->protectedRemotes.insert(remote);
    } catch (const std::bad_alloc &) {
        PRESSecurityImpl_logEndpointFailure("room for the protection of a remote endpoint");
    }
}

// Changes state: each true answer counts one refused submessage, so it should be asked once for
// each plain submessage received and not repeated for the same one.
bool PRESSecurity_isDowngraded(PRESParticipant *local, const MIGRtpsGuid &remote) {
    if (!PRESSecurityImpl_anySecure()) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(local);
    if (s == nullptr || s->protectedRemotes.count(remote) == 0) {
        return false;
    }
    // One count for the participant, over all its remote endpoints.
    const std::uint64_t n = ++s->downgrades;
    // True only for powers of two, so a flood logs ever more rarely: counts 1, 2, 4 and 8 are
    // logged, while 6 is not, because 6 & 5 is 4.
    if ((n & (n - 1)) == 0) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_WARN, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                             "plain submessage of an endpoint that protects its submessages: dropped");
    }
    return true;
}

// Replaces one submessage by three: a prefix telling who sent it, the transformed body and a
// postfix. PRESSecurity_decodeSubmessage takes the first two apart again.
PRESSecurityPayloadResult PRESSecurity_encodeSubmessage(PRESParticipant *local, const MIGRtpsGuid &endpoint,
                                                        const std::uint8_t *submessage, std::size_t length,
                                                        std::vector<std::uint8_t> *out) {
    if (!PRESSecurityImpl_anySecure() || submessage == nullptr || length == 0) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(local);
    if (s == nullptr) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    void *const crypto = endpointCrypto(s, endpoint);
    // An RTPS submessage states its length in 16 bits. This bounds the plain input; if the
    // transformation pushes the body past what fits, the append below fails instead.
    if (length > 0xffffu || crypto == nullptr) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    const bool fromWriter = MIGRtpsEntityId_isWriter(endpoint.objectId);
    // The transformed octets go to a buffer of their own, because *out is to hold them framed
    // between prefix and postfix.
    std::vector<std::uint8_t> body;
    const PRESSecurityPayloadResult r =
        transformInto("room for a protected submessage", submessage, length, length + kSubmessageOverhead, &body,
                      [&](void *encoded, void *in) {
                          return PRESSecurity_slot<EncodeSubmessageFn>(
                              s->security, fromWriter ? PRES_SEC_TRANSFORM_OUTGOING_DATAWRITER_SUBMESSAGE
                                                      : PRES_SEC_TRANSFORM_OUTGOING_DATAREADER_SUBMESSAGE)(
                              local, encoded, in, 0, crypto, nullptr, nullptr);
                      });
    if (r != PRES_SECURITY_PAYLOAD_TRANSFORMED) {
        return r;
    }
    try {
        // The prefix names the category, so that the receiver knows which
        // transformation undoes the body, and the endpoint, so that it
        // knows whose keys (both big-endian).
        const DDS_UnsignedLong category = fromWriter ? kPluginWriterSubmessage : kPluginReaderSubmessage;
        std::uint8_t prefix[kSecPrefixLength];
        std::size_t at = 0;
        // Writes each word from its highest octet down. A writer's category 2 with entity id
        // 0x00000102 gives 00 00 00 02 00 00 01 02, which fills the prefix exactly.
        for (const DDS_UnsignedLong word : {category, static_cast<DDS_UnsignedLong>(endpoint.objectId)}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                prefix[at++] = static_cast<std::uint8_t>(word >> shift);
            }
        }
        // The postfix is not empty: a length of 0 would stretch it to the
        // datagram's end, over the submessages that follow.
        const std::uint8_t postfix[4] = {};
        // The appends add to what is there, so anything left from the caller's earlier use would
        // end up ahead of the prefix.
        out->clear();
        // The order is the wire order and the first failure stops the chain. *out may then hold
        // the parts already appended, which the FAILED result makes void.
        if (!PRESSecurityImpl_appendSubmessage(out, MIG_RTPS_SEC_PREFIX, prefix, sizeof prefix) ||
            !PRESSecurityImpl_appendSubmessage(out, MIG_RTPS_SEC_BODY, body.data(), body.size()) ||
            !PRESSecurityImpl_appendSubmessage(out, MIG_RTPS_SEC_POSTFIX, postfix, sizeof postfix)) {
            return PRES_SECURITY_PAYLOAD_FAILED;
        }
    } catch (const std::bad_alloc &) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    return PRES_SECURITY_PAYLOAD_TRANSFORMED;
}

// Undoes PRESSecurity_encodeSubmessage. The prefix is not taken at its word: it selects the keys
// and the transformation, and the restored submessage must then agree with it.
PRESSecurityPayloadResult PRESSecurity_decodeSubmessage(PRESParticipant *local, const MIGRtpsGuidPrefix &source,
                                                        const std::uint8_t *prefix, std::size_t prefixLength,
                                                        const std::uint8_t *body, std::size_t bodyLength,
                                                        std::vector<std::uint8_t> *out) {
    // The prefix must have exactly its eight octets, since the loop below reads all of them
    // without further checks.
    if (!PRESSecurityImpl_anySecure() || prefix == nullptr || prefixLength != kSecPrefixLength || body == nullptr ||
        bodyLength == 0 || bodyLength > kMaxPayload) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(local);
    PeerState *peer = s != nullptr ? authenticatedPeer(s, source) : nullptr;
    if (peer == nullptr) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    DDS_UnsignedLong announced = 0;
    DDS_UnsignedLong sender = 0;
    // Both big-endian words are read in one pass, octets 0 to 3 and 4 to 7: 00 00 01 02 becomes
    // 0x00000102.
    for (int i = 0; i < 4; ++i) {
        announced = announced << 8 | prefix[i];
        sender = sender << 8 | prefix[4 + i];
    }
    // The keys of the sending endpoint, as a local endpoint matched with it
    // holds them once its tokens came.
    const MIGRtpsGuid remote = MIGRtpsGuid_make(source, sender);
    void *localCrypto = nullptr;
    const PRESSecurityMatchedRemote *pair = nullptr;
    // Several local endpoints may be matched with the same sender. Pairs still waiting for tokens
    // are passed over, and of the others the last one found is used.
    for (auto &[id, e] : s->endpoints) {
        for (const PRESSecurityMatchedRemote &r : e.remotes) {
            if (r.keysReceived && OVXOsapiGuid_equals(r.guid, remote)) {
                // Both handles must come from the same local endpoint, as the plug-ins registered
                // the remote one against it.
                localCrypto = e.crypto;
                pair = &r;
            }
        }
    }
    if (pair == nullptr) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    SecurityBuffer prefixBuffer{static_cast<DDS_Long>(prefixLength), const_cast<DDS_Octet *>(prefix)};
    // Starts at a value that is neither of the core's categories, so a plug-in that succeeds
    // without setting it is still refused.
    DDS_UnsignedLong category = 0;
    if (!PRESSecurity_slot<PreprocessFn>(s->security, PRES_SEC_PREPROCESS_INTERCEPTOR_SUBMSG)(
            local, &category, &announced, &prefixBuffer, s->security.cryptoHandle, peer->crypto, nullptr, nullptr) ||
        (category != kCoreWriterSubmessage && category != kCoreReaderSubmessage)) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    // From here on the category the plug-ins gave back counts, in the core's numbering, and no
    // longer the announced one.
    const PRESSecurityForwarderSlot slot = category == kCoreWriterSubmessage
                                               ? PRES_SEC_TRANSFORM_INCOMING_DATAWRITER_SUBMESSAGE
                                               : PRES_SEC_TRANSFORM_INCOMING_DATAREADER_SUBMESSAGE;
    const PRESSecurityPayloadResult r = transformInto("room for a restored submessage", body, bodyLength, bodyLength,
                                                      out, [&](void *decoded, void *in) {
                                                          return PRESSecurity_slot<DecodeFn>(s->security, slot)(
                                                              local, decoded, in, localCrypto, pair->crypto, nullptr);
                                                      });
    if (r != PRES_SECURITY_PAYLOAD_TRANSFORMED) {
        return r;
    }
    // A writer's category holds what the writer the prefix names sends, a
    // reader's what the reader sends: anything else was forged.
    std::vector<std::uint8_t> whole(MIG_RTPS_HEADER_LENGTH, 0);
    // The iterator walks a whole message, so the restored octets are copied behind a zeroed header
    // that only fills its place. *out itself stays without a header.
    whole.insert(whole.end(), out->begin(), out->end());
    MIGRtpsSubmessageIterator it(whole.data(), whole.size());
    MIGRtpsSubmessage sub;
    const bool writerSide = category == kCoreWriterSubmessage;
    // sub is read only after it decoded well. Its direction, its sending entity and the kind of
    // that entity must all fit the category: an ACKNACK, which goes to a writer, is refused under
    // the writer's category.
    if (!it.hasNext() || it.next(&sub).status != MIG_RTPS_DECODE_OK || !MIGRtpsSubmessage_isEntitySubmessage(sub.id) ||
        MIGRtpsSubmessage_isToReader(sub.id) != writerSide ||
        (writerSide ? sub.u.entity.writerId : sub.u.entity.readerId) != sender ||
        MIGRtpsEntityId_isWriter(sender) != writerSide) {
        // *out already holds the restored octets at this point, so the caller must discard them on
        // this result.
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    return r;
}
