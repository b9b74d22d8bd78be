// The participant properties that tune a builtin transport: those under the
// transport's prefix ("dds.transport.UDPv4.builtin." and so on, matched
// ignoring case), read into the transport's property record. One table per
// record kind names each property, how its text reads and where the value
// goes; the record keeps pointers to the lists and strings read, which the
// storage owns until the transport is deleted.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/reda/StringConvert.h"
#include "src/domain/DomainParticipantImpl.h"

using ddsparticipant::kSubmodule;

// Owns each string and pointer array that a transport record points into. The vectors may
// reallocate as they grow, but that moves only the unique_ptrs: the heap arrays stay where they
// are, so pointers handed out earlier remain valid until the storage is deleted.
struct DDS_TransportPropertyStorage {
    std::vector<std::unique_ptr<char[]>> strings;
    std::vector<std::unique_ptr<char *[]>> lists;

    // Copies length bytes and adds the terminator itself, so text need not end there: a list entry
    // is cut straight out of the middle of its property value.
    char *keep(const char *text, std::size_t length) {
        strings.emplace_back(new char[length + 1]);
        std::memcpy(strings.back().get(), text, length);
        strings.back()[length] = '\0';
        return strings.back().get();
    }
};

namespace {

// The kind must agree with the type of the member at the offset, because apply writes through a
// cast. LONG and BOOLEAN members are both written as DDS_Long.
enum class Kind { LONG, BOOLEAN, UNSIGNED, STRING, LIST };

// Where a value goes: offsets in the record; a list also writes its length.
struct Field {
    // The name as it stands once the prefix has been removed, such as "multicast_ttl".
    const char *name;
    Kind kind;
    std::size_t offset;
    // Read for Kind::LIST only; the other kinds put 0 here.
    std::size_t lengthOffset;
};

// Two names, "parent.thread_name_prefix" and "thread_name_prefix", write the same member. Fields
// are applied in table order, so when both are set the shorter name wins, and both count as
// applied.
#define PARENT_FIELDS(RECORD)                                                                                      \
    {"parent.message_size_max", Kind::LONG, offsetof(RECORD, parent.message_size_max), 0},                        \
        {"parent.gather_send_buffer_count_max", Kind::LONG, offsetof(RECORD, parent.gather_send_buffer_count_max), \
         0},                                                                                                       \
        {"parent.max_interface_count", Kind::LONG, offsetof(RECORD, parent.max_interface_count), 0},              \
        {"parent.thread_name_prefix", Kind::STRING, offsetof(RECORD, parent.thread_name_prefix), 0},              \
        {"thread_name_prefix", Kind::STRING, offsetof(RECORD, parent.thread_name_prefix), 0},                     \
        {"parent.allow_interfaces_list", Kind::LIST, offsetof(RECORD, parent.allow_interfaces_list),              \
         offsetof(RECORD, parent.allow_interfaces_list_length)},                                                  \
        {"parent.deny_interfaces_list", Kind::LIST, offsetof(RECORD, parent.deny_interfaces_list),                \
         offsetof(RECORD, parent.deny_interfaces_list_length)},                                                   \
        {"parent.allow_multicast_interfaces_list", Kind::LIST,                                                     \
         offsetof(RECORD, parent.allow_multicast_interfaces_list),                                                 \
         offsetof(RECORD, parent.allow_multicast_interfaces_list_length)},                                        \
        {"parent.deny_multicast_interfaces_list", Kind::LIST, offsetof(RECORD, parent.deny_multicast_interfaces_list), \
         offsetof(RECORD, parent.deny_multicast_interfaces_list_length)}

// The member's name is also the property's name, so renaming a member in the record changes the
// property that is accepted.
#define UDP_FIELD(NAME, KIND) {#NAME, Kind::KIND, offsetof(KLUV_Transport_UDPProperty, NAME), 0}
const Field kUdpFields[] = {
    PARENT_FIELDS(KLUV_Transport_UDPProperty),
    UDP_FIELD(send_socket_buffer_size, LONG),
    UDP_FIELD(recv_socket_buffer_size, LONG),
    UDP_FIELD(unicast_enabled, BOOLEAN),
    UDP_FIELD(multicast_enabled, BOOLEAN),
    UDP_FIELD(multicast_ttl, LONG),
    UDP_FIELD(multicast_loopback_disabled, BOOLEAN),
    UDP_FIELD(ignore_loopback_interface, LONG),
    UDP_FIELD(ignore_nonup_interfaces, BOOLEAN),
    UDP_FIELD(ignore_nonrunning_interfaces, BOOLEAN),
    UDP_FIELD(no_zero_copy, BOOLEAN),
    UDP_FIELD(send_blocking, BOOLEAN),
    UDP_FIELD(enable_v4mapped, BOOLEAN),
    UDP_FIELD(use_checksum, BOOLEAN),
    UDP_FIELD(transport_priority_mask, UNSIGNED),
    UDP_FIELD(interface_poll_period, UNSIGNED),
    UDP_FIELD(protocol_overhead_max, LONG),
    UDP_FIELD(disable_interface_tracking, BOOLEAN),
    UDP_FIELD(join_multicast_group_timeout, UNSIGNED),
    UDP_FIELD(public_address, STRING),
    UDP_FIELD(port_offset, LONG),
    UDP_FIELD(binding_ping_period, UNSIGNED),
};
#undef UDP_FIELD

#define SHMEM_FIELD(NAME, KIND) {#NAME, Kind::KIND, offsetof(KLUV_Transport_ShmemProperty, NAME), 0}
const Field kShmemFields[] = {
    PARENT_FIELDS(KLUV_Transport_ShmemProperty),
    SHMEM_FIELD(received_message_count_max, LONG),
    SHMEM_FIELD(receive_buffer_size, LONG),
    SHMEM_FIELD(enable_udp_debugging, BOOLEAN),
};
#undef SHMEM_FIELD
#undef PARENT_FIELDS

// Nothing checks T against the member: the offset is in bytes, hence the step through char *, and
// the table's kind alone decides the type.
template <typename T>
T &at(void *record, std::size_t offset) {
    return *reinterpret_cast<T *>(static_cast<char *>(record) + offset);
}

// A comma-separated list, each entry kept.
char **keepList(DDS_TransportPropertyStorage &storage, const char *text, DDS_Long *length) {
    // The entries are collected first because the size of the final array is known only at the end
    // of the text.
    std::vector<char *> entries;
    // For "eth0,,lo" the passes see lengths 4, 0 and 2: "eth0" is kept, the empty entry is
    // dropped, "lo" is kept and the loop ends, giving a length of 2. Blanks are not trimmed, so
    // "a, b" yields "a" and " b".
    for (const char *start = text;;) {
        const char *end = std::strchr(start, ',');
        const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start);
        if (n > 0) {
            entries.push_back(storage.keep(start, n));
        }
        if (end == nullptr) {
            break;
        }
        // After a trailing comma this points at the terminator; the next pass finds length 0 and
        // no comma, and stops.
        start = end + 1;
    }
    // The extra slot keeps the array from having zero elements when the text is empty. It is not
    // written, so a reader must go by the length and not look for a null at the end.
    storage.lists.emplace_back(new char *[entries.size() + 1]);
    std::copy(entries.begin(), entries.end(), storage.lists.back().get());
    *length = static_cast<DDS_Long>(entries.size());
    return storage.lists.back().get();
}

