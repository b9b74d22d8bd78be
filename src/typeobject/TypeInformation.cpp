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

constexpr DDS_Octet EK_MINIMAL = 0xF1;
constexpr DDS_Octet EK_COMPLETE = 0xF2;
constexpr DDS_Octet TI_SCC = OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT;
constexpr std::uint32_t MEMBER_MINIMAL = 0x1001;
constexpr std::uint32_t MEMBER_COMPLETE = 0x1002;
constexpr std::uint32_t EMHEADER_ID_MASK = 0x0fffffffu;
constexpr std::size_t HASH_LENGTH = 14;
// Bounds what a peer's list of dependencies may make us hold.
constexpr std::uint32_t MAX_DEPENDENCIES = 4096;
// The dependencies an announcement lists at most (their count is still
// the whole): receivers bound the parameter's length, and one that refuses
// it drops the endpoint. The rest are there for the asking.
constexpr std::size_t MAX_LISTED_DEPENDENCIES = 128;

using Identifier = DDS_TypeIdentifierWithSizeI;
using WithDependencies = DDS_TypeIdentifierWithDependenciesI;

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
    // TypeIdentifierWithSize (appendable).
    void identifierWithSize(const Identifier &id) {
        const std::size_t d = openLength();
        out.push_back(id.kind);
        if (id.kind == TI_SCC) {
            out.push_back(id.sccKind);
        }
        out.insert(out.end(), id.hash.begin(), id.hash.end());
        if (id.kind == TI_SCC) {
            u32(static_cast<std::uint32_t>(id.sccLength));
            u32(static_cast<std::uint32_t>(id.sccIndex));
        }
        u32(id.serializedSize);
        closeLength(d);
    }
    // A member of the mutable TypeInformation: its EMHEADER with length
    // code 4 (NEXTINT holds the length), then the appendable
    // TypeIdentifierWithDependencies.
    void member(std::uint32_t memberId, const WithDependencies &w) {
        u32(4u << 28 | memberId);
        const std::size_t length = openLength();
        const std::size_t body = openLength();
        identifierWithSize(w.type);
        u32(static_cast<std::uint32_t>(w.dependentCount));
        const std::size_t sequence = openLength();
        u32(static_cast<std::uint32_t>(w.dependencies.size()));
        for (const Identifier &d : w.dependencies) {
            identifierWithSize(d);
        }
        closeLength(sequence);
        closeLength(body);
        closeLength(length);
    }

private:
    void align() {
        while (out.size() % 4 != 0) {
            out.push_back(0);
        }
    }
};

