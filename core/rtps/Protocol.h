// What the endpoint protocol engines (WriterProtocol.h, ReaderProtocol.h)
// share: how they send, how they are told the time, the reusable buffers
// they build datagrams in, and the message prologue every datagram starts
// with.
//
// Locks: none. An engine belongs to one local endpoint; the caller holds
// that endpoint's lock around every call, timer and receive alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <new>
#include <utility>

#include "core/osapi/Assert.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/rtps/Message.h"

// Monotonic nanoseconds, as the caller's clock gives them.
typedef std::int64_t MIGRtpsNanoseconds;
// A deadline that never comes.
inline constexpr MIGRtpsNanoseconds MIG_RTPS_NEVER = INT64_MAX;

// Sends one datagram. proxy is the cookie the caller gave when it added the
// remote endpoint, or NULL for "every matched remote endpoint" (the caller
// may reach them with one multicast or shared-memory send). The bytes are
// only valid during the call.
typedef void (*MIGRtpsSendFunction)(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length);

// A growable byte buffer on the core heap. It only grows, so a buffer that
// served a sample serves the next one of the same size without allocating.
class MIGRtpsByteBuffer {
public:
    MIGRtpsByteBuffer() = default;
    MIGRtpsByteBuffer(const MIGRtpsByteBuffer &) = delete;
    MIGRtpsByteBuffer &operator=(const MIGRtpsByteBuffer &) = delete;
    ~MIGRtpsByteBuffer();
    // At least size octets; the content is kept unless keep is false (a
    // buffer between two uses: a larger one then costs no copy, and none of
    // its pages until written). false when out of memory (the buffer is
    // unchanged).
    bool reserve(std::size_t size, bool keep = true);
    void release();
    void swap(MIGRtpsByteBuffer &other) noexcept {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
    }
    std::uint8_t *data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

private:
    std::uint8_t *data_ = nullptr;
    std::size_t capacity_ = 0;
};

// A queue in sequence-number order on the core heap that only grows, so
// that a steady stream of pushes and pops allocates nothing. T is trivially
// copyable; snOf(T) gives its sequence number.
template <typename T, MIGRtpsSequenceNumber (*SnOf)(const T &)>
class MIGRtpsRing {
public:
    MIGRtpsRing() = default;
    MIGRtpsRing(const MIGRtpsRing &) = delete;
    MIGRtpsRing &operator=(const MIGRtpsRing &) = delete;
    ~MIGRtpsRing() {
        if (slots_ != nullptr) {
            OVXOsapiHeap_freeArray(slots_);
        }
    }
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    const T &operator[](std::size_t i) const {
        OVX_ASSERT(i < count_);
        return slots_[(head_ + i) & (capacity_ - 1)];
    }
    // The entry may be changed, its sequence number not.
    T &operator[](std::size_t i) {
        OVX_ASSERT(i < count_);
        return slot(i);
    }
    const T &front() const { return (*this)[0]; }
    // Keeps the slots for the next entries.
    void clear() {
        head_ = 0;
        count_ = 0;
    }
    void popFront() {
        OVX_ASSERT(count_ > 0);
        head_ = (head_ + 1) & (capacity_ - 1);
        --count_;
    }
    // The first position whose entry is numbered sn or above.
    std::size_t lowerBound(MIGRtpsSequenceNumber sn) const {
        // Entries are mostly numbered without gaps: where sn would be then
        // is tried first (the numbers increase strictly, so an entry
        // numbered sn there has only lower ones before it).
        if (count_ > 0) {
            const MIGRtpsSequenceNumber first = SnOf((*this)[0]);
            if (sn <= first) {
                return 0;
            }
            const MIGRtpsSequenceNumber guess = sn - first;
            if (guess < static_cast<MIGRtpsSequenceNumber>(count_) &&
                SnOf((*this)[static_cast<std::size_t>(guess)]) == sn) {
                return static_cast<std::size_t>(guess);
            }
        }
        std::size_t low = 0;
        std::size_t high = count_;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (SnOf((*this)[mid]) < sn) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return low;
    }
    // false when memory runs out (nothing changed).
    bool insert(std::size_t at, const T &value) {
        if (count_ == capacity_ && !grow()) {
            return false;
        }
        for (std::size_t i = count_; i > at; --i) {
            slot(i) = slot(i - 1);
        }
        slot(at) = value;
        ++count_;
        return true;
    }
    bool pushBack(const T &value) { return insert(count_, value); }

private:
    T &slot(std::size_t i) {
        OVX_ASSERT(i < capacity_);
        return slots_[(head_ + i) & (capacity_ - 1)];
    }
    bool grow() {
        const std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
        T *fresh = OVXOsapiHeap_allocateArray<T>(capacity, "MIGRtpsRing");
        if (fresh == nullptr) {
            return false;
        }
        for (std::size_t i = 0; i < count_; ++i) {
            fresh[i] = (*this)[i];
        }
        if (slots_ != nullptr) {
            OVXOsapiHeap_freeArray(slots_);
        }
        slots_ = fresh;
        capacity_ = capacity;
        head_ = 0;
        return true;
    }

