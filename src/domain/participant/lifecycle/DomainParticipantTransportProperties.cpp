// The participant properties that tune a builtin transport: those under the
// transport's prefix ("dds.transport.UDPv4.builtin." and so on, matched
// ignoring case), read into the transport's property record. One table per
// record kind names each property, how its text reads and where the value
// goes; the record keeps pointers to the lists and strings read, which the
// storage owns until the transport is deleted.
#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/reda/StringConvert.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/infrastructure/transport/BuiltinTransportSettings.h"

using ddsparticipant::kSubmodule;

// Owns the memory behind every pointer that the parsing below writes into a transport record. The
// record holds bare pointers, so the storage must outlive every use of the record's strings and
// lists. Growing either vector moves only the owning pointers, not the buffers, so addresses
// already handed out stay valid.
struct DDS_TransportPropertyStorage {
    std::vector<std::unique_ptr<char[]>> strings;
    std::vector<std::unique_ptr<char *[]>> lists;

    // Throws std::bad_alloc, owning nothing of what it could not keep.
    char *keep(const char *text, std::size_t length) {
        std::unique_ptr<char[]> copy(new char[length + 1]);
        std::memcpy(copy.get(), text, length);
        copy[length] = '\0';
        // If push_back throws, copy still owns the buffer and frees it as the exception leaves.
        strings.push_back(std::move(copy));
        return strings.back().get();
    }
};