// A bounded reader of one byte order; a failure sticks.
class Reader {
public:
    Reader(const DDS_Octet *data, std::size_t length, bool littleEndian)
        : data_(data), length_(length), littleEndian_(littleEndian) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }

    std::uint32_t u32() {
        pos_ = (pos_ + 3) & ~static_cast<std::size_t>(3);
        if (!ok_ || pos_ > end_() || end_() - pos_ < 4) {
            ok_ = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t octet = data_[pos_ + static_cast<std::size_t>(littleEndian_ ? i : 3 - i)];
            v |= octet << (8 * i);
        }
        pos_ += 4;
        return v;
    }
    DDS_Octet u8() {
        if (!ok_ || pos_ >= end_()) {
            ok_ = false;
            return 0;
        }
        return data_[pos_++];
    }
    void raw(DDS_Octet *out, std::size_t n) {
        if (!ok_ || pos_ > end_() || end_() - pos_ < n) {
            ok_ = false;
            return;
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
    }
    // Enters a block of n octets from here: reads stop at its end until
    // leave moves past it.
    std::size_t enter(std::size_t n) {
        if (!ok_ || pos_ > end_() || end_() - pos_ < n) {
            ok_ = false;
            return pos_;
        }
        limits_.push_back(pos_ + n);
        return pos_ + n;
    }
    // A DHEADER and the block it frames.
    std::size_t enterD() { return enter(u32()); }
    void leave() {
        if (limits_.empty()) {
            ok_ = false;
            return;
        }
        pos_ = limits_.back();
        limits_.pop_back();
    }

    // TypeIdentifierWithSize; an identifier that is not a hash (a peer may
    // name a dependency inline) is kept with kind 0.
    Identifier identifierWithSize() {
        Identifier id;
        enterD();
        id.kind = u8();
        if (id.kind == EK_MINIMAL || id.kind == EK_COMPLETE) {
            raw(id.hash.data(), id.hash.size());
            id.serializedSize = u32();
        } else if (id.kind == TI_SCC) {
            id.sccKind = u8();
            raw(id.hash.data(), id.hash.size());
            id.sccLength = static_cast<std::int32_t>(u32());
            id.sccIndex = static_cast<std::int32_t>(u32());
            id.serializedSize = u32();
        } else {
            id.kind = 0;
        }
        leave();
        return id;
    }

    WithDependencies withDependencies() {
        WithDependencies w;
        enterD();
        w.type = identifierWithSize();
        w.dependentCount = static_cast<std::int32_t>(u32());
        enterD();
        const std::uint32_t n = u32();
        // Each element holds at least its DHEADER and an octet.
        if (!ok_ || n > MAX_DEPENDENCIES || n > (end_() - pos_) / 5) {
            ok_ = false;
            return w;
        }
        for (std::uint32_t i = 0; i < n && ok_; ++i) {
            const Identifier d = identifierWithSize();
            if (d.kind != 0) {
                w.dependencies.push_back(d);
            }
        }
        leave();
        leave();
        w.present = ok_ && w.type.kind != 0;
        return w;
    }

    // The mutable TypeInformation: its members by id, unknown ones skipped.
    bool information(DDS_TypeInformationI *out) {
        enterD();
        while (ok_ && end_() - pos_ >= 4) {
            const std::uint32_t header = u32();
            const std::uint32_t code = (header >> 28) & 7u;
            std::size_t memberLength = 0;
            if (code < 4) {
                memberLength = static_cast<std::size_t>(1) << code;
            } else {
                // 4: NEXTINT is the length; 5-7: the member begins with
                // NEXTINT, a count of octets, 4-octet or 8-octet elements.
                const std::size_t at = pos_;
                const std::uint32_t next = u32();
                static const std::uint64_t scale[] = {1, 1, 4, 8};
                const std::uint64_t n = code == 4 ? next : 4 + scale[code - 4] * next;
                if (!ok_ || n > end_() - at) {
                    return false;
                }
                if (code != 4) {
                    pos_ = at;
                }
                memberLength = static_cast<std::size_t>(n);
            }
            enter(memberLength);
            const std::uint32_t id = header & EMHEADER_ID_MASK;
            if (id == MEMBER_MINIMAL) {
                out->minimal = withDependencies();
            } else if (id == MEMBER_COMPLETE) {
                out->complete = withDependencies();
            }
            leave();
        }
        leave();
        return ok_;
    }

private:
    std::size_t end_() const { return limits_.empty() ? length_ : limits_.back(); }

    const DDS_Octet *data_;
    std::size_t length_;
    bool littleEndian_;
    std::size_t pos_ = 0;
    bool ok_ = true;
    std::vector<std::size_t> limits_;
};

std::string keyOf(DDS_Octet kind, const DDS_Octet *hash) {
    std::string key(1, static_cast<char>(kind));
    key.append(reinterpret_cast<const char *>(hash), HASH_LENGTH);
    return key;
}

std::string keyOf(const Identifier &id) {
    std::string key = keyOf(id.kind, id.hash.data());
    if (id.kind == TI_SCC) {
        key += static_cast<char>(id.sccKind);
        key += std::to_string(id.sccLength) + "/" + std::to_string(id.sccIndex);
    }
    return key;
}

Identifier identifierOf(const OVXCdrTypeIdentifier &typeId, const OVXCdrTypeObjectBlob &object) {
    Identifier id;
    id.kind = typeId.discriminator;
    id.hash = typeId.hash;
    id.serializedSize = static_cast<std::uint32_t>(object.size());
    if (id.kind == TI_SCC) {
        id.sccKind = typeId.componentKind;
        id.sccLength = typeId.componentLength;
        id.sccIndex = typeId.componentIndex;
    }
    return id;
}

