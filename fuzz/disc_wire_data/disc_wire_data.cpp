// Fuzzes the discovery data codec. The first octet chooses what the rest is
// read as (its low bits: participant, writer, reader, participant key,
// endpoint key, participant message) and whether it comes from a peer of
// our vendor (bit 0x80). Whatever decodes must encode, decode again and
// encode to the same octets; an endpoint's type information is read for
// the identifier it names.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/disc/WireData.h"
#include "src/typeobject/TypeInformation.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// encode(decode(first)) == first, for a payload we encoded ourselves.
template <typename Data, typename Decode, typename Encode>
void roundTrip(const Data &decoded, bool littleEndian, Decode decode, Encode encode) {
    std::vector<std::uint8_t> first;
    if (!encode(decoded, littleEndian, &first).ok) {
        return;  // grew past what one parameter holds: refused, not a fault
    }
    Data again;
    check(decode(first, &again).ok);
    std::vector<std::uint8_t> second;
    check(encode(again, littleEndian, &second).ok);
    check(first == second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const unsigned selector = data[0] & 0x07u;
    const bool ours = (data[0] & 0x80u) != 0;
    const bool littleEndian = (data[0] & 0x40u) != 0;
    const std::uint8_t *payload = data + 1;
    const std::size_t length = size - 1;
    const DISCWireDataSource source{static_cast<DDS_UnsignedShort>(ours ? MIG_RTPS_VENDOR_ID : 0x0101),
                                    MIG_RTPS_PROTOCOL_VERSION, 0};
    const MIGRtpsGuid keyHash{1, 2, 3, MIG_RTPS_ENTITYID_PARTICIPANT};

    switch (selector) {
        case 0: {
            DISCWireParticipantData d;
            if (DISCWireData_decodeParticipant(payload, length, source, &keyHash, nullptr, &d).ok) {
                roundTrip(
                    d, littleEndian,
                    [&](const std::vector<std::uint8_t> &p, DISCWireParticipantData *out) {
                        return DISCWireData_decodeParticipant(p.data(), p.size(), source, &keyHash, nullptr, out);
                    },
                    DISCWireData_encodeParticipantData);
            }
            break;
        }
        case 1:
        case 2: {
            const bool isWriter = selector == 1;
            DISCWireEndpointData d;
            if (DISCWireData_decodeEndpoint(payload, length, isWriter, source, &keyHash, nullptr, &d).ok) {
                DDS_Octet hash[14];
                DDS_TypeInformation_completeHashI(d.record.typeInformation.data(), d.record.typeInformation.size(),
                                                  hash);
                roundTrip(
                    d, littleEndian,
                    [&](const std::vector<std::uint8_t> &p, DISCWireEndpointData *out) {
                        return DISCWireData_decodeEndpoint(p.data(), p.size(), isWriter, source, &keyHash, nullptr,
                                                           out);
                    },
                    DISCWireData_encodeEndpoint);
            }
            break;
        }
        case 3:
        case 4: {
            const bool participant = selector == 3;
            MIGRtpsGuid guid{};
            if (DISCWireData_decodeKey(payload, length, participant, source, &guid).ok) {
                std::vector<std::uint8_t> p;
                check(DISCWireData_encodeKey(guid, participant, littleEndian, &p).ok);
                MIGRtpsGuid again{};
                check(DISCWireData_decodeKey(p.data(), p.size(), participant, source, &again).ok);
                check(std::memcmp(&guid, &again, sizeof guid) == 0);
            }
            break;
        }
        default: {
            DISCWireParticipantMessage m;
            if (DISCWireData_decodeParticipantMessage(payload, length, nullptr, &m).ok) {
                roundTrip(
                    m, littleEndian,
                    [](const std::vector<std::uint8_t> &p, DISCWireParticipantMessage *out) {
                        return DISCWireData_decodeParticipantMessage(p.data(), p.size(), nullptr, out);
                    },
                    DISCWireData_encodeParticipantMessage);
            }
            break;
        }
    }
    return 0;
}
