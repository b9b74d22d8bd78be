// Fuzzes the RTPS datagram path: the receiver (header, receiver state,
// dispatch to registered endpoints, whose handlers touch every view they are
// given) and the codec (every submessage the iterator accepts must encode
// again and decode to the same bytes).
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/rtps/MessageReceiver.h"
#include "core/rtps/ParameterList.h"

namespace {

volatile std::uint32_t g_sink;

void touch(const std::uint8_t *p, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += p[i];
    }
    g_sink = g_sink + sum;
}

bool visit(void *, const MIGRtpsParameter &p) {
    touch(p.value, p.length);
    std::uint32_t w = 0;
    MIGRtpsParameter_getU32(p, 0, &w);
    return (p.id & 1u) == 0;
}

void onSubmessage(void *, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *sub, const MIGRtpsGuid *) {
    for (const MIGRtpsLocatorList *list : {&context->unicastReplyLocators, &context->multicastReplyLocators}) {
        for (std::uint32_t i = 0; i < list->count; ++i) {
            OVXNetioLocator locator;
            MIGRtpsLocatorList_get(*list, i, &locator);
            g_sink = g_sink + locator.port;
        }
    }
    if (sub->id == MIG_RTPS_DATA || sub->id == MIG_RTPS_DATA_FRAG) {
        touch(sub->u.data.payload, sub->u.data.payloadLength);
        if (sub->u.data.inlineQos != nullptr) {
            MIGRtpsParameterList_walk(sub->u.data.inlineQos, sub->u.data.inlineQosLength,
                                      MIGRtpsSubmessage_isLittleEndian(*sub),
                                      context->sourceVendorId == MIG_RTPS_VENDOR_ID, visit, nullptr);
        }
        const std::uint8_t *list = nullptr;
        std::size_t length = 0;
        bool littleEndian = false;
        if (MIGRtpsParameterList_fromPayload(sub->u.data.payload, sub->u.data.payloadLength, &list, &length,
                                             &littleEndian)) {
            MIGRtpsParameterList_walk(list, length, littleEndian, true, visit, nullptr);
        }
    }
}

bool acceptsWriter(void *, const MIGRtpsGuid *writer) { return (writer->objectId & 0x100u) == 0; }

// The receiver is guarded as a participant that protects its messages from
// the sources whose prefix ends in an odd octet: their protected datagrams
// restore to their body as it is (anyone else's are forged), and of their
// plain submessages only those to or from builtin endpoints are taken.
bool restore(void *, const MIGRtpsGuidPrefix &source, const std::uint8_t *body, std::size_t length,
             std::vector<std::uint8_t> *plain) {
    if ((source.instanceId & 1u) == 0) {
        return false;
    }
    plain->assign(body, body + length);
    return true;
}

// Secure submessages of the same sources restore to their body as it is
// when the prefix holds four octets or more.
bool restoreSubmessage(void *, const MIGRtpsGuidPrefix &source, const std::uint8_t *, std::size_t prefixLength,
                       const std::uint8_t *body, std::size_t length, std::vector<std::uint8_t> *plain) {
    if ((source.instanceId & 1u) == 0 || prefixLength < 4) {
        return false;
    }
    plain->assign(body, body + length);
    return true;
}

// Their user writers of kind 0x03 protect their submessages: a plain one
// of theirs is refused.
bool downgraded(void *, const MIGRtpsGuidPrefix &source, const MIGRtpsSubmessage &sub) {
    return (source.instanceId & 1u) != 0 && MIGRtpsSubmessage_isToReader(sub.id) &&
           (sub.u.entity.writerId & 0xffu) == 0x03u;
}

bool acceptsPlain(void *, const MIGRtpsGuidPrefix &source, const MIGRtpsSubmessage &sub) {
    return (source.instanceId & 1u) == 0 || ((sub.u.entity.readerId | sub.u.entity.writerId) & 0xc0u) != 0;
}