// The types of this process's endpoints by identifier: each object, and
// the identifiers of what each depends on.
struct KnownTypes {
    std::mutex mutex;
    std::map<std::string, OVXCdrTypeObjectBlob> objects;
    std::map<std::string, std::vector<Identifier>> dependencies;
};

KnownTypes &knownTypes() {
    static KnownTypes known;
    return known;
}

// Builds the objects of one kind, keeps them, and says how a
// TypeInformation names them.
bool describe(const DDS_TypeCode *tc, OVXCdrEquivalenceKind kind, WithDependencies *out) {
    std::vector<OVXCdrTypeObjectBlob> objects;
    std::vector<OVXCdrTypeIdentifier> ids;
    if (!OVXCdrTypeObject_buildObjects(tc, kind, objects, &ids) || objects.empty()) {
        return false;
    }
    out->present = true;
    out->type = identifierOf(ids.front(), objects.front());
    for (std::size_t i = 1; i < objects.size(); ++i) {
        out->dependencies.push_back(identifierOf(ids[i], objects[i]));
    }
    out->dependentCount = static_cast<std::int32_t>(out->dependencies.size());
    KnownTypes &known = knownTypes();
    {
        std::lock_guard<std::mutex> lock(known.mutex);
        known.dependencies.try_emplace(keyOf(out->type), out->dependencies);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            known.objects.try_emplace(keyOf(identifierOf(ids[i], objects[i])), std::move(objects[i]));
        }
    }
    if (out->dependencies.size() > MAX_LISTED_DEPENDENCIES) {
        out->dependencies.resize(MAX_LISTED_DEPENDENCIES);
    }
    return true;
}

}  // namespace

std::vector<DDS_Octet> DDS_TypeInformation_fromTypeCodeI(const DDS_TypeCode *tc) {
    try {
        DDS_TypeInformationI information;
        if (tc == nullptr || !describe(tc, OVXCdrEquivalenceKind::MINIMAL, &information.minimal) ||
            !describe(tc, OVXCdrEquivalenceKind::COMPLETE, &information.complete)) {
            return {};
        }
        Writer w;
        const std::size_t body = w.openLength();
        w.member(MEMBER_MINIMAL, information.minimal);
        w.member(MEMBER_COMPLETE, information.complete);
        w.closeLength(body);
        return std::move(w.out);
    } catch (const std::bad_alloc &) {
        return {};
    }
}

bool DDS_TypeInformation_parseI(const DDS_Octet *data, std::size_t length, DDS_TypeInformationI *out) {
    if (data == nullptr || out == nullptr) {
        return false;
    }
    try {
        // The byte order is the announcement's, which the record does not
        // keep: the one whose walk makes sense.
        for (const bool littleEndian : {true, false}) {
            DDS_TypeInformationI information;
            Reader reader(data, length, littleEndian);
            // What follows the TypeInformation is at most the parameter's
            // padding.
            if (reader.information(&information) && length - reader.position() < 4) {
                *out = std::move(information);
                return true;
            }
        }
    } catch (const std::bad_alloc &) {
    }
    return false;
}

bool DDS_TypeInformation_completeHashI(const DDS_Octet *data, std::size_t length, DDS_Octet hash[14]) {
    DDS_TypeInformationI information;
    if (hash == nullptr || !DDS_TypeInformation_parseI(data, length, &information) ||
        !information.complete.present || information.complete.type.kind != EK_COMPLETE) {
        return false;
    }
    std::memcpy(hash, information.complete.type.hash.data(), HASH_LENGTH);
    return true;
}