namespace {

// Selects how the text is read and which type is written at the field's offset: DDS_Long for LONG,
// BOOLEAN and BLOCKING, DDS_UnsignedLong for UNSIGNED, a char pointer for STRING and THREAD_NAME,
// a char pointer array plus a DDS_Long length for LIST. A kind that does not match the member's
// type would overwrite its neighbours.
enum class Kind { LONG, BOOLEAN, UNSIGNED, STRING, THREAD_NAME, LIST, BLOCKING };

// A name that stands for a number.
struct Symbol {
    const char *name;
    DDS_Long value;
};

// Where a value goes: offsets in the record; a list also writes its length.
// A field may have a second name, read only when the first is absent, and
// symbolic names for numbers (compared ignoring case unless caseSensitive).
struct Field {
    const char *name;
    Kind kind;
    std::size_t offset;
    // Used by LIST alone, which must set it: left at 0, the length would land on the record's
    // first DDS_Long, the one BLOCKING reads as the class id.
    std::size_t lengthOffset = 0;
    // When set, applyAll looks this name up first and falls back to name if it finds no value.
    const char *otherName = nullptr;
    const Symbol *symbols = nullptr;
    std::size_t symbolCount = 0;
    bool caseSensitive = false;
    // Makes min and max count, both ends included; without it any number that converts is
    // accepted.
    bool ranged = false;
    DDS_Long min = 0;
    DDS_Long max = 0;
};

// Takes the length from the array type, so a symbol added to a table is counted without a second
// edit.
template <std::size_t N>
constexpr std::size_t countOf(const Symbol (&)[N]) {
    return N;
}

constexpr Symbol kMessageSizeNames[] = {{"UDPV4_MESSAGE_SIZE_MAX_DEFAULT", 65507},
                                        {"KLUV_TRANSPORT_UDPV4_MESSAGE_SIZE_MAX_DEFAULT", 65507},
                                        {"UDPV4_PAYLOAD_SIZE_MAX", 65507},
                                        {"KLUV_TRANSPORT_UDPV4_PAYLOAD_SIZE_MAX", 65507}};
// The one table matched with regard to case, because PARENT_FIELDS passes true for caseSensitive.
constexpr Symbol kBitmapNames[] = {{"TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED", 2},
                                   {"KLUV_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED", 2},
                                   {"TRANSPORT_PROPERTY_BITMAP_DEFAULT", 0},
                                   {"KLUV_TRANSPORT_PROPERTIES_BITMAP_DEFAULT", 0}};
// The name and the plain text -1 give the same stored value; nothing here treats the negative
// number specially.
constexpr Symbol kUnlimitedNames[] = {{"DDS_LENGTH_UNLIMITED", -1}, {"LENGTH_UNLIMITED", -1}};
// UDPV4 and UDPV6 spellings are both accepted whatever the record's class, unlike the blocking
// names, which are checked against it. The negative values go into the record unchanged, for the
// transport to interpret.
constexpr Symbol kSendBufferNames[] = {{"KLUV_TRANSPORT_UDPV4_SEND_SOCKET_BUFFER_SIZE_DEFAULT", 2097152},
                                       {"KLUV_TRANSPORT_UDPV6_SEND_SOCKET_BUFFER_SIZE_DEFAULT", 2097152},
                                       {"KLUV_TRANSPORT_UDPV4_SOCKET_BUFFER_SIZE_OS_MAX", -2},
                                       {"KLUV_TRANSPORT_UDPV6_SOCKET_BUFFER_SIZE_OS_MAX", -2},
                                       {"KLUV_TRANSPORT_UDPV4_SOCKET_BUFFER_SIZE_OS_DEFAULT", -1},
                                       {"KLUV_TRANSPORT_UDPV6_SOCKET_BUFFER_SIZE_OS_DEFAULT", -1}};
constexpr Symbol kReceiveBufferNames[] = {{"KLUV_TRANSPORT_UDPV4_RECV_SOCKET_BUFFER_SIZE_DEFAULT", 2097152},
                                          {"KLUV_TRANSPORT_UDPV6_RECV_SOCKET_BUFFER_SIZE_DEFAULT", 2097152},
                                          {"KLUV_TRANSPORT_UDPV4_SOCKET_BUFFER_SIZE_OS_MAX", -2},
                                          {"KLUV_TRANSPORT_UDPV6_SOCKET_BUFFER_SIZE_OS_MAX", -2},
                                          {"KLUV_TRANSPORT_UDPV4_SOCKET_BUFFER_SIZE_OS_DEFAULT", -1},
                                          {"KLUV_TRANSPORT_UDPV6_SOCKET_BUFFER_SIZE_OS_DEFAULT", -1}};

// Property names come from the table the XML QoS reader writes them by.
using ddstransport::BuiltinSetting;
using ddstransport::builtinSettingProperty;

// For a field without symbols or range; the remaining members keep their defaults, so symbolCount
// is 0 and readSymbol finds nothing.
constexpr Field plain(BuiltinSetting name, Kind kind, std::size_t offset) {
    return Field{builtinSettingProperty(name), kind, offset};
}
// Always a LONG: the symbols are tried first and a plain number is still accepted. The table is
// kept by pointer, so it must have static lifetime as the ones above do.
constexpr Field symbolic(BuiltinSetting name, std::size_t offset, const Symbol *symbols, std::size_t count,
                         bool caseSensitive = false) {
    Field f{builtinSettingProperty(name), Kind::LONG, offset};
    f.symbols = symbols;
    f.symbolCount = count;
    f.caseSensitive = caseSensitive;
    return f;
}
// The first parameter becomes otherName and so is looked up first; listName is the fallback. With
// both properties set, the value under listName is ignored.
constexpr Field list(BuiltinSetting name, BuiltinSetting listName, std::size_t offset, std::size_t lengthOffset) {
    Field f{builtinSettingProperty(listName), Kind::LIST, offset, lengthOffset};
    f.otherName = builtinSettingProperty(name);
    return f;
}

#define PARENT(RECORD, FIELD) offsetof(RECORD, parent.FIELD)
// Expands to a run of initializers for the members both record kinds hold in parent, so each table
// gets offsets computed for its own record type. Fields that need more than plain can set are
// built by a lambda called on the spot. An entry added here joins both tables, and the last one
// must have no trailing comma because the tables write it themselves.
#define PARENT_FIELDS(RECORD)                                                                                          \
    [] {                                                                                                               \
        Field bits = plain(BuiltinSetting::AddressBitCount, Kind::LONG, PARENT(RECORD, address_bit_count));            \
        bits.ranged = true;                                                                                            \
        bits.min = -128;                                                                                               \
        bits.max = 128;                                                                                                \
        return bits;                                                                                                   \
    }(),                                                                                                               \
        symbolic(BuiltinSetting::PropertiesBitmap, PARENT(RECORD, properties_bitmap), kBitmapNames,                    \
                 countOf(kBitmapNames), true),                                                                         \
        plain(BuiltinSetting::GatherSendBufferCountMax, Kind::LONG, PARENT(RECORD, gather_send_buffer_count_max)),     \
        symbolic(BuiltinSetting::MessageSizeMax, PARENT(RECORD, message_size_max), kMessageSizeNames,                  \
                 countOf(kMessageSizeNames)),                                                                          \
        list(BuiltinSetting::AllowInterfaces, BuiltinSetting::AllowInterfacesList,                                     \
             PARENT(RECORD, allow_interfaces_list), PARENT(RECORD, allow_interfaces_list_length)),                     \
        list(BuiltinSetting::DenyInterfaces, BuiltinSetting::DenyInterfacesList, PARENT(RECORD, deny_interfaces_list), \
             PARENT(RECORD, deny_interfaces_list_length)),                                                             \
        list(BuiltinSetting::AllowMulticastInterfaces, BuiltinSetting::AllowMulticastInterfacesList,                   \
             PARENT(RECORD, allow_multicast_interfaces_list), PARENT(RECORD, allow_multicast_interfaces_list_length)), \
        list(BuiltinSetting::DenyMulticastInterfaces, BuiltinSetting::DenyMulticastInterfacesList,                     \
             PARENT(RECORD, deny_multicast_interfaces_list), PARENT(RECORD, deny_multicast_interfaces_list_length)),   \
        [] {                                                                                                           \
            Field name = plain(BuiltinSetting::ThreadNamePrefixWithoutParent, Kind::THREAD_NAME,                       \
                               PARENT(RECORD, thread_name_prefix));                                                    \
            name.otherName = builtinSettingProperty(BuiltinSetting::ThreadNamePrefix);                                 \
            return name;                                                                                               \
        }(),                                                                                                           \
        symbolic(BuiltinSetting::MaxInterfaceCount, PARENT(RECORD, max_interface_count), kUnlimitedNames,              \
                 countOf(kUnlimitedNames))

// The offset comes from the member itself, but nothing checks KIND against the member's type; that
// match has to be kept by hand.
#define UDP(SETTING, NAME, KIND) plain(BuiltinSetting::SETTING, Kind::KIND, offsetof(KLUV_Transport_UDPProperty, NAME))
// Read from top to bottom, the shared parent fields first; the first value that does not read ends
// the pass, so the order decides which error is reported.
const Field kUdpFields[] = {
    PARENT_FIELDS(KLUV_Transport_UDPProperty),
    symbolic(BuiltinSetting::SendSocketBufferSize, offsetof(KLUV_Transport_UDPProperty, send_socket_buffer_size),
             kSendBufferNames, countOf(kSendBufferNames)),
    symbolic(BuiltinSetting::RecvSocketBufferSize, offsetof(KLUV_Transport_UDPProperty, recv_socket_buffer_size),
             kReceiveBufferNames, countOf(kReceiveBufferNames)),
    UDP(UnicastEnabled, unicast_enabled, BOOLEAN),
    UDP(MulticastEnabled, multicast_enabled, BOOLEAN),
    UDP(MulticastTtl, multicast_ttl, LONG),
    UDP(MulticastLoopbackDisabled, multicast_loopback_disabled, BOOLEAN),
    UDP(IgnoreLoopbackInterface, ignore_loopback_interface, LONG),
    UDP(IgnoreNonupInterfaces, ignore_nonup_interfaces, BOOLEAN),
    UDP(IgnoreNonrunningInterfaces, ignore_nonrunning_interfaces, BOOLEAN),
    UDP(NoZeroCopy, no_zero_copy, BOOLEAN),
    UDP(SendBlocking, send_blocking, BLOCKING),
    UDP(EnableV4mapped, enable_v4mapped, BOOLEAN),
    UDP(UseChecksum, use_checksum, BOOLEAN),
    UDP(TransportPriorityMask, transport_priority_mask, UNSIGNED),
    UDP(TransportPriorityMappingLow, transport_priority_mapping_low, LONG),
    UDP(TransportPriorityMappingHigh, transport_priority_mapping_high, LONG),
    UDP(SendPing, send_ping, LONG),
    UDP(ForceInterfacePollDetection, force_interface_poll_detection, BOOLEAN),
    UDP(InterfacePollPeriod, interface_poll_period, UNSIGNED),
    UDP(ReuseMulticastReceiveResource, reuse_multicast_receive_resource, BOOLEAN),
    UDP(ProtocolOverheadMax, protocol_overhead_max, LONG),
    UDP(DisableInterfaceTracking, disable_interface_tracking, BOOLEAN),
    UDP(PublicAddress, public_address, STRING),
    UDP(JoinMulticastGroupTimeout, join_multicast_group_timeout, UNSIGNED),
    UDP(PortOffset, port_offset, LONG),
    UDP(BindingPingPeriod, binding_ping_period, UNSIGNED),
    UDP(GatherDetailedStatistics, gather_detailed_statistics, BOOLEAN),
};
#undef UDP

#define SHMEM(SETTING, NAME, KIND) \
    plain(BuiltinSetting::SETTING, Kind::KIND, offsetof(KLUV_Transport_ShmemProperty, NAME))
// The shared memory counterpart, with the same parent fields and rules. It has no BLOCKING entry,
// so the class id at the start of the record is not consulted for it.
const Field kShmemFields[] = {
    PARENT_FIELDS(KLUV_Transport_ShmemProperty),
    SHMEM(ReceivedMessageCountMax, received_message_count_max, LONG),
    SHMEM(ReceiveBufferSize, receive_buffer_size, LONG),
    SHMEM(SegmentKeyOffset, segmentKeyOffset, LONG),
    SHMEM(SegmentKeyFactor, segmentKeyFactor, LONG),
    SHMEM(SemaphoreKeyOffset, semaphoreKeyOffset, LONG),
    SHMEM(SemaphoreKeyFactor, semaphoreKeyFactor, LONG),
    SHMEM(MutexKeyOffset, mutexKeyOffset, LONG),
    SHMEM(MutexKeyFactor, mutexKeyFactor, LONG),
    SHMEM(EnableUdpDebugging, enable_udp_debugging, BOOLEAN),
    SHMEM(MaxAllowedWriterDuration, maxAllowedWriterDurationMillisec, UNSIGNED),
};
#undef SHMEM
#undef PARENT_FIELDS
#undef PARENT

// Reaches a member from its byte offset. Nothing is checked: T must be the member's real type and
// the offset must come from the same record type as record.
template <typename T>
T &at(void *record, std::size_t offset) {
    return *reinterpret_cast<T *>(static_cast<char *>(record) + offset);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A comma-separated list, each entry kept without the blanks around it.
char **keepList(DDS_TransportPropertyStorage &storage, const char *text, DDS_Long *length) {
    // Collects the entries first, since the array can be sized only once their number is known.
    // For " eth0, ,lo" it holds "eth0" and "lo", and the length becomes 2.
    std::vector<char *> entries;
    for (const char *start = text;;) {
        const char *end = std::strchr(start, ',');
        // The last entry has no comma after it, so it runs to the end of the text.
        const char *stop = end != nullptr ? end : start + std::strlen(start);
        const char *first = start;
        while (first < stop && blank(*first)) {
            ++first;
        }
        const char *last = stop;
        // Stops at first, so an entry made only of blanks shrinks to nothing instead of running
        // back past its start.
        while (last > first && blank(last[-1])) {
            --last;
        }
        // Empty entries are dropped, so doubled or trailing commas do no harm and a text without
        // entries gives a list of length 0 with a non-null pointer.
        if (last > first) {
            entries.push_back(storage.keep(first, static_cast<std::size_t>(last - first)));
        }
        if (end == nullptr) {
            break;
        }
        start = end + 1;
    }
    std::unique_ptr<char *[]> list(new char *[entries.size() + 1]);
    std::copy(entries.begin(), entries.end(), list.get());
    // The length is written only after the storage has taken the array, so running out of memory
    // leaves the record's old pointer and length as a matching pair.
    storage.lists.push_back(std::move(list));
    *length = static_cast<DDS_Long>(entries.size());
    return storage.lists.back().get();
}

// Compares the whole text, with no trimming. On false the value is left alone and the caller tries
// the text as a number.
bool readSymbol(const Field &field, const char *text, DDS_Long *value) {
    for (std::size_t i = 0; i < field.symbolCount; ++i) {
        const char *name = field.symbols[i].name;
        if ((field.caseSensitive ? std::strcmp(text, name) : strcasecmp(text, name)) == 0) {
            *value = field.symbols[i].value;
            return true;
        }
    }
    return false;
}

// The blocking names: the common ones, then those of the record's class.
bool readBlocking(const char *text, DDS_Long classId, DDS_Long *value) {
    struct Name {
        const char *text;
        DDS_Long value;
        bool v6;  // false: UDPv4 and WAN only; true: UDPv6 only
        bool common;
    };
    // Besides the names, only the texts "1" and "0" are accepted; any other number fails to read.
    // The v6 flag of a common row is not looked at.
    static constexpr Name kNames[] = {
        {"TRANSPORT_BLOCKING_ALWAYS", 1, false, true},
        {"KLUV_TRANSPORT_UDP_BLOCKING_ALWAYS", 1, false, true},
        {"1", 1, false, true},
        {"TRANSPORT_BLOCKING_NEVER", 0, false, true},
        {"KLUV_TRANSPORT_UDP_BLOCKING_NEVER", 0, false, true},
        {"0", 0, false, true},
        {"KLUV_TRANSPORT_UDPV4_BLOCKING_ALWAYS", 1, false, false},
        {"KLUV_TRANSPORT_UDPV4_BLOCKING_NEVER", 0, false, false},
        {"KLUV_TRANSPORT_UDPV6_BLOCKING_ALWAYS", 1, true, false},
        {"KLUV_TRANSPORT_UDPV6_BLOCKING_NEVER", 0, true, false},
    };
    // With class id 2 or 5 the UDPV6 names match and the UDPV4 ones are refused; with any other id
    // it is the reverse. KLUV_TRANSPORT_UDPV6_BLOCKING_ALWAYS therefore gives 1 for id 2 and fails
    // for id 1.
    const bool v6 = classId == 2 || classId == 5;
    for (const Name &n : kNames) {
        if ((n.common || n.v6 == v6) && std::strcmp(text, n.text) == 0) {
            *value = n.value;
            return true;
        }
    }
    return false;
}

// Reads one value (text, of the gathered properties) into the record;
// false when the text does not read (logged by the caller), or after a
// logged range failure.
bool apply(const Field &field, const char *suffix, const char *text, const DDS_PropertyQosPolicy *gathered,
           void *record, DDS_TransportPropertyStorage &storage, const char *method, bool *rangeLogged) {
    switch (field.kind) {
        case Kind::LONG: {
            DDS_Long value = 0;
            // Symbols go first, so "LENGTH_UNLIMITED" gives -1 for a field with kUnlimitedNames,
            // while "16" matches no symbol and is converted as a number.
            if (!readSymbol(field, text, &value) && REDAString_strToLong(text, &value) == 0) {
                return false;
            }
            // The record is written only after this check. For the address bit count, -128 and 128
            // pass, while 129 is refused and logged with the range "[-128, 128]".
            if (field.ranged && (value < field.min || value > field.max)) {
                // Two ints of at most 11 characters each plus brackets, comma, blank and
                // terminator need 27 bytes, so the range always fits.
                char range[48];
                std::snprintf(range, sizeof(range), "[%d, %d]", static_cast<int>(field.min),
                              static_cast<int>(field.max));
                DDSLog_exception(kSubmodule, method, OVX_LOG_PARSER_VALUE_OUT_OF_RANGE_ss, suffix, range);
                *rangeLogged = true;
                return false;
            }
            at<DDS_Long>(record, field.offset) = value;
            return true;
        }
        case Kind::UNSIGNED:
            return REDAString_strToUnsignedLong(text, &at<DDS_UnsignedLong>(record, field.offset)) != 0;
        case Kind::BOOLEAN: {
            DDS_Boolean value = DDS_BOOLEAN_FALSE;
            // The helper looks the property up again by suffix instead of using text, so suffix
            // must be the name under which applyAll found the value.
            const bool read = DDS_PropertyQosPolicyHelper_lookup_boolean_property(gathered, &value, suffix,
                                                                                  DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
            if (read) {
                // The member is a DDS_Long, not a DDS_Boolean, so it is written at full width as 1
                // or 0.
                at<DDS_Long>(record, field.offset) = value ? 1 : 0;
            }
            return read;
        }
        case Kind::BLOCKING:
            // The first DDS_Long of the record is its class id, which must be set before parsing
            // because it decides which names are valid. A text that does not match leaves the
            // field as it was.
            return readBlocking(text, at<DDS_Long>(record, 0), &at<DDS_Long>(record, field.offset));
        case Kind::STRING:
            // The text belongs to the gathered properties, which parse finalizes before it
            // returns, so the record must point at a copy.
            at<char *>(record, field.offset) = storage.keep(text, std::strlen(text));
            return true;
        case Kind::THREAD_NAME: {
            // Thread names are short: a longer prefix is cut (and said so).
            std::size_t length = std::strlen(text);
            // The limit applies only to a value found under ThreadNamePrefix: there "abcdefghijkl"
            // is stored as "abcdefgh", while the same text under ThreadNamePrefixWithoutParent is
            // kept whole. This is not a failure, and the field still counts as applied.
            if (length > 8 && std::strcmp(suffix, builtinSettingProperty(BuiltinSetting::ThreadNamePrefix)) == 0) {
                length = 8;
                const std::string cut(text, length);
                DDSLog_warn(kSubmodule, method, OVX_LOG_ANY_FAILURE_ss, "thread_name_prefix truncated to ",
                            cut.c_str());
            }
            at<char *>(record, field.offset) = storage.keep(text, length);
            return true;
        }
        case Kind::LIST:
            // keepList stores the length through lengthOffset itself; the array pointer is written
            // here once it returns.
            at<char **>(record, field.offset) = keepList(storage, text, &at<DDS_Long>(record, field.lengthOffset));
            return true;
    }
    // Every kind returns from its case; this is reached only by a value outside the enumeration.
    return false;
}

// Reads every field that gathered names into record; throws std::bad_alloc.
template <std::size_t N>
DDS_Long applyAll(const Field (&fields)[N], void *record, DDS_TransportPropertyStorage **storage,
                  const DDS_PropertyQosPolicy *gathered, const char *method) {
    // Counts the fields set, or becomes -1 at the first failure. Fields written before the failure
    // keep their new values, so after -1 the record may be partly updated. Properties that no
    // field names are passed over without a message.
    DDS_Long applied = 0;
    for (const Field &field : fields) {
        const char *suffix = field.otherName != nullptr ? field.otherName : field.name;
        const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(gathered, suffix);
        // A property that is present but has a null value counts as absent, so the fallback name
        // still gets its turn.
        if ((p == nullptr || p->value == nullptr) && field.otherName != nullptr) {
            // suffix follows the name in use, because apply and the messages depend on knowing
            // which one matched.
            suffix = field.name;
            p = DDS_PropertyQosPolicyHelper_lookup_property(gathered, suffix);
        }
        if (p == nullptr || p->value == nullptr) {
            continue;
        }
        // The storage is made only when a value is found, so a transport without properties needs
        // none. Storage passed in from an earlier call is added to, and it stays with the caller
        // even when this pass fails.
        if (*storage == nullptr) {
            *storage = new DDS_TransportPropertyStorage();
        }
        bool rangeLogged = false;
        if (!apply(field, suffix, p->value, gathered, record, **storage, method, &rangeLogged)) {
            // A range failure has already been logged with its limits; a second, vaguer message
            // would only repeat it.
            if (!rangeLogged) {
                DDSLog_exception(kSubmodule, method, OVX_LOG_PARSER_FAILURE_ss, suffix, p->value);
            }
            applied = -1;
            break;
        }
        ++applied;
    }
    return applied;
}

// Gathers the properties with the prefix removed, then applies the table to them. Returns the
// number of fields set, -1 when gathering or reading fails, or
// DDS_TRANSPORT_PROPERTY_OUT_OF_RESOURCES when an allocation here throws. Null properties are
// accepted when prefix is null and give 0, as the copy is then skipped.
template <std::size_t N>
DDS_Long parse(const Field (&fields)[N], void *record, DDS_TransportPropertyStorage **storage,
               const DDS_PropertyQosPolicy *properties, const char *prefix, const char *method) {
    DDS_PropertyQosPolicy gathered = {DDS_SEQUENCE_INITIALIZER};
    // Without a prefix the names are the suffixes themselves.
    const bool read = prefix == nullptr ? properties == nullptr ||
                                              DDS_PropertySeq_copy(&gathered.value, &properties->value) != nullptr
                                        : DDS_PropertyQosPolicyHelper_get_properties_without_prefix(
                                              properties, &gathered.value, prefix, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK;
    if (!read) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_GET_FAILURE_ss, prefix != nullptr ? prefix : "",
                         " properties from transport properties plugin");
        // The sequence is finalized on this path too, since a failed copy may have filled part of
        // it.
        DDS_PropertySeq_finalize(&gathered.value);
        return -1;
    }
    DDS_Long applied = 0;
    // Turns the exception into a return code, so bad_alloc does not reach the callers of the two
    // entry points below. Both outcomes then pass through the finalize that follows.
    try {
        applied = applyAll(fields, record, storage, &gathered, method);
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "transport properties");
        applied = DDS_TRANSPORT_PROPERTY_OUT_OF_RESOURCES;
    }
    DDS_PropertySeq_finalize(&gathered.value);
    return applied;
}

}  // namespace

