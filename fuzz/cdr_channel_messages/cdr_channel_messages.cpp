// CDR of the message channels from a peer: the first byte picks the type
// (participant generic message, instance-state response, data-holder
// sequence, type-lookup request or reply), the rest is the payload with its
// encapsulation header. What is
// accepted is serialized again and must read back to the same bytes. With
// the picks 5 and 6 the rest is the body of a service request that the
// channel forwarder reads as locator reachability or an instance-state
// request: what it reads must travel back through a body of its own.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dds_c/dds_c_builtin_channel.h"
#include "core/reda/FastBufferPool.h"
#include "core/rtps/WireIds.h"
#include "fuzz/FuzzSupport.h"
#include "src/builtinchannel/ChannelForwarder.h"

namespace {

template <class T, class Init, class Fini, class Ser, class De>
void roundTrip(const char *bytes, DDS_UnsignedLong size, Init init, Fini fini, Ser ser, De de) {
    T sample{};
    T again{};
    if (!init(&sample) || !init(&again)) {
        fini(&sample);
        fini(&again);
        return;
    }
    if (de(&sample, bytes, size)) {
        DDS_UnsignedLong length = 0;
        if (ser(nullptr, &length, &sample) && length < (1u << 24)) {
            std::vector<char> first(length);
            if (!ser(first.data(), &length, &sample) || !de(&again, first.data(), length)) {
                __builtin_trap();  // what was read must be written and read again
            }
            DDS_UnsignedLong length2 = 0;
            std::vector<char> second(length);
            if (!ser(nullptr, &length2, &again) || length2 != length || !ser(second.data(), &length2, &again) ||
                second != first) {
                __builtin_trap();  // and give the same bytes
            }
        }
    }
    fini(&again);
    fini(&sample);
}

// Reads body as a request of service id into core (true when read), writes
// what was read into a new request's body and reads that into again.
template <class Core>
bool throughForwarder(const char *bytes, DDS_UnsignedLong size, DDS_Long id, void *pool, Core *core, Core *again) {
    const MIGRtpsGuid participant{1, 2, 3, MIG_RTPS_ENTITYID_PARTICIPANT};
    DDS_ServiceRequest received{};
    if (!DDS_ServiceRequest_initialize(&received)) {
        return false;
    }
    received.service_id = id;
    const bool read =
        DDS_OctetSeq_from_array(&received.request_body, reinterpret_cast<const DDS_Octet *>(bytes),
                                static_cast<DDS_Long>(size)) &&
        DDS_BuiltinChannelForwarder_transform_sample_to_pres(DDS_SERVICE_REQUEST_TOPIC_NAME, id, pool, core, &received);
    if (read) {
        auto *sent = static_cast<DDS_ServiceRequest *>(
            DDS_BuiltinChannelForwarder_create_sample(DDS_SERVICE_REQUEST_TOPIC_NAME, id, &participant, nullptr));
        if (sent == nullptr) {
            __builtin_trap();
        }
        sent->instance_id = received.instance_id;
        const MIGRtpsGuid *reader = nullptr;
        MIGRtpsGuid readerGuid{};
        if (id == DDS_INSTANCE_STATE_SERVICE_REQUEST_ID) {
            readerGuid = reinterpret_cast<const PRESInstanceStateRequest *>(core)->reader;
            reader = &readerGuid;
        }
        if (!DDS_BuiltinChannelForwarder_transform_sample_from_pres(DDS_SERVICE_REQUEST_TOPIC_NAME, id, reader, sent,
                                                                    core) ||
            !DDS_BuiltinChannelForwarder_transform_sample_to_pres(DDS_SERVICE_REQUEST_TOPIC_NAME, id, pool, again,
                                                                  sent)) {
            __builtin_trap();  // what was read must be written and read again
        }
        DDS_BuiltinChannelForwarder_delete_sample(DDS_SERVICE_REQUEST_TOPIC_NAME, id, nullptr, sent, nullptr);
    }
    DDS_ServiceRequest_finalize(&received);
    return read;
}

void serviceBodies(const char *bytes, DDS_UnsignedLong size, bool locators) {
    if (locators) {
        REDAFastBufferPool *pool = REDAFastBufferPool_new(sizeof(PRESLocatorNode));
        PRESLocatorReachabilityRequest core{};
        PRESLocatorReachabilityRequest again{};
        if (pool != nullptr &&
            throughForwarder(bytes, size, DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, pool, &core, &again)) {
            // Each reading reverses the order: twice gives it back.
            const PRESLocatorNode *a = core.locators;
            const PRESLocatorNode *b = again.locators;
            std::vector<const PRESLocatorNode *> reversed;
            for (; b != nullptr; b = b->next) {
                reversed.insert(reversed.begin(), b);
            }
            if (static_cast<DDS_Long>(reversed.size()) != core.count) {
                __builtin_trap();
            }
            for (const PRESLocatorNode *n : reversed) {
                if (a == nullptr || a->kind != n->kind || a->port != n->port ||
                    std::memcmp(a->address, n->address, 16) != 0) {
                    __builtin_trap();
                }
                a = a->next;
            }
        }
        for (PRESLocatorReachabilityRequest *r : {&core, &again}) {
            (void)DDS_BuiltinChannelForwarder_return_pres_sample_loan(
                DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID, pool, r);
        }
        if (pool != nullptr) {
            REDAFastBufferPool_delete(pool);
        }
        return;
    }
    PRESInstanceStateRequest core{};
    PRESInstanceStateRequest again{};
    if (throughForwarder(bytes, size, DDS_INSTANCE_STATE_SERVICE_REQUEST_ID, nullptr, &core, &again) &&
        std::memcmp(&core, &again, sizeof core) != 0) {
        __builtin_trap();  // and read back the same
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzsupport::quiet();
    if (size < 1) {
        return 0;
    }
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const auto length = static_cast<DDS_UnsignedLong>(size - 1);
    if (data[0] % 7 >= 5) {
        serviceBodies(bytes, length, data[0] % 7 == 5);
        return 0;
    }
    switch (data[0] % 5) {
        case 0:
            roundTrip<DDS_ParticipantGenericMessage>(bytes, length, DDS_ParticipantGenericMessage_initialize,
                                                     DDS_ParticipantGenericMessage_finalize,
                                                     DDS_ParticipantGenericMessagePlugin_serialize_to_cdr_buffer,
                                                     DDS_ParticipantGenericMessagePlugin_deserialize_from_cdr_buffer);
            break;
        case 1:
            roundTrip<DDS_InstanceStateDataResponse>(bytes, length, DDS_InstanceStateDataResponse_initialize,
                                                     DDS_InstanceStateDataResponse_finalize,
                                                     DDS_InstanceStateDataResponsePlugin_serialize_to_cdr_buffer,
                                                     DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer);
            break;
        case 3:
            roundTrip<DDS_XTypes_TypeLookup_Request>(bytes, length, DDS_XTypes_TypeLookup_Request_initialize,
                                                     DDS_XTypes_TypeLookup_Request_finalize,
                                                     DDS_XTypes_TypeLookup_RequestPlugin_serialize_to_cdr_buffer,
                                                     DDS_XTypes_TypeLookup_RequestPlugin_deserialize_from_cdr_buffer);
            break;
        case 4:
            roundTrip<DDS_XTypes_TypeLookup_Reply>(bytes, length, DDS_XTypes_TypeLookup_Reply_initialize,
                                                   DDS_XTypes_TypeLookup_Reply_finalize,
                                                   DDS_XTypes_TypeLookup_ReplyPlugin_serialize_to_cdr_buffer,
                                                   DDS_XTypes_TypeLookup_ReplyPlugin_deserialize_from_cdr_buffer);
            break;
        default:
            roundTrip<DDS_DataHolderSeq>(
                bytes, length, [](DDS_DataHolderSeq *s) { return DDS_DataHolderSeq_initialize(s); },
                [](DDS_DataHolderSeq *s) { DDS_DataHolderSeq_finalize(s); }, DDS_DataHolderSeq_serialize_to_cdr_buffer,
                DDS_DataHolderSeq_deserialize_from_cdr_buffer);
            break;
    }
    return 0;
}
