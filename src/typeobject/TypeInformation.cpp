// The type information an endpoint announces (the hashes of its type and of
// the types it depends on) and the process's table of type objects known by
// hash: ours, and those learned from peers, bounded against what a peer may
// make us hold.
#include "src/typeobject/TypeInformation.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "core/cdr/CdrStream.h"
#include "core/osapi/Heap.h"
#include "src/typeobject/TypeObjectCodec.h"

namespace {

constexpr DDS_Octet kEquivalenceMinimal = 0xF1;
constexpr DDS_Octet kEquivalenceComplete = 0xF2;
constexpr DDS_Octet kStronglyConnected = OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT;
constexpr std::uint32_t kMemberMinimal = 0x1001;
constexpr std::uint32_t kMemberComplete = 0x1002;
constexpr std::size_t kHashLength = 14;
// Bounds what a peer's list of dependencies may make us hold.
constexpr std::uint32_t kMaxDependencies = 4096;
// The dependencies an announcement lists at most (their count is still
// the whole): receivers bound the parameter's length, and one that refuses
// it drops the endpoint. The rest are there for the asking.
constexpr std::size_t kMaxListedDependencies = 128;

using Identifier = DDS_TypeIdentifierWithSizeI;
using WithDependencies = DDS_TypeIdentifierWithDependenciesI;

// The TypeInformation is a stream of its own (XCDR2, aligned from its
// first octet), written little endian.
class Writer {
public:
    std::vector<DDS_Octet> out;
    OVXCdrStream stream{&out, OVXCdrEncodingVersion::XCDR2, true};

    // TypeIdentifierWithSize (appendable).
    void identifierWithSize(const Identifier &id) {
        const std::size_t d = stream.beginDelimited();
        stream.writeU8(id.kind);
        if (id.kind == kStronglyConnected) {
            stream.writeU8(id.sccKind);
        }
        stream.writeBytes(id.hash.data(), id.hash.size());
        if (id.kind == kStronglyConnected) {
            stream.writeI32(id.sccLength);
            stream.writeI32(id.sccIndex);
        }
        stream.writeU32(id.serializedSize);
        stream.endDelimited(d);
    }
    // A member of the mutable TypeInformation: its EMHEADER with length
    // code 4 (NEXTINT holds the length), then the appendable
    // TypeIdentifierWithDependencies.
    void member(std::uint32_t memberId, const WithDependencies &w) {
        stream.writeMemberHeader(memberId, false, 4);
        const std::size_t length = stream.beginDelimited();
        const std::size_t body = stream.beginDelimited();
        identifierWithSize(w.type);
        stream.writeI32(w.dependentCount);
        const std::size_t sequence = stream.beginDelimited();
        stream.writeU32(static_cast<std::uint32_t>(w.dependencies.size()));
        for (const Identifier &d : w.dependencies) {
            identifierWithSize(d);
        }
        stream.endDelimited(sequence);
        stream.endDelimited(body);
        stream.endDelimited(length);
    }
};

// Reads in one byte order; a failure sticks.
class Reader {
public:
    Reader(const DDS_Octet *data, std::size_t length, bool littleEndian)
        : in_(data, length, OVXCdrEncodingVersion::XCDR2, littleEndian) {}

    std::size_t position() const { return in_.position(); }

    // The mutable TypeInformation: its members by id, unknown ones skipped.
    bool information(DDS_TypeInformationI *out) {
        OVXCdrBlock block;
        if (!in_.enterDelimited(block)) {
            return false;
        }
        while (in_.remaining() >= 4) {
            OVXCdrMemberHeader header;
            if (!in_.readMemberHeader(header)) {
                return false;
            }
            OVXCdrStream member = in_.window(header.length, false);
            if (header.id == kMemberMinimal) {
                out->minimal = withDependencies(member);
            } else if (header.id == kMemberComplete) {
                out->complete = withDependencies(member);
            }
            if (member.failed()) {
                return false;
            }
        }
        return in_.leave(block);
    }

private:
    // TypeIdentifierWithSize; an identifier that is not a hash (a peer may
    // name a dependency inline) is kept with kind 0.
    static Identifier identifierWithSize(OVXCdrStream &in) {
        Identifier id;
        OVXCdrBlock block;
        if (!in.enterDelimited(block) || !in.readU8(id.kind)) {
            return id;
        }
        // A read that fails stays failed in the stream, which leave refuses.
        if (id.kind == kEquivalenceMinimal || id.kind == kEquivalenceComplete) {
            in.readBytes(id.hash.data(), id.hash.size()) && in.readU32(id.serializedSize);
        } else if (id.kind == kStronglyConnected) {
            in.readU8(id.sccKind) && in.readBytes(id.hash.data(), id.hash.size()) && in.readI32(id.sccLength) &&
                in.readI32(id.sccIndex) && in.readU32(id.serializedSize);
        } else {
            id.kind = 0;
        }
        in.leave(block);
        return id;
    }