MIGRtpsMessageReceiver *receiver() {
    static MIGRtpsMessageReceiver *r = [] {
        MIGRtpsMessageReceiver *made = MIGRtpsMessageReceiver_new();
        // Two local participants with builtin and user endpoints.
        const MIGRtpsGuidPrefix prefixes[2] = {{0x010f0001u, 2, 3}, {0x010f0001u, 2, 4}};
        const MIGRtpsEntityId ids[] = {MIG_RTPS_ENTITYID_SPDP_READER,
                                       MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_WRITER,
                                       MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_WRITER,
                                       MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_READER,
                                       0x00000107u,
                                       0x00000102u,
                                       0x00000204u};
        const MIGRtpsEndpointListener listener{onSubmessage, acceptsWriter, nullptr};
        for (const MIGRtpsGuidPrefix &p : prefixes) {
            MIGRtpsMessageReceiver_addParticipant(made, &p);
            for (MIGRtpsEntityId id : ids) {
                const MIGRtpsGuid guid = MIGRtpsGuid_make(p, id);
                MIGRtpsMessageReceiver_addEndpoint(made, &guid, &listener);
            }
        }
        const MIGRtpsMessageGuard guard{restore, acceptsPlain, nullptr, restoreSubmessage, downgraded};
        MIGRtpsMessageReceiver_setGuard(made, &guard);
        return made;
    }();
    return r;
}

// Every submessage that decodes encodes again, and the encoding decodes to
// a record that encodes to the same bytes.
void checkRoundTrip(const std::uint8_t *data, std::size_t size) {
    MIGRtpsHeader header;
    if (MIGRtpsHeader_decode(data, size, &header).status != MIG_RTPS_DECODE_OK) {
        return;
    }
    static std::uint8_t first[70000];
    static std::uint8_t second[70000];
    MIGRtpsSubmessageIterator it(data, size);
    while (it.hasNext()) {
        MIGRtpsSubmessage sub;
        std::memset(&sub, 0, sizeof sub);
        if (it.next(&sub).status != MIG_RTPS_DECODE_OK) {
            continue;
        }
        // Our own vendor-specific submessages, read as the receiver reads
        // them from our vendor, must write back the same way too.
        const bool own = header.vendorId == MIG_RTPS_VENDOR_ID && MIGRtpsSubmessage_isOwnEntitySubmessage(sub.id);
        if (own) {
            const MIGRtpsSubmessage opaque = sub;
            if (MIGRtpsSubmessage_decodeOwn(opaque, &sub).status != MIG_RTPS_DECODE_OK) {
                continue;
            }
        }
        const auto add = [own](MIGRtpsMessageBuilder &b, const MIGRtpsSubmessage &s) {
            return own ? b.addOwn(s) : b.add(s);
        };
        MIGRtpsMessageBuilder a(first, sizeof first);
        a.begin(header);
        const MIGRtpsBuildResult built = add(a, sub);
        if (built == MIG_RTPS_BUILD_INVALID) {
            __builtin_trap();  // a record the decoder accepted must be sendable
        }
        if (built != MIG_RTPS_BUILD_OK) {
            continue;
        }
        MIGRtpsSubmessageIterator again(first, a.length());
        MIGRtpsSubmessage copy;
        std::memset(&copy, 0, sizeof copy);
        if (again.next(&copy).status != MIG_RTPS_DECODE_OK) {
            __builtin_trap();
        }
        if (own) {
            const MIGRtpsSubmessage opaque = copy;
            if (MIGRtpsSubmessage_decodeOwn(opaque, &copy).status != MIG_RTPS_DECODE_OK) {
                __builtin_trap();
            }
        }
        MIGRtpsMessageBuilder b(second, sizeof second);
        b.begin(header);
        if (add(b, copy) != MIG_RTPS_BUILD_OK || b.length() != a.length() ||
            std::memcmp(first, second, a.length()) != 0) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    OVXNetioLocator source;
    std::memset(&source, 0, sizeof source);
    source.kind = 1;
    source.port = 7411;
    MIGRtpsMessageReceiver_receive(receiver(), data, size, &source);
    checkRoundTrip(data, size);
    return 0;
}
