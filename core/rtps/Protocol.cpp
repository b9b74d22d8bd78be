// Shared pieces of the endpoint protocol engines.
#include "core/rtps/Protocol.h"

#include <bit>
#include <cstring>

#include "core/osapi/Heap.h"

MIGRtpsByteBuffer::~MIGRtpsByteBuffer() { release(); }

bool MIGRtpsByteBuffer::reserve(std::size_t size, bool keep) {
    if (size <= capacity_) {
        return true;
    }
    // Grow geometrically so a stream of slightly growing samples does not
    // reallocate each time.
    std::size_t capacity = capacity_ < 256 ? 256 : capacity_;
    while (capacity < size) {
        // Doubling from 256, a request for 1000 octets ends at 1024. Above half of SIZE_MAX
        // another doubling would wrap around, so the exact size is taken and the loop ends.
        capacity = capacity > SIZE_MAX / 2 ? size : capacity * 2;
    }
    std::uint8_t *fresh = OVXOsapiHeap_allocateArray<std::uint8_t>(capacity, "MIGRtpsByteBuffer");
    if (fresh == nullptr) {
        return false;
    }
    if (data_ != nullptr) {
        if (keep) {
            // The buffer does not record how much of it is in use, so the whole old capacity is
            // copied; it fits because the new one is larger.
            std::memcpy(fresh, data_, capacity_);
        }
        OVXOsapiHeap_freeArray(data_);
    }
    data_ = fresh;
    capacity_ = capacity;
    return true;
}

void MIGRtpsByteBuffer::release() {
    if (data_ != nullptr) {
        OVXOsapiHeap_freeArray(data_);
    }
    // Cleared so that a later reserve starts afresh and the destructor, which releases again, does
    // not free the same block twice.
    data_ = nullptr;
    capacity_ = 0;
}

bool MIGRtpsProtocol_hostIsLittleEndian() { return std::endian::native == std::endian::little; }

bool MIGRtpsProtocol_beginMessage(MIGRtpsMessageBuilder &builder, const MIGRtpsGuidPrefix &prefix,
                                  std::uint16_t vendorId, const MIGRtpsGuidPrefix *destination) {
    MIGRtpsHeader header{};
    header.versionMajor = MIG_RTPS_PROTOCOL_MAJOR;
    header.versionMinor = MIG_RTPS_PROTOCOL_MINOR;
    header.vendorId = vendorId;
    header.guidPrefix = prefix;
    if (builder.begin(header) != MIG_RTPS_BUILD_OK) {
        return false;
    }
    if (destination == nullptr) {
        return true;
    }
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_INFO_DST;
    s.flags = MIGRtpsProtocol_hostIsLittleEndian() ? MIG_RTPS_FLAG_E : 0;
    s.u.infoDestination.guidPrefix = *destination;
    // When this fails the header has already been begun, so after false the builder may hold a
    // partial message.
    return builder.add(s) == MIG_RTPS_BUILD_OK;
}