    static WithDependencies withDependencies(OVXCdrStream &in) {
        WithDependencies w;
        OVXCdrBlock block;
        OVXCdrBlock sequence;
        std::uint32_t n = 0;
        if (!in.enterDelimited(block)) {
            return w;
        }
        w.type = identifierWithSize(in);
        // Each element holds at least its DHEADER and an octet.
        if (!in.readI32(w.dependentCount) || !in.enterDelimited(sequence) || !in.readCount(n, 5, kMaxDependencies)) {
            return w;
        }
        for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
            const Identifier d = identifierWithSize(in);
            if (d.kind != 0) {
                w.dependencies.push_back(d);
            }
        }
        in.leave(sequence) && in.leave(block);
        w.present = !in.failed() && w.type.kind != 0;
        return w;
    }

    OVXCdrStream in_;
};

std::string keyOf(DDS_Octet kind, const DDS_Octet *hash) {
    std::string key(1, static_cast<char>(kind));
    key.append(reinterpret_cast<const char *>(hash), kHashLength);
    return key;
}

std::string keyOf(const Identifier &id) {
    std::string key = keyOf(id.kind, id.hash.data());
    if (id.kind == kStronglyConnected) {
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
    if (id.kind == kStronglyConnected) {
        id.sccKind = typeId.componentKind;
        id.sccLength = typeId.componentLength;
        id.sccIndex = typeId.componentIndex;
    }
    return id;
}

// The types of this process's endpoints by identifier: each object, and
// the identifiers of what each depends on. One table for the process: keyed by
// the type's hash, an entry is the same whichever participant announces it.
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
    if (out->dependencies.size() > kMaxListedDependencies) {
        out->dependencies.resize(kMaxListedDependencies);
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
        const std::size_t body = w.stream.beginDelimited();
        w.member(kMemberMinimal, information.minimal);
        w.member(kMemberComplete, information.complete);
        if (!w.stream.endDelimited(body)) {
            return {};
        }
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
    if (hash == nullptr || !DDS_TypeInformation_parseI(data, length, &information) || !information.complete.present ||
        information.complete.type.kind != kEquivalenceComplete) {
        return false;
    }
    std::memcpy(hash, information.complete.type.hash.data(), kHashLength);
    return true;
}

DDS_TypeObject *DDS_TypeInformation_findTypeObjectI(const std::vector<DDS_Octet> &information) {
    // The complete identifier may name a strongly connected component,
    // which has no hash of the type's own.
    DDS_TypeInformationI parsed;
    if (!DDS_TypeInformation_parseI(information.data(), information.size(), &parsed) || !parsed.complete.present ||
        (parsed.complete.type.kind != kEquivalenceComplete &&
         (parsed.complete.type.kind != kStronglyConnected || parsed.complete.type.sccKind != kEquivalenceComplete))) {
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
    std::memcpy(id.hash.data(), hash, kHashLength);
    return DDS_TypeInformation_findObjectI(id, object);
}

bool DDS_TypeInformation_findDependenciesI(DDS_Octet kind, const DDS_Octet hash[14],
                                           std::vector<DDS_TypeIdentifierWithSizeI> *dependencies) {
    if (hash == nullptr) {
        return false;
    }
    Identifier id;
    id.kind = kind;
    std::memcpy(id.hash.data(), hash, kHashLength);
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
    if (hash == nullptr || object == nullptr || (kind != kEquivalenceMinimal && kind != kEquivalenceComplete)) {
        return false;
    }
    try {
        OVXCdrTypeObjectBlob blob(object, object + length);
        const OVXCdrEquivalenceHash h = OVXCdrTypeObject_hash(blob);
        if (std::memcmp(h.data(), hash, kHashLength) != 0) {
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
