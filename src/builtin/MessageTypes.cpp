// The message types of the channels between participants: instance-state
// responses and participant generic messages, with their sequences, the
// message identity and the CDR of data holders.
//
// A generic message holds data holders whose properties carry a propagate
// flag that never travels: its C sample is not the layout of its type
// code, so it goes to and from the wire through a wire sample (the
// family's adapter). The type codes describe fixed types: built once for
// the process, never released.
#include <cstddef>
#include <cstring>

#include "dds_c/dds_c_string.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/builtin/ChannelFamily.h"

namespace {

// Consumes original: it is deleted whether or not the alias could be made, so callers must pass a
// code they own and never a shared one such as DDS_g_tc_ulong. A null original gives null, which
// lets a failed inner build pass straight through a nested call.
DDS_TypeCode *aliasOf(const char *name, DDS_TypeCode *original) {
    if (original == nullptr) {
        return nullptr;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc =
        DDS_TypeCodeFactory_create_alias_tc(DDS_TypeCodeFactory_get_instance(), name, original, DDS_BOOLEAN_FALSE, &ex);
    // Reusing ex overwrites the code left by the creation, which is harmless because the caller
    // learns of success from tc alone.
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), original, &ex);
    return tc;
}

// Makes a new string code on each call. Its users hand the result to aliasOf, which deletes it, so
// a shared string code would not do here.
DDS_TypeCode *stringMember() {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    return DDS_TypeCodeFactory_create_string_tc(DDS_TypeCodeFactory_get_instance(), DDS_TYPECODE_LENGTH_UNBOUNDED, &ex);
}

// ------------------------------------------------ instance-state responses

struct InstanceStateDataResponseTraits {
    using Sample = DDS_InstanceStateDataResponse;
    // The registered name and the type code's name are the same for this type, unlike
    // ParticipantGenericMessageTraits. There is no adapter either: the C sample itself has the
    // layout the type code describes, so the structure and buildTypeCode must change together.
    static constexpr const char *registeredName = DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME;
    static constexpr const char *typeName = DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME;
    static constexpr const char *heapName = "DDS_InstanceStateDataResponse";
    // Builds a complete new list type on each call. The three lists of the response are each
    // adopted by the builder, so they cannot share one code.
    static DDS_TypeCode *transitionList() {
        DDS_TypeCode *time = DDS_ChannelTypeCodeBuilder("DDS::RTPSTime_t", DDS_FINAL_EXTENSIBILITY)
                                 .member("sec", 0, &DDS_g_tc_ulong, DDS_TYPECODE_MEMBER_REQUIRED)
                                 .member("frac", 1, &DDS_g_tc_ulong, DDS_TYPECODE_MEMBER_REQUIRED)
                                 .done();
        // The optional key hash is a pointer in the C element, null when absent, which is why the
        // element functions below manage it separately from the plain members. Codes built for
        // this type go in through adopt, shared ones through member.
        DDS_TypeCode *element =
            DDS_ChannelTypeCodeBuilder("DDS::InstanceTransitionData", DDS_EXTENSIBLE_EXTENSIBILITY)
                .adopt("key_hash", 0, aliasOf("DDS::KeyHashValue", DDS_ChannelTypeCode_octetArray(16)),
                       DDS_TYPECODE_MEMBER_OPTIONAL)
                .adopt("last_update_timestamp", 1, time, DDS_TYPECODE_MEMBER_REQUIRED)
                .member("update_sequence_number", 2, DDS_ChannelTypeCode_sequenceNumber(), DDS_TYPECODE_MEMBER_REQUIRED)
                .done();
        return DDS_ChannelTypeCode_sequenceOf(element);
    }
    // The ids 0 to 6 follow the order of the members. The three lists are optional, so a list that
    // is absent can be told from one that is present but empty.
    static DDS_TypeCode *buildTypeCode() {
        return DDS_ChannelTypeCodeBuilder(typeName, DDS_EXTENSIBLE_EXTENSIBILITY)
            .adopt("alive_instances", 0, transitionList(), DDS_TYPECODE_MEMBER_OPTIONAL)
            .adopt("disposed_instances", 1, transitionList(), DDS_TYPECODE_MEMBER_OPTIONAL)
            .adopt("unregistered_instances", 2, transitionList(), DDS_TYPECODE_MEMBER_OPTIONAL)
            .member("writer_guid", 3, DDS_ChannelTypeCode_guid(), DDS_TYPECODE_MEMBER_REQUIRED)
            .member("reader_guid", 4, DDS_ChannelTypeCode_guid(), DDS_TYPECODE_MEMBER_REQUIRED)
            .member("reader_group_oid", 5, &DDS_g_tc_ulong, DDS_TYPECODE_MEMBER_REQUIRED)
            .member("complete_snapshot", 6, &DDS_g_tc_boolean, DDS_TYPECODE_MEMBER_REQUIRED)
            .done();
    }
};