// Reads one value (text, of the gathered properties) into the record; false
// when the text does not read.
bool apply(const Field &field, const char *text, const DDS_PropertyQosPolicy *gathered, void *record,
           DDS_TransportPropertyStorage &storage) {
    switch (field.kind) {
    case Kind::LONG:
        return REDAString_strToLong(text, &at<DDS_Long>(record, field.offset)) != 0;
    case Kind::UNSIGNED:
        return REDAString_strToUnsignedLong(text, &at<DDS_UnsignedLong>(record, field.offset)) != 0;
    case Kind::BOOLEAN: {
        // A boolean is looked up again by name in the gathered properties, so that the property
        // helper decides which spellings count as true or false; text is not used here.
        DDS_Boolean value = DDS_BOOLEAN_FALSE;
        const bool read = DDS_PropertyQosPolicyHelper_lookup_boolean_property(gathered, &value, field.name,
                                                                              DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
        // Stored before the result is reported, so the member is written even when the read fails.
        at<DDS_Long>(record, field.offset) = value ? 1 : 0;
        return read;
    }
    case Kind::STRING:
        // The value must be copied: text belongs to the gathered sequence, which parse finalizes
        // before it returns. The pointer previously in the record is overwritten, not freed.
        at<char *>(record, field.offset) = storage.keep(text, std::strlen(text));
        return true;
    case Kind::LIST:
        at<char **>(record, field.offset) =
            keepList(storage, text, &at<DDS_Long>(record, field.lengthOffset));
        return true;
    }
    return false;
}

// Returns how many properties were applied, 0 when none is present, or -1 on failure. N comes from
// the table, so adding a row needs no other change here.
template <std::size_t N>
DDS_Long parse(const Field (&fields)[N], void *record, DDS_TransportPropertyStorage **storage,
               const DDS_PropertyQosPolicy *properties, const char *prefix, const char *method) {
    DDS_PropertyQosPolicy gathered = {DDS_SEQUENCE_INITIALIZER};
    // Gathers the properties under the prefix with the prefix removed:
    // "dds.transport.UDPv4.builtin.multicast_ttl" becomes "multicast_ttl", which is the form the
    // tables use.
    if (DDS_PropertyQosPolicyHelper_get_properties_without_prefix(properties, &gathered.value, prefix,
                                                                   DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_GET_FAILURE_ss, prefix,
                         " properties from transport properties plugin");
        DDS_PropertySeq_finalize(&gathered.value);
        return -1;
    }
    DDS_Long applied = 0;
    // The loop runs over the table and not over the properties, so a gathered name that has no row
    // is passed over without a message.
    for (const Field &field : fields) {
        const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&gathered, field.name);
        if (p == nullptr || p->value == nullptr) {
            // An absent property leaves the member as the caller set it, so defaults must be in
            // the record before parsing.
            continue;
        }
        // Made at the first property found, whatever its kind, and left to the caller through
        // *storage, also when a later value fails. It stays null if nothing matches.
        if (*storage == nullptr) {
            *storage = new DDS_TransportPropertyStorage();
        }
        if (!apply(field, p->value, &gathered, record, **storage)) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_PARSER_FAILURE_ss, field.name, p->value);
            // The first bad value ends the parse. Members written before it keep their new values,
            // so after -1 the record may be partly updated.
            applied = -1;
            break;
        }
        ++applied;
    }
    DDS_PropertySeq_finalize(&gathered.value);
    return applied;
}

}  // namespace

