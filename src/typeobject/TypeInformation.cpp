#include "src/typeobject/TypeInformation.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "core/osapi/Heap.h"
#include "src/typeobject/TypeObjectCodec.h"

namespace {

constexpr DDS_Octet EK_COMPLETE = 0xF2;
constexpr std::uint32_t MEMBER_COMPLETE = 0x1002;
constexpr std::size_t HASH_LENGTH = 14;

// XCDR2 aligns nothing beyond 4 octets; the TypeInformation starts its own
// stream, so offsets here are positions in it.
class Writer {
public:
    std::vector<DDS_Octet> out;

    void u32(std::uint32_t v) {
        align();
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<DDS_Octet>(v >> (8 * i)));
        }
    }
    // A length to fill in once what it counts is written: the position
    // just after it.
    std::size_t openLength() {
        u32(0);
        return out.size();
    }
    void closeLength(std::size_t after) {
        const auto v = static_cast<std::uint32_t>(out.size() - after);
        for (int i = 0; i < 4; ++i) {
            out[after - 4 + static_cast<std::size_t>(i)] = static_cast<DDS_Octet>(v >> (8 * i));
        }
    }
    // TypeIdentifierWithSize (appendable): the complete identifier and the
    // size of the serialized type object.
    void identifierWithSize(const OVXCdrTypeObjectBlob &object) {
        const std::size_t d = openLength();
        const OVXCdrEquivalenceHash hash = OVXCdrTypeObject_hash(object);
        out.push_back(EK_COMPLETE);
        out.insert(out.end(), hash.begin(), hash.end());
        u32(static_cast<std::uint32_t>(object.size()));
        closeLength(d);
    }

private:
    void align() {
        while (out.size() % 4 != 0) {
            out.push_back(0);
        }
    }
};

class Reader {
public:
    Reader(const DDS_Octet *data, std::size_t length, bool littleEndian)
        : data_(data), length_(length), littleEndian_(littleEndian) {}

    bool u32(std::size_t at, std::uint32_t *v) const {
        if (at % 4 != 0 || at > length_ || length_ - at < 4) {
            return false;
        }
        *v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t octet = data_[at + static_cast<std::size_t>(littleEndian_ ? i : 3 - i)];
            *v |= octet << (8 * i);
        }
        return true;
    }

    // Walks the members of the mutable TypeInformation for the complete one.
    bool completeHash(DDS_Octet hash[HASH_LENGTH]) const {
        std::uint32_t size = 0;
        if (!u32(0, &size) || size > length_ - 4) {
            return false;
        }
        const std::size_t end = 4 + static_cast<std::size_t>(size);
        std::size_t at = 4;
        while (end - at >= 4) {
            std::uint32_t header = 0;
            if (!u32(at, &header)) {
                return false;
            }
            at += 4;
            const std::uint32_t code = (header >> 28) & 7u;
            std::uint64_t memberLength = 0;
            std::size_t start = at;
            if (code < 4) {
                memberLength = 1u << code;
            } else {
                std::uint32_t next = 0;
                if (!u32(at, &next)) {
                    return false;
                }
                // 4: the length follows; 5-7: the member begins with a
                // count of octets, 4-octet or 8-octet elements.
                static const std::uint64_t scale[] = {1, 1, 4, 8};
                memberLength = code == 4 ? next : 4 + scale[code - 4] * next;
                if (code == 4) {
                    start += 4;
                }
            }
            if (start > end || memberLength > end - start) {
                return false;
            }
            if ((header & 0x0fffffffu) == MEMBER_COMPLETE) {
                // TypeIdentifierWithDependencies: its length, then the
                // TypeIdentifierWithSize's, then the identifier.
                if (memberLength < 8 + 1 + HASH_LENGTH || data_[start + 8] != EK_COMPLETE) {
                    return false;
                }
                std::memcpy(hash, data_ + start + 9, HASH_LENGTH);
                return true;
            }
            at = (start + static_cast<std::size_t>(memberLength) + 3) & ~static_cast<std::size_t>(3);
            if (at > end) {
                return false;
            }
        }
        return false;
    }

private:
    const DDS_Octet *data_;
    std::size_t length_;
    bool littleEndian_;
};

// The types of this process's endpoints by complete hash: the encoded
// objects of each (its own, then its dependencies).
struct KnownTypes {
    std::mutex mutex;
    std::map<std::string, std::vector<OVXCdrTypeObjectBlob>> byHash;
};

KnownTypes &knownTypes() {
    static KnownTypes known;
    return known;
}

}  // namespace

std::vector<DDS_Octet> DDS_TypeInformation_fromTypeCodeI(const DDS_TypeCode *tc) {
    try {
        DDS_TypeObject object;
        if (tc == nullptr || !OVXCdrTypeObject_build(tc, object) || object.objects.empty()) {
            return {};
        }
        Writer w;
        const std::size_t information = w.openLength();
        // EMHEADER: length code 4 (NEXTINT holds the length), no
        // must-understand flag, then the member.
        w.u32(4u << 28 | MEMBER_COMPLETE);
        const std::size_t member = w.openLength();
        const std::size_t withDependencies = w.openLength();
        w.identifierWithSize(object.objects.front());
        w.u32(static_cast<std::uint32_t>(object.objects.size() - 1));
        const std::size_t sequence = w.openLength();
        w.u32(static_cast<std::uint32_t>(object.objects.size() - 1));
        for (std::size_t i = 1; i < object.objects.size(); ++i) {
            w.identifierWithSize(object.objects[i]);
        }
        w.closeLength(sequence);
        w.closeLength(withDependencies);
        w.closeLength(member);
        w.closeLength(information);
        const OVXCdrEquivalenceHash hash = OVXCdrTypeObject_hash(object.objects.front());
        KnownTypes &known = knownTypes();
        std::lock_guard<std::mutex> lock(known.mutex);
        known.byHash.try_emplace(std::string(hash.begin(), hash.end()), std::move(object.objects));
        return std::move(w.out);
    } catch (const std::bad_alloc &) {
        return {};
    }
}

bool DDS_TypeInformation_completeHashI(const DDS_Octet *data, std::size_t length, DDS_Octet hash[14]) {
    if (data == nullptr || hash == nullptr) {
        return false;
    }
    // The byte order is the announcement's, which the record does not
    // keep: the one whose walk makes sense.
    return Reader(data, length, true).completeHash(hash) || Reader(data, length, false).completeHash(hash);
}

DDS_TypeObject *DDS_TypeInformation_findTypeObjectI(const std::vector<DDS_Octet> &information) {
    DDS_Octet hash[HASH_LENGTH];
    if (!DDS_TypeInformation_completeHashI(information.data(), information.size(), hash)) {
        return nullptr;
    }
    DDS_TypeObject *object = nullptr;
    try {
        object = OVXOsapiHeap_new<DDS_TypeObject>("DDS_TypeObject");
        if (object == nullptr) {
            return nullptr;
        }
        KnownTypes &known = knownTypes();
        std::lock_guard<std::mutex> lock(known.mutex);
        const auto it = known.byHash.find(std::string(hash, hash + HASH_LENGTH));
        if (it == known.byHash.end()) {
            OVXOsapiHeap_delete(object);
            return nullptr;
        }
        object->objects = it->second;
        return object;
    } catch (const std::bad_alloc &) {
        OVXOsapiHeap_delete(object);
        return nullptr;
    }
}