// Elements of the instance lists: the optional key hash is owned, a block
// of the kind the interpreter makes for optional members.
struct KeyHashBlock {
    // DDS_KeyHashValue is an array type, so it is wrapped in a structure to be allocated as one.
    // As the only member it sits at the start of the block, which is what allows the casts between
    // the two pointer types.
    DDS_KeyHashValue value;
};
// Starts with no key hash and allocates nothing, so the allocation parameters have no bearing.
// Earlier contents are overwritten without release: an element that owns a key hash must be
// finalized first.
DDS_Boolean initializeUpdateI(DDS_InstanceUpdateData *e, const DDS_TypeAllocationParams_t *) {
    if (e == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    *e = DDS_InstanceUpdateData{};
    return DDS_BOOLEAN_TRUE;
}

// Null params mean a full release. With params, the key hash goes only if delete_optional_members
// is set; otherwise the element keeps its block and still owns it.
void finalizeUpdateI(DDS_InstanceUpdateData *e, const DDS_TypeDeallocationParams_t *params) {
    if (e != nullptr && e->key_hash != nullptr && (params == nullptr || params->delete_optional_members)) {
        // The block has to be freed as the structure type it was allocated as in copyUpdateI.
        OVXOsapiHeap_freeStructure(reinterpret_cast<KeyHashBlock *>(e->key_hash));
        // Clearing the pointer makes a second finalize do nothing and lets copyUpdateI see that a
        // new block is needed.
        e->key_hash = nullptr;
    }
}

// Makes a deep copy, giving dst a key hash block of its own. dst must be initialized, because its
// key_hash pointer is read to decide between reusing, allocating and releasing.
DDS_Boolean copyUpdateI(DDS_InstanceUpdateData *dst, const DDS_InstanceUpdateData *src) {
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (src->key_hash == nullptr) {
        // An absent key hash in src must become absent in dst too. Passing null params forces the
        // release, which drops any hash left from an earlier copy.
        finalizeUpdateI(dst, nullptr);
    } else {
        // A block dst already has is reused, so repeated copies into one element allocate at most
        // once while the hash stays present.
        if (dst->key_hash == nullptr) {
            dst->key_hash =
                reinterpret_cast<DDS_KeyHashValue *>(OVXOsapiHeap_allocateStructure<KeyHashBlock>("DDS_KeyHashValue"));
            if (dst->key_hash == nullptr) {
                // Leaves before the timestamp and sequence number are touched; dst keeps its null
                // key_hash and can still be finalized.
                return DDS_BOOLEAN_FALSE;
            }
        }
        std::memcpy(*dst->key_hash, *src->key_hash, sizeof(DDS_KeyHashValue));
    }
    dst->last_update_timestamp = src->last_update_timestamp;
    dst->update_sequence_number = src->update_sequence_number;
    return DDS_BOOLEAN_TRUE;
}

// ------------------------------------------------------ generic messages

// The wire sample's members past the identities and GUIDs, which both
// layouts share.
struct WirePlace {
    // Layout of the member's own type, needed to reach further into sequences and structures.
    const OVXXCdrLayout *layout;
    // In bytes from the start of the object that holds the member, to be applied with at.
    std::uint32_t offset;
};

// index is the member's position in the type code, counted from zero. It equals the member id in
// the types built here: index 5 of the message is message_class_id. The callers' literal indices
// must follow any change in member order.
WirePlace memberOf(const OVXXCdrLayout *layout, std::uint32_t index) {
    const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(layout, index);
    return {m.type, m.offset};
}

// Offsets count bytes, hence the step through unsigned char. The const overload keeps read-only
// wire samples read-only.
void *at(void *object, std::uint32_t offset) { return static_cast<unsigned char *>(object) + offset; }
const void *at(const void *object, std::uint32_t offset) { return static_cast<const unsigned char *>(object) + offset; }

// slot is the address of a string pointer inside a wire object that is already initialized, since
// the old string is replaced. A null value is stored as an empty string, so a C string that is
// absent and one that is empty look the same on the wire.
bool setWireString(void *slot, const char *value) {
    return DDS_String_replace(static_cast<char **>(slot), value != nullptr ? value : "") != nullptr;
}

// Reads the pointer stored in the slot without copying the text. The result belongs to the wire
// sample, so the callers copy it into the C sample.
const char *wireString(const void *slot) { return *static_cast<const char *const *>(slot); }

// Every sequence record has the layout of an octet sequence.
DDS_Long wireLength(const void *sequence) { return static_cast<const DDS_OctetSeq *>(sequence)->length; }

// Room for n initialized elements, n of them counted.
bool sizeWireSequence(const OVXXCdrLayout *layout, void *sequence, DDS_Long n) {
    // An empty sequence needs no room, so zero skips the reservation and only sets the length.
    if (n > 0 && !OVXXCdrLayout_reserveSequence(layout, sequence, static_cast<std::uint32_t>(n))) {
        return false;
    }
    // Set only after the reservation has succeeded, so the length does not count elements that
    // have no room.
    static_cast<DDS_OctetSeq *>(sequence)->length = n;
    return true;
}

// The elements lie outside the sequence record, so a const record still gives a writable element.
// The index must be below the length set by sizeWireSequence.
void *wireElement(const OVXXCdrLayout *layout, const void *sequence, DDS_Long i) {
    return OVXXCdrLayout_getSequenceElement(layout, sequence, static_cast<std::uint32_t>(i));
}

// Member indices 0, 1 and 2 are class_id, properties and binary_properties, as dataHolderType lays
// them out. The propagate flags are not copied because the wire type has no place for them. On
// false, wire may be partly filled and still has to be released by its owner.
bool holderToWire(const DDS_DataHolder *h, const OVXXCdrLayout *layout, void *wire) {
    const WirePlace classId = memberOf(layout, 0);
    const WirePlace properties = memberOf(layout, 1);
    const WirePlace binaries = memberOf(layout, 2);
    // The element layouts are the same for all entries, so they are looked up once, ahead of the
    // loops.
    const OVXXCdrLayout *property = OVXXCdrLayout_getElement(properties.layout);
    const OVXXCdrLayout *binary = OVXXCdrLayout_getElement(binaries.layout);
    const DDS_Long nProperties = DDS_PropertySeq_get_length(&h->properties);
    const DDS_Long nBinaries = DDS_BinaryPropertySeq_get_length(&h->binary_properties);
    // Both sequences are sized before the loops, because the entries must exist and be initialized
    // before wireElement and setWireString can work on them.
    if (!setWireString(at(wire, classId.offset), h->class_id) ||
        !sizeWireSequence(properties.layout, at(wire, properties.offset), nProperties) ||
        !sizeWireSequence(binaries.layout, at(wire, binaries.offset), nBinaries)) {
        return false;
    }
    for (DDS_Long i = 0; i < nProperties; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(&h->properties, i);
        void *w = wireElement(properties.layout, at(wire, properties.offset), i);
        // Members 0 and 1 of a property are its name and its value. The null test on w comes first
        // so that at is not applied to a missing element.
        if (w == nullptr || !setWireString(at(w, memberOf(property, 0).offset), p->name) ||
            !setWireString(at(w, memberOf(property, 1).offset), p->value)) {
            return false;
        }
    }
    for (DDS_Long i = 0; i < nBinaries; ++i) {
        const DDS_BinaryProperty_t *p = DDS_BinaryPropertySeq_get_reference(&h->binary_properties, i);
        void *w = wireElement(binaries.layout, at(wire, binaries.offset), i);
        const WirePlace value = memberOf(binary, 1);
        const DDS_Long n = DDS_OctetSeq_get_length(&p->value);
        // The value is a sequence inside the element, so it is sized before its octets are
        // written. A property with three octets gets length 3, and the loop below fills indices 0
        // to 2.
        if (w == nullptr || !setWireString(at(w, memberOf(binary, 0).offset), p->name) ||
            !sizeWireSequence(value.layout, at(w, value.offset), n)) {
            return false;
        }
        // Octets go one by one through the accessors of both sequences, so neither side is assumed
        // to hold them in one plain block. An empty value skips the loop.
        for (DDS_Long k = 0; k < n; ++k) {
            *static_cast<DDS_Octet *>(wireElement(value.layout, at(w, value.offset), k)) =
                *DDS_OctetSeq_get_reference(&p->value, k);
        }
    }
    return true;
}

// The reverse of holderToWire, using the same member indices; the two must be changed together. h
// must be initialized, as its strings and sequences are replaced or resized in place. A false
// result can leave h partly filled but with strings and sequences of its own.
bool holderFromWire(DDS_DataHolder *h, const OVXXCdrLayout *layout, const void *wire) {
    const WirePlace classId = memberOf(layout, 0);
    const WirePlace properties = memberOf(layout, 1);
    const WirePlace binaries = memberOf(layout, 2);
    const OVXXCdrLayout *property = OVXXCdrLayout_getElement(properties.layout);
    const OVXXCdrLayout *binary = OVXXCdrLayout_getElement(binaries.layout);
    const DDS_Long nProperties = wireLength(at(wire, properties.offset));
    const DDS_Long nBinaries = wireLength(at(wire, binaries.offset));
    // The count from the wire is passed both as length and as maximum, so no spare room is asked
    // for. Entries are then overwritten one by one.
    if (DDS_String_replace(&h->class_id, wireString(at(wire, classId.offset))) == nullptr ||
        !DDS_PropertySeq_ensure_length(&h->properties, nProperties, nProperties) ||
        !DDS_BinaryPropertySeq_ensure_length(&h->binary_properties, nBinaries, nBinaries)) {
        return false;
    }
    for (DDS_Long i = 0; i < nProperties; ++i) {
        DDS_Property_t *p = DDS_PropertySeq_get_reference(&h->properties, i);
        const void *w = wireElement(properties.layout, at(wire, properties.offset), i);
        if (DDS_String_replace(&p->name, wireString(at(w, memberOf(property, 0).offset))) == nullptr ||
            DDS_String_replace(&p->value, wireString(at(w, memberOf(property, 1).offset))) == nullptr) {
            return false;
        }
        // The flag does not travel, so it is set here explicitly. Without this an entry reused
        // from an earlier message could keep a true flag that has nothing to do with the received
        // one.
        p->propagate = DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < nBinaries; ++i) {
        DDS_BinaryProperty_t *p = DDS_BinaryPropertySeq_get_reference(&h->binary_properties, i);
        const void *w = wireElement(binaries.layout, at(wire, binaries.offset), i);
        const WirePlace value = memberOf(binary, 1);
        const void *octets = at(w, value.offset);
        // Taken from the wire record and used both to size the C sequence and to bound the octet
        // loop.
        const DDS_Long n = wireLength(octets);
        if (DDS_String_replace(&p->name, wireString(at(w, memberOf(binary, 0).offset))) == nullptr ||
            !DDS_OctetSeq_ensure_length(&p->value, n, n)) {
            return false;
        }
        for (DDS_Long k = 0; k < n; ++k) {
            *DDS_OctetSeq_get_reference(&p->value, k) =
                *static_cast<const DDS_Octet *>(wireElement(value.layout, octets, k));
        }
        // Same reason as for the plain properties: a reused entry must not keep its old flag.
        p->propagate = DDS_BOOLEAN_FALSE;
    }
    return true;
}

// A sequence of holders at place in a wire object, from and to C.
bool holdersToWire(const DDS_DataHolderSeq *holders, WirePlace place, void *wire) {
    // place.layout describes the sequence, so one step down gives the layout of a single holder.
    // Because the place is a parameter, the same code serves member 6 of a message and the
    // separate record of the holder sequence helper.
    const OVXXCdrLayout *element = OVXXCdrLayout_getElement(place.layout);
    const DDS_Long n = DDS_DataHolderSeq_get_length(holders);
    if (!sizeWireSequence(place.layout, at(wire, place.offset), n)) {
        return false;
    }
    for (DDS_Long i = 0; i < n; ++i) {
        void *w = wireElement(place.layout, at(wire, place.offset), i);
        // The first holder that cannot be converted ends the loop. The length already counts all
        // n, and the remaining elements stay as sizeWireSequence prepared them.
        if (w == nullptr || !holderToWire(DDS_DataHolderSeq_get_reference(holders, i), element, w)) {
            return false;
        }
    }
    return true;
}

// Resizes the C sequence to the wire's count, then fills each holder in place. For two holders on
// the wire the sequence gets length 2 and holderFromWire runs for indices 0 and 1; holders left
// from earlier use are overwritten.
bool holdersFromWire(DDS_DataHolderSeq *holders, WirePlace place, const void *wire) {
    const OVXXCdrLayout *element = OVXXCdrLayout_getElement(place.layout);
    const DDS_Long n = wireLength(at(wire, place.offset));
    if (!DDS_DataHolderSeq_ensure_length(holders, n, n)) {
        return false;
    }
    for (DDS_Long i = 0; i < n; ++i) {
        if (!holderFromWire(DDS_DataHolderSeq_get_reference(holders, i), element,
                            wireElement(place.layout, at(wire, place.offset), i))) {
            return false;
        }
    }
    return true;
}

// The identities and GUIDs come first in both layouts, byte for byte.
constexpr std::size_t kFixedPart = offsetof(DDS_ParticipantGenericMessage, message_class_id);

// Guards the block copies of kFixedPart bytes. If a member were added before message_class_id on
// one side only, its offset in the type code's layout would no longer equal the C offset, and
// conversion is refused instead of copying bytes into the wrong members. Members 0 to 4 are not
// compared one by one.
bool messageLayoutMatches(const OVXXCdrLayout *layout) {
    return OVXXCdrLayout_getMemberCount(layout) == 7 && memberOf(layout, 5).offset == kFixedPart;
}

bool messageToWire(const OVXXCdrInterpreterPrograms *programs, const void *sample, void *wire) {
    const auto *m = static_cast<const DDS_ParticipantGenericMessage *>(sample);
    const OVXXCdrLayout *layout = OVXXCdrInterpreterPrograms_getLayout(programs);
    if (!messageLayoutMatches(layout)) {
        return false;
    }
    // Covers members 0 to 4, the two identities and three GUIDs. They hold no pointers, so a byte
    // copy is a full copy.
    std::memcpy(wire, m, kFixedPart);
    // The string and the holders differ between the two layouts and go member by member. If the
    // class id fails, the holders are not attempted.
    return setWireString(at(wire, memberOf(layout, 5).offset), m->message_class_id) &&
           holdersToWire(&m->message_data, memberOf(layout, 6), wire);
}

// Needs a sample that messageInitialize has prepared, because the class id string and the holder
// sequence are replaced in place.
bool messageFromWire(const OVXXCdrInterpreterPrograms *programs, void *sample, const void *wire) {
    auto *m = static_cast<DDS_ParticipantGenericMessage *>(sample);
    const OVXXCdrLayout *layout = OVXXCdrInterpreterPrograms_getLayout(programs);
    if (!messageLayoutMatches(layout)) {
        return false;
    }
    std::memcpy(m, wire, kFixedPart);
    // The sample declares the id as a pointer to const text although it owns the string, so the
    // replacement works on a local pointer without the const.
    char *classId = const_cast<char *>(m->message_class_id);
    const bool ok = DDS_String_replace(&classId, wireString(at(wire, memberOf(layout, 5).offset))) != nullptr;
    // Stored back before ok is looked at. The replacement may have changed the pointer even when
    // it failed, and the sample must not keep an address that is no longer valid.
    m->message_class_id = classId;
    return ok && holdersFromWire(&m->message_data, memberOf(layout, 6), wire);
}

// Treats the sample as raw storage: whatever it held is overwritten, not released. A sample in use
// must go through messageFinalize first.
bool messageInitialize(void *sample) {
    auto *m = static_cast<DDS_ParticipantGenericMessage *>(sample);
    *m = DDS_ParticipantGenericMessage{};
    // A heap copy and not the literal itself, because messageFinalize frees this string.
    m->message_class_id = DDS_String_dup("");
    DDS_DataHolderSeq_initialize(&m->message_data);
    // Tested last, so the holder sequence is initialized even when the string could not be
    // allocated, and messageFinalize can run on the sample either way.
    return m->message_class_id != nullptr;
}

void messageFinalize(void *sample) {
    auto *m = static_cast<DDS_ParticipantGenericMessage *>(sample);
    DDS_String_free(const_cast<char *>(m->message_class_id));
    m->message_class_id = nullptr;
    // The marker tells whether the sequence was ever initialized. A sample that is merely
    // zero-filled is skipped here instead of having its sequence finalized.
    if (m->message_data.init_marker == DDS_SEQUENCE_MAGIC_NUMBER) {
        DDS_DataHolderSeq_finalize(&m->message_data);
    }
}

// dst must have a class id that is null or its own string, since that is replaced. On false, dst
// may hold the new identities with old or partial holders.
bool messageCopy(void *dst, const void *src) {
    auto *to = static_cast<DDS_ParticipantGenericMessage *>(dst);
    const auto *from = static_cast<const DDS_ParticipantGenericMessage *>(src);
    // Besides saving work, this keeps memcpy from being given overlapping memory and the string
    // from being replaced by itself.
    if (to == from) {
        return true;
    }
    std::memcpy(to, from, kFixedPart);
    char *classId = const_cast<char *>(to->message_class_id);
    // A null id in the source becomes an empty string in dst, as setWireString does for the wire.
    const bool ok =
        DDS_String_replace(&classId, from->message_class_id != nullptr ? from->message_class_id : "") != nullptr;
    to->message_class_id = classId;
    // Lets dst be a zero-filled sample: its sequence is initialized before the copy relies on it.
    // This happens even if the string failed, so dst stays fit for finalizing.
    if (to->message_data.init_marker != DDS_SEQUENCE_MAGIC_NUMBER) {
        DDS_DataHolderSeq_initialize(&to->message_data);
    }
    return ok && DDS_DataHolderSeq_copy(&to->message_data, &from->message_data) != nullptr;
}

// The holder type code, shared by the message and the holder sequence.
DDS_TypeCode *dataHolderType() {
    // Only name and value are described. This is where the propagate flag of the C property drops
    // out, and with it the match between C layout and type code. Each call builds new codes, so
    // the message and the sequence helper each get their own.
    DDS_TypeCode *property = DDS_ChannelTypeCodeBuilder("DDS::Property_t", DDS_EXTENSIBLE_EXTENSIBILITY)
                                 .member("name", 0, DDS_ChannelTypeCode_string(), DDS_TYPECODE_MEMBER_REQUIRED)
                                 .member("value", 1, DDS_ChannelTypeCode_string(), DDS_TYPECODE_MEMBER_REQUIRED)
                                 .done();
    DDS_TypeCode *binary = DDS_ChannelTypeCodeBuilder("DDS::BinaryProperty_t", DDS_EXTENSIBLE_EXTENSIBILITY)
                               .member("name", 0, DDS_ChannelTypeCode_string(), DDS_TYPECODE_MEMBER_REQUIRED)
                               .adopt("value", 1, DDS_ChannelTypeCode_octetSeq(DDS_TYPECODE_LENGTH_UNBOUNDED),
                                      DDS_TYPECODE_MEMBER_REQUIRED)
                               .done();
    // The order of these three members fixes the indices 0, 1 and 2 that holderToWire and
    // holderFromWire use.
    return DDS_ChannelTypeCodeBuilder("DDS::DataHolder", DDS_EXTENSIBLE_EXTENSIBILITY)
        .member("class_id", 0, DDS_ChannelTypeCode_string(), DDS_TYPECODE_MEMBER_REQUIRED)
        .adopt("properties", 1, DDS_ChannelTypeCode_sequenceOf(property), DDS_TYPECODE_MEMBER_REQUIRED)
        .adopt("binary_properties", 2, DDS_ChannelTypeCode_sequenceOf(binary), DDS_TYPECODE_MEMBER_REQUIRED)
        .done();
}

struct ParticipantGenericMessageTraits {
    using Sample = DDS_ParticipantGenericMessage;
    // Differs from typeName: this is the name used for registration, while typeName goes into the
    // type code.
    static constexpr const char *registeredName = DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME;
    static constexpr const char *typeName = "DDS::ParticipantGenericMessage";
    static constexpr const char *heapName = "DDS_ParticipantGenericMessage";
    // In order: the size of the C sample, then initialize, finalize and copy for C samples, then
    // conversion to and from the wire. The size is that of the C structure, not of the wire
    // sample.
    static constexpr DDS_ChannelSampleAdapter adapter{sizeof(Sample), &messageInitialize, &messageFinalize,
                                                      &messageCopy,   &messageToWire,     &messageFromWire};
    static DDS_TypeCode *buildTypeCode() {
        // Used for two members and kept for the life of the process, so it is passed through
        // member and not adopt, which is used for codes made for this type alone.
        const DDS_TypeCode *identity = messageIdentity();
        return DDS_ChannelTypeCodeBuilder(typeName, DDS_EXTENSIBLE_EXTENSIBILITY)
            .member("message_identity", 0, identity, DDS_TYPECODE_MEMBER_REQUIRED)
            .member("related_message_identity", 1, identity, DDS_TYPECODE_MEMBER_REQUIRED)
            .member("destination_participant_key", 2, DDS_ChannelTypeCode_guid(), DDS_TYPECODE_MEMBER_REQUIRED)
            .member("destination_endpoint_key", 3, DDS_ChannelTypeCode_guid(), DDS_TYPECODE_MEMBER_REQUIRED)
            .member("source_endpoint_key", 4, DDS_ChannelTypeCode_guid(), DDS_TYPECODE_MEMBER_REQUIRED)
            .adopt("message_class_id", 5, aliasOf("DDS::GenericMessageClassId", stringMember()),
                   DDS_TYPECODE_MEMBER_REQUIRED)
            .adopt("message_data", 6, DDS_ChannelTypeCode_sequenceOf(dataHolderType()), DDS_TYPECODE_MEMBER_REQUIRED)
            .done();
    }
    // The static once and tc keep the result between calls, so later calls get the same code.
    // Callers must not delete it.
    static const DDS_TypeCode *messageIdentity() {
        static OVXOsapiOnce once;
        static const DDS_TypeCode *tc = nullptr;
        // The return type is spelled out because done gives a non-const pointer, while tc is a
        // pointer to const.
        return OVXOsapiOnce_make(once, tc, []() -> const DDS_TypeCode * {
            return DDS_ChannelTypeCodeBuilder("DDS::MessageIdentity", DDS_EXTENSIBLE_EXTENSIBILITY)
                .member("source_guid", 0, DDS_ChannelTypeCode_guid(), DDS_TYPECODE_MEMBER_REQUIRED)
                .member("sequence_number", 1, &DDS_g_tc_longlong, DDS_TYPECODE_MEMBER_REQUIRED)
                .done();
        });
    }
};

// A whole holder sequence as one sample: a structure whose one member is
// the sequence, held by pointer.
struct DataHolderSeqHelper {
    // Owned when holderSeqInitialize made the helper, but borrowed from the caller in the two CDR
    // functions at the end. A borrowing helper must not be given to holderSeqFinalize, which would
    // free the caller's sequence.
    DDS_DataHolderSeq *DataHolderSequence;
};

bool holderSeqInitialize(void *sample) {
    auto *h = static_cast<DataHolderSeqHelper *>(sample);
    // Two steps, since allocating the record does not make it a valid sequence;
    // DDS_DataHolderSeq_initialize below does that.
    h->DataHolderSequence = OVXOsapiHeap_allocateStructure<DDS_DataHolderSeq>("DDS_DataHolderSeq");
    if (h->DataHolderSequence == nullptr) {
        return false;
    }
    DDS_DataHolderSeq_initialize(h->DataHolderSequence);
    return true;
}

void holderSeqFinalize(void *sample) {
    auto *h = static_cast<DataHolderSeqHelper *>(sample);
    // Null after a failed holderSeqInitialize or an earlier finalize; both are then left alone.
    if (h->DataHolderSequence != nullptr) {
        // The holders are released before the record that leads to them is freed.
        DDS_DataHolderSeq_finalize(h->DataHolderSequence);
        OVXOsapiHeap_freeStructure(h->DataHolderSequence);
        h->DataHolderSequence = nullptr;
    }
}

// Copies the holders into dst's existing sequence and does not share src's pointer, so both
// helpers must already have a sequence.
bool holderSeqCopy(void *dst, const void *src) {
    return DDS_DataHolderSeq_copy(static_cast<DataHolderSeqHelper *>(dst)->DataHolderSequence,
                                  static_cast<const DataHolderSeqHelper *>(src)->DataHolderSequence) != nullptr;
}

// The wire member is a pointer to a sequence record.
WirePlace holderSeqPlace(const OVXXCdrInterpreterPrograms *programs, void **record, const void *wire) {
    // Follows the one member to the record it points at. The returned place has offset 0 because
    // callers then use the record, not the wire sample, as the base object.
    const WirePlace place = memberOf(OVXXCdrInterpreterPrograms_getLayout(programs), 0);
    *record = *static_cast<void *const *>(at(wire, place.offset));
    return {place.layout, 0};
}

bool holderSeqToWire(const OVXXCdrInterpreterPrograms *programs, const void *sample, void *wire) {
    void *record = nullptr;
    const WirePlace place = holderSeqPlace(programs, &record, wire);
    // A null record means the wire sample has no sequence to fill; the conversion fails before the
    // record is used.
    return record != nullptr &&
           holdersToWire(static_cast<const DataHolderSeqHelper *>(sample)->DataHolderSequence, place, record);
}

bool holderSeqFromWire(const OVXXCdrInterpreterPrograms *programs, void *sample, const void *wire) {
    void *record = nullptr;
    const WirePlace place = holderSeqPlace(programs, &record, wire);
    // The pointer test comes first again, since holdersFromWire reads the length straight from the
    // record.
    return record != nullptr &&
           holdersFromWire(static_cast<DataHolderSeqHelper *>(sample)->DataHolderSequence, place, record);
}

struct DataHolderSeqHelperTraits {
    // Never registered: only its programs serve the CDR of holder sequences.
    using Sample = DataHolderSeqHelper;
    static constexpr const char *typeName = "DDS::DataHolderSeqHelper";
    static constexpr DDS_ChannelSampleAdapter adapter{sizeof(Sample), &holderSeqInitialize, &holderSeqFinalize,
                                                      &holderSeqCopy, &holderSeqToWire,     &holderSeqFromWire};
    // Calls the factory directly instead of DDS_ChannelTypeCodeBuilder because the member has to
    // be marked as a pointer, to match how the helper holds its sequence and how holderSeqPlace
    // reads it.
    static DDS_TypeCode *buildTypeCode() {
        DDS_TypeCode *sequence = DDS_ChannelTypeCode_sequenceOf(dataHolderType());
        if (sequence == nullptr) {
            return nullptr;
        }
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        // The structure starts without members and gets its only one from the call to
        // DDS_TypeCode_add_member_ex below.
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        DDS_TypeCode *tc =
            DDS_TypeCodeFactory_create_struct_tc_ex(factory, typeName, DDS_EXTENSIBLE_EXTENSIBILITY, &none, &ex);
        if (tc != nullptr && ex == DDS_TC_EXCEPTION_NONE) {
            DDS_TypeCode_add_member_ex(tc, "DataHolderSequence", 0, sequence, DDS_TYPECODE_MEMBER_REQUIRED,
                                       DDS_PUBLIC_MEMBER, DDS_BOOLEAN_TRUE, -1, &ex);
        }
        // A separate code for the deletion, so that it cannot overwrite ex, which is still to be
        // tested.
        DDS_TypeCodeExceptionCode ignored = DDS_TC_EXCEPTION_NONE;
        // Done on success and failure alike: sequence was built here and is not handed over to the
        // structure.
        DDS_TypeCodeFactory_delete_tc(factory, sequence, &ignored);
        // Both are tested because the structure may exist although adding its member failed, and
        // such a type code would lack the sequence.
        if (tc == nullptr || ex != DDS_TC_EXCEPTION_NONE) {
            DDS_ChannelLog_exception("DDS_DataHolderSeqHelper_get_typecode", DDS_LOG_CREATE_FAILURE_s, "type code");
            return nullptr;
        }
        return tc;
    }
};

using DataHolderSeqFamily = DDS_ChannelFamily<DataHolderSeqHelperTraits>;

}  // namespace

