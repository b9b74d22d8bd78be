// CDR of the message channels from a peer: the first byte picks the type
// (participant generic message, instance-state response, data-holder
// sequence, type-lookup request or reply), the rest is the payload with its
// encapsulation header. What is
// accepted is serialized again and must read back to the same bytes.
#include <cstdint>
#include <vector>

#include "dds_c/dds_c_builtin_channel.h"
#include "fuzz/FuzzSupport.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzsupport::quiet();
    if (size < 1) {
        return 0;
    }
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const auto length = static_cast<DDS_UnsignedLong>(size - 1);
    switch (data[0] % 5) {
    case 0:
        roundTrip<DDS_ParticipantGenericMessage>(
            bytes, length, DDS_ParticipantGenericMessage_initialize, DDS_ParticipantGenericMessage_finalize,
            DDS_ParticipantGenericMessagePlugin_serialize_to_cdr_buffer,
            DDS_ParticipantGenericMessagePlugin_deserialize_from_cdr_buffer);
        break;
    case 1:
        roundTrip<DDS_InstanceStateDataResponse>(
            bytes, length, DDS_InstanceStateDataResponse_initialize, DDS_InstanceStateDataResponse_finalize,
            DDS_InstanceStateDataResponsePlugin_serialize_to_cdr_buffer,
            DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer);
        break;
    case 3:
        roundTrip<DDS_XTypes_TypeLookup_Request>(
            bytes, length, DDS_XTypes_TypeLookup_Request_initialize, DDS_XTypes_TypeLookup_Request_finalize,
            DDS_XTypes_TypeLookup_RequestPlugin_serialize_to_cdr_buffer,
            DDS_XTypes_TypeLookup_RequestPlugin_deserialize_from_cdr_buffer);
        break;
    case 4:
        roundTrip<DDS_XTypes_TypeLookup_Reply>(
            bytes, length, DDS_XTypes_TypeLookup_Reply_initialize, DDS_XTypes_TypeLookup_Reply_finalize,
            DDS_XTypes_TypeLookup_ReplyPlugin_serialize_to_cdr_buffer,
            DDS_XTypes_TypeLookup_ReplyPlugin_deserialize_from_cdr_buffer);
        break;
    default:
        roundTrip<DDS_DataHolderSeq>(
            bytes, length,
            [](DDS_DataHolderSeq *s) { return DDS_DataHolderSeq_initialize(s); },
            [](DDS_DataHolderSeq *s) { DDS_DataHolderSeq_finalize(s); },
            DDS_DataHolderSeq_serialize_to_cdr_buffer,
            DDS_DataHolderSeq_deserialize_from_cdr_buffer);
        break;
    }
    return 0;
}