    T *slots_ = nullptr;
    std::size_t capacity_ = 0;  // a power of two
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// The largest datagram built when the transports allow more. UDP over IPv4
// carries 65,507 octets, but many receivers take no more than 65,500 in one
// datagram, and one they cannot take is lost however often it is resent.
inline constexpr std::size_t MIG_RTPS_MESSAGE_SIZE_DEFAULT = 65500;

// The largest datagram to build for transports that all carry at least
// transportsMax octets (0 or less: not known).
inline std::size_t MIGRtpsProtocol_messageSizeLimit(std::int64_t transportsMax) {
    return transportsMax > 0 && static_cast<std::uint64_t>(transportsMax) < MIG_RTPS_MESSAGE_SIZE_DEFAULT
               ? static_cast<std::size_t>(transportsMax)
               : MIG_RTPS_MESSAGE_SIZE_DEFAULT;
}

// Starts a datagram from prefix; with destination (not NULL) an INFO_DST
// naming it follows. Returns false when the buffer is too small.
bool MIGRtpsProtocol_beginMessage(MIGRtpsMessageBuilder &builder, const MIGRtpsGuidPrefix &prefix,
                                  std::uint16_t vendorId, const MIGRtpsGuidPrefix *destination);

// The submessage flag E of this host, so records are written in native order.
bool MIGRtpsProtocol_hostIsLittleEndian();

// Sequence-number sets: whether number lies inside [base, base + 255].
inline bool MIGRtpsProtocol_inSetRange(std::int64_t base, std::int64_t number) {
    return number >= base && number - base < static_cast<std::int64_t>(MIG_RTPS_NUMBER_SET_MAX_BITS);
}

// Arrays of constructed records on the core heap (so allocation failures
// can be injected like any other); NULL when out of memory.
template <typename T>
T *MIGRtpsProtocol_newArray(std::size_t count, const char *typeName) {
    T *array = OVXOsapiHeap_allocateArray<T>(count, typeName);
    if (array != nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            new (&array[i]) T();
        }
    }
    return array;
}
// Room for one more in an array of pointers on the core heap holding count
// of capacity: doubled when full (from 4); false when out of memory (the
// array unchanged).
template <typename T>
bool MIGRtpsProtocol_roomForOneMore(T **&array, std::size_t count, std::size_t &capacity, const char *typeName) {
    if (count < capacity) {
        return true;
    }
    const std::size_t grown = capacity == 0 ? 4 : capacity * 2;
    T **fresh = OVXOsapiHeap_allocateArray<T *>(grown, typeName);
    if (fresh == nullptr) {
        return false;
    }
    if (array != nullptr) {
        std::memcpy(fresh, array, count * sizeof(T *));
        OVXOsapiHeap_freeArray(array);
    }
    array = fresh;
    capacity = grown;
    return true;
}
template <typename T>
void MIGRtpsProtocol_deleteArray(T *array, std::size_t count) {
    if (array == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        array[i].~T();
    }
    OVXOsapiHeap_freeArray(array);
}

// Counts of HEARTBEAT, ACKNACK, NACK_FRAG and HEARTBEAT_FRAG increase per
// sender. One at or shortly behind the last accepted (a duplicate or a
// late datagram) is stale; one far behind means the last was not the
// sender's (a forged count) or the sender started again, so it is taken
// as the new reference: a single forged count cannot silence a peer.
// last < 0: nothing accepted yet.
inline constexpr std::uint32_t MIG_RTPS_STALE_COUNT_WINDOW = 256;
inline bool MIGRtpsProtocol_isStaleCount(std::int64_t last, std::uint32_t count) {
    return last >= 0 &&
           static_cast<std::uint32_t>(static_cast<std::uint32_t>(last) - count) < MIG_RTPS_STALE_COUNT_WINDOW;
}