// Fills a UDP record, whose first DDS_Long must already hold the class id. The method argument
// serves only to name the caller in log messages, and the result is that of parse.
DDS_Long DDS_TransportProperty_parse_udpI(KLUV_Transport_UDPProperty *record, DDS_TransportPropertyStorage **storage,
                                          const DDS_PropertyQosPolicy *properties, const char *prefix,
                                          const char *method) {
    return parse(kUdpFields, record, storage, properties, prefix, method);
}

// As for UDP, with the shared memory table; record must be a KLUV_Transport_ShmemProperty, since
// the offsets apply to that type alone.
DDS_Long DDS_TransportProperty_parse_shmemI(KLUV_Transport_ShmemProperty *record,
                                            DDS_TransportPropertyStorage **storage,
                                            const DDS_PropertyQosPolicy *properties, const char *prefix,
                                            const char *method) {
    return parse(kShmemFields, record, storage, properties, prefix, method);
}

// Lets other code place a string of its own under the same ownership as the parsed values,
// creating the storage if there is none. The text must not be null. Returns the copy, which lives
// as long as the storage, or null after logging when memory runs out; storage created by then
// stays with the caller.
char *DDS_TransportPropertyStorage_keepI(DDS_TransportPropertyStorage **storage, const char *text) {
    try {
        if (*storage == nullptr) {
            *storage = new DDS_TransportPropertyStorage();
        }
        return (*storage)->keep(text, std::strlen(text));
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, "DDS_TransportPropertyStorage_keepI", DDS_LOG_OUT_OF_RESOURCES_s,
                         "transport property");
        return nullptr;
    }
}

// Frees every string and list at once, so the record's pointers into the storage must not be used
// afterwards. Null is accepted, which covers a transport for which no storage was made.
void DDS_TransportPropertyStorage_delete(DDS_TransportPropertyStorage *storage) { delete storage; }