// The table's offsets hold for this record type only; the typed parameter here is what keeps table
// and record paired, since parse takes a void pointer.
DDS_Long DDS_TransportProperty_parse_udpI(KLUV_Transport_UDPProperty *record, DDS_TransportPropertyStorage **storage,
                                          const DDS_PropertyQosPolicy *properties, const char *prefix,
                                          const char *method) {
    return parse(kUdpFields, record, storage, properties, prefix, method);
}

DDS_Long DDS_TransportProperty_parse_shmemI(KLUV_Transport_ShmemProperty *record,
                                            DDS_TransportPropertyStorage **storage,
                                            const DDS_PropertyQosPolicy *properties, const char *prefix,
                                            const char *method) {
    return parse(kShmemFields, record, storage, properties, prefix, method);
}

// Lets a caller put a string of its own under the same ownership as the parsed ones, making the
// storage if there is none yet. The text must not be null, as its length is taken.
char *DDS_TransportPropertyStorage_keepI(DDS_TransportPropertyStorage **storage, const char *text) {
    if (*storage == nullptr) {
        *storage = new DDS_TransportPropertyStorage();
    }
    return (*storage)->keep(text, std::strlen(text));
}

// Null is accepted. Strings and lists that a record took from this storage dangle afterwards, so
// the record must no longer be in use.
void DDS_TransportPropertyStorage_delete(DDS_TransportPropertyStorage *storage) {
    delete storage;
}