DDS_TypeObject *DDS_TypeInformation_findTypeObjectI(const std::vector<DDS_Octet> &information) {
    // The complete identifier may name a strongly connected component,
    // which has no hash of the type's own.
    DDS_TypeInformationI parsed;
    if (!DDS_TypeInformation_parseI(information.data(), information.size(), &parsed) || !parsed.complete.present ||
        (parsed.complete.type.kind != EK_COMPLETE &&
         (parsed.complete.type.kind != TI_SCC || parsed.complete.type.sccKind != EK_COMPLETE))) {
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
        const std::string key = keyOf(parsed.complete.type);
        const auto own = known.objects.find(key);
        const auto dependencies = known.dependencies.find(key);
        if (own == known.objects.end() || dependencies == known.dependencies.end()) {
            OVXOsapiHeap_delete(object);
            return nullptr;
        }
        object->objects.push_back(own->second);
        for (const Identifier &d : dependencies->second) {
            const auto it = known.objects.find(keyOf(d));
            if (it != known.objects.end()) {
                object->objects.push_back(it->second);
            }
        }
        return object;
    } catch (const std::bad_alloc &) {
        OVXOsapiHeap_delete(object);
        return nullptr;
    }
}

bool DDS_TypeInformation_findObjectI(DDS_Octet kind, const DDS_Octet hash[14], std::vector<DDS_Octet> *object) {
    if (hash == nullptr) {
        return false;
    }
    Identifier id;
    id.kind = kind;
    std::memcpy(id.hash.data(), hash, HASH_LENGTH);
    return DDS_TypeInformation_findObjectI(id, object);
}

bool DDS_TypeInformation_findDependenciesI(DDS_Octet kind, const DDS_Octet hash[14],
                                           std::vector<DDS_TypeIdentifierWithSizeI> *dependencies) {
    if (hash == nullptr) {
        return false;
    }
    Identifier id;
    id.kind = kind;
    std::memcpy(id.hash.data(), hash, HASH_LENGTH);
    return DDS_TypeInformation_findDependenciesI(id, dependencies);
}

bool DDS_TypeInformation_findObjectI(const DDS_TypeIdentifierWithSizeI &id, std::vector<DDS_Octet> *object) {
    if (object == nullptr) {
        return false;
    }
    try {
        KnownTypes &known = knownTypes();
        std::lock_guard<std::mutex> lock(known.mutex);
        const auto it = known.objects.find(keyOf(id));
        if (it == known.objects.end()) {
            return false;
        }
        *object = it->second;
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool DDS_TypeInformation_findDependenciesI(const DDS_TypeIdentifierWithSizeI &id,
                                           std::vector<DDS_TypeIdentifierWithSizeI> *dependencies) {
    if (dependencies == nullptr) {
        return false;
    }
    try {
        KnownTypes &known = knownTypes();
        std::lock_guard<std::mutex> lock(known.mutex);
        const auto it = known.dependencies.find(keyOf(id));
        if (it == known.dependencies.end()) {
            return false;
        }
        *dependencies = it->second;
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool DDS_TypeInformation_learnObjectI(DDS_Octet kind, const DDS_Octet hash[14], const DDS_Octet *object,
                                      std::size_t length) {
    if (hash == nullptr || object == nullptr || (kind != EK_MINIMAL && kind != EK_COMPLETE)) {
        return false;
    }
    try {
        OVXCdrTypeObjectBlob blob(object, object + length);
        const OVXCdrEquivalenceHash h = OVXCdrTypeObject_hash(blob);
        if (std::memcmp(h.data(), hash, HASH_LENGTH) != 0) {
            return false;
        }
        KnownTypes &known = knownTypes();
        std::lock_guard<std::mutex> lock(known.mutex);
        known.objects.try_emplace(keyOf(kind, hash), std::move(blob));
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool DDS_TypeInformation_learnDependenciesI(DDS_Octet kind, const DDS_Octet hash[14],
                                            const std::vector<DDS_TypeIdentifierWithSizeI> &dependencies) {
    if (hash == nullptr) {
        return false;
    }
    try {
        KnownTypes &known = knownTypes();
        std::lock_guard<std::mutex> lock(known.mutex);
        known.dependencies.try_emplace(keyOf(kind, hash), dependencies);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}