DDS_CHANNEL_TYPE_DEFINE(DDS_InstanceStateDataResponse, InstanceStateDataResponseTraits)
DDS_CHANNEL_TYPE_DEFINE(DDS_ParticipantGenericMessage, ParticipantGenericMessageTraits)

DDS_SEQUENCE_DEFINE(DDS_InstanceUpdateDataSeq, DDS_InstanceUpdateData, DDS_C_API, initializeUpdateI, finalizeUpdateI,
                    copyUpdateI)
DDS_SEQUENCE_DEFINE(DDS_InstanceStateDataResponseSeq, DDS_InstanceStateDataResponse, DDS_C_API,
                    DDS_InstanceStateDataResponse_initialize_w_params, DDS_InstanceStateDataResponse_finalize_w_params,
                    DDS_InstanceStateDataResponse_copy)
DDS_SEQUENCE_DEFINE(DDS_ParticipantGenericMessageSeq, DDS_ParticipantGenericMessage, DDS_C_API,
                    DDS_ParticipantGenericMessage_initialize_w_params, DDS_ParticipantGenericMessage_finalize_w_params,
                    DDS_ParticipantGenericMessage_copy)

extern "C" {

// Overwrites all members with zero values. An identity owns no memory, so nothing can be lost by
// initializing one twice.
DDS_C_API DDS_Boolean DDS_MessageIdentity_initialize(DDS_MessageIdentity *self) {
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    *self = DDS_MessageIdentity{};
    return DDS_BOOLEAN_TRUE;
}

// Plain assignment is a full copy, as there is nothing to allocate. The only failures are null
// arguments, and copying an identity onto itself succeeds.
DDS_C_API DDS_Boolean DDS_MessageIdentity_copy(DDS_MessageIdentity *dst, const DDS_MessageIdentity *src) {
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (dst != src) {
        *dst = *src;
    }
    return DDS_BOOLEAN_TRUE;
}

// An identity owns nothing, so there is nothing to release and null is accepted.
DDS_C_API void DDS_MessageIdentity_finalize(DDS_MessageIdentity *) {}

// ---- generic message class ids

DDS_C_API DDS_TypeCode *DDS_GenericMessageClassId_get_typecode(void) {
    // Kept for the process and returned to every caller, so it must not be deleted. It is separate
    // from the alias that the message's type code adopts.
    static OVXOsapiOnce once;
    static DDS_TypeCode *tc = nullptr;
    return OVXOsapiOnce_make(once, tc, [] { return aliasOf("DDS::GenericMessageClassId", stringMember()); });
}

DDS_C_API DDS_Boolean DDS_GenericMessageClassId_initialize(DDS_GenericMessageClassId *self) {
    return DDS_GenericMessageClassId_initialize_ex(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
}

// The first flag is ignored. With allocate_memory the old value is not read, so self may be raw
// storage, but a string it owned would be lost. Without it the old value is read and must be null
// or an owned string, which is emptied.
DDS_C_API DDS_Boolean DDS_GenericMessageClassId_initialize_ex(DDS_GenericMessageClassId *self, DDS_Boolean,
                                                              DDS_Boolean allocate_memory) {
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (allocate_memory) {
        *self = DDS_String_dup("");
    } else if (*self == nullptr) {
        // Without memory of its own the id stays absent.
        return DDS_BOOLEAN_TRUE;
    } else {
        // The result is not tested here, as the return below judges by the pointer left in *self.
        DDS_String_replace(self, "");
    }
    return *self != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Null params are refused, not taken as defaults. Callers without params have
// DDS_GenericMessageClassId_initialize.
DDS_C_API DDS_Boolean DDS_GenericMessageClassId_initialize_w_params(DDS_GenericMessageClassId *self,
                                                                    const DDS_TypeAllocationParams_t *params) {
    return params == nullptr
               ? DDS_BOOLEAN_FALSE
               : DDS_GenericMessageClassId_initialize_ex(self, params->allocate_pointers, params->allocate_memory);
}

// Clears the pointer after freeing, so finalizing again does nothing and a later copy starts from
// an absent id.
DDS_C_API void DDS_GenericMessageClassId_finalize(DDS_GenericMessageClassId *self) {
    if (self != nullptr && *self != nullptr) {
        DDS_String_free(*self);
        *self = nullptr;
    }
}

// The flag makes no difference: the string is the only thing an id owns, and it is always
// released.
DDS_C_API void DDS_GenericMessageClassId_finalize_ex(DDS_GenericMessageClassId *self, DDS_Boolean) {
    DDS_GenericMessageClassId_finalize(self);
}

// Null params release nothing and the id keeps its string. This differs from finalizeUpdateI,
// where null params ask for a full release.
DDS_C_API void DDS_GenericMessageClassId_finalize_w_params(DDS_GenericMessageClassId *self,
                                                           const DDS_TypeDeallocationParams_t *params) {
    if (params != nullptr) {
        DDS_GenericMessageClassId_finalize(self);
    }
}

// Reports success even for a null self, since finalizing cannot fail.
DDS_C_API DDS_Boolean DDS_GenericMessageClassId_finalize_w_return(DDS_GenericMessageClassId *self) {
    DDS_GenericMessageClassId_finalize(self);
    return DDS_BOOLEAN_TRUE;
}

// An id has no optional members, so the string stays in place.
DDS_C_API void DDS_GenericMessageClassId_finalize_optional_members(DDS_GenericMessageClassId *, DDS_Boolean) {}

// dst must be null-valued or hold an owned string, since its old value is freed or replaced.
DDS_C_API DDS_Boolean DDS_GenericMessageClassId_copy(DDS_GenericMessageClassId *dst,
                                                     const DDS_GenericMessageClassId *src) {
    if (dst == nullptr || src == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (*src == nullptr) {
        // An absent id stays absent in the copy. It is not turned into an empty string, unlike the
        // id inside a message in messageCopy.
        DDS_GenericMessageClassId_finalize(dst);
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_String_replace(dst, *src) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Wraps the caller's sequence in a helper on the stack and serializes that as one sample, so the
// holders pass through holderSeqToWire on their way. length is required even though buffer is not
// tested here.
DDS_C_API DDS_Boolean DDS_DataHolderSeq_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                                const DDS_DataHolderSeq *seq) {
    if (seq == nullptr || length == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Serializing only reads the sequence the helper lends.
    DataHolderSeqHelper helper{const_cast<DDS_DataHolderSeq *>(seq)};
    return DDS_Channel_serialize(DataHolderSeqFamily::programs(), &helper, DDS_AUTO_DATA_REPRESENTATION, buffer, length)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// seq must be initialized, because its holders are resized and overwritten in place. After a false
// result it may hold only part of the data.
DDS_C_API DDS_Boolean DDS_DataHolderSeq_deserialize_from_cdr_buffer(DDS_DataHolderSeq *seq, const char *buffer,
                                                                    DDS_UnsignedLong length) {
    if (seq == nullptr || buffer == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The helper borrows seq, so what is decoded lands directly in the caller's sequence. It is
    // deliberately not finalized afterwards.
    DataHolderSeqHelper helper{seq};
    return DDS_Channel_deserialize(DataHolderSeqFamily::programs(), &helper, buffer, length) ? DDS_BOOLEAN_TRUE
                                                                                             : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
