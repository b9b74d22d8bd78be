// The application's access to a participant's transports: the builtin
// transports made from properties, the participant's stored builtin records,
// transports of its own (install, look up, routes) and what the UDP
// transports moved. Thin over the participant's network configurator, which
// keeps the records, the table and the routes under its own lock.
#include <cstring>
#include <utility>

#include "core/log/CommonTemplates.h"
#include "core/netio/Configurator.h"
#include "core/osapi/Heap.h"
#include "core/netio/TransportPlugin.h"
#include "dds_c/dds_c_transport.h"
#include "src/domain/ParticipantAccess.h"
#include "src/ext/ExtLog.h"
#include "src/runtime/Arguments.h"

namespace {

using ddsext::kDebug;
using ddsext::kInstallTransport;
using ddsext::kNotInitialized;
using ddsext::kParticipantEnabled;
using ddsext::kSendRoute;
using ddsext::kSubmodule;

// ---- Transports made from properties ----

struct UdpKind {
    // The UDP kinds differ only in this row of data and functions, so createUdp holds the one
    // sequence they share. A further UDP kind needs a new row here and a thin exported wrapper.
    DDS_Long classId;
    // Supplies the starting record. The three kinds use the same record type, which lets one
    // parser fill it whichever kind is being made.
    KLUV_Transport_UDPProperty (*defaults)();
    // Builds the plug-in from the finished record. It runs while the storage behind the record's
    // pointers is still alive, and the plug-in must not rely on those pointers afterwards.
    OVXNetioTransportPlugin *(*make)(const KLUV_Transport_UDPProperty *, void *, void *);
    const char *failure;
};
const UdpKind kUdpv4{1, KLUV_Transport_UDPv4Property_getDefault, KLUV_Transport_UDPv4_newI,
                     "UDPv4 Transport: Properties not properly set"};
const UdpKind kUdpv4Wan{0x01000001, KLUV_Transport_UDPv4WanProperty_getDefault, KLUV_Transport_UDPv4_WAN_newI,
                        "UDPv4_WAN Transport: Properties not properly set"};
const UdpKind kUdpv6{2, KLUV_Transport_UDPv6Property_getDefault, KLUV_Transport_UDPv6_newI,
                     "UDPv6 Transport: Properties not properly set"};

// A record read from properties owns what was read into storage, which goes
// once the plug-in (which copies what it keeps) exists.
struct ScopedStorage {
    // Starts null and is filled through its address by the parser or by defaultThreadName. A copy
    // of this struct would delete the same storage twice, so it is handed on by reference.
    DDS_TransportPropertyStorage *storage = nullptr;
    // Runs on each way out of the function that declares it, so the early returns after a failed
    // parse or a missing thread name need no cleanup of their own.
    ~ScopedStorage() { DDS_TransportPropertyStorage_delete(storage); }
};

// False (logged) when memory ran out.
template <typename Record>
bool defaultThreadName(Record &record, ScopedStorage &storage) {
    if (record.parent.thread_name_prefix == nullptr) {
        // The name is kept in the same storage as the parsed values, so it lives exactly as long
        // as they do and is released with them.
        record.parent.thread_name_prefix = DDS_TransportPropertyStorage_keepI(&storage.storage, "rTr#####");
    }
    return record.parent.thread_name_prefix != nullptr;
}

// Takes the kind's defaults, lets the properties override them, fills in the thread name, then
// builds the plug-in. Returns null when a step fails. The method argument is the exported
// function's name, so log entries point at the call the application made.
OVXNetioTransportPlugin *createUdp(const UdpKind &kind, const DDS_PropertyQosPolicy *properties, const char *prefix,
                                   const char *method) {
    // The defaults must be in place before parsing, since a setting the properties do not mention
    // keeps the value it has here.
    KLUV_Transport_UDPProperty record = kind.defaults();
    ScopedStorage storage;
    // The parser reports failure as a negative result; zero and above count as success. Whatever
    // it had already put into storage is released by the ScopedStorage destructor.
    if (DDS_TransportProperty_parse_udpI(&record, &storage.storage, properties, prefix, method) < 0) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, kind.failure);
        return nullptr;
    }
    if (!defaultThreadName(record, storage)) {
        return nullptr;
    }
    // The return value is computed before the local storage is destroyed, so the strings the
    // record points to are still valid during this call.
    return kind.make(&record, nullptr, nullptr);
}

// ---- The stored builtin records ----

struct BuiltinKind {
    // The value checkKind compares the caller's kind with. It is matched whole, not tested as a
    // mask, so a request has to name one row exactly.
    DDS_UnsignedLong kind;
    // Used only as the text of the log entry when the record's class does not fit the kind.
    const char *name;
};
// The kinds whose records can be set or read. A kind added here also needs a case in acceptsClass,
// otherwise its default branch refuses each record of that kind.
constexpr BuiltinKind kBuiltinKinds[] = {
    {DDS_TRANSPORTBUILTIN_UDPv4, "udpv4"},         {DDS_TRANSPORTBUILTIN_SHMEM, "shmem"},
    {DDS_TRANSPORTBUILTIN_INTRA, "intra"},         {DDS_TRANSPORTBUILTIN_UDPv6, "udpv6"},
    {DDS_TRANSPORTBUILTIN_UDPv4_WAN, "udpv4_wan"},
};

// Whether classId is one of kind's. Class id 2 names shared memory when the
// participant uses the locator kinds of the 5.1.0 releases and UDPv6
// otherwise, never both: the records differ in size, so taking one for the
// other would copy past the caller's record.
bool acceptsClass(DDS_UnsignedLong kind, DDS_Long classId, bool locators510) {
    switch (kind) {
        case DDS_TRANSPORTBUILTIN_UDPv4:
            return classId == KLUV_TRANSPORT_CLASSID_UDPv4;
        case DDS_TRANSPORTBUILTIN_SHMEM:
            // The current shared memory id is accepted in either mode; the older id counts only
            // while the participant uses the 5.1.0 locator kinds.
            return classId == KLUV_TRANSPORT_CLASSID_SHMEM ||
                   (classId == KLUV_TRANSPORT_CLASSID_SHMEM_510 && locators510);
        case DDS_TRANSPORTBUILTIN_INTRA:
            return classId == KLUV_TRANSPORT_CLASSID_INTRA;
        case DDS_TRANSPORTBUILTIN_UDPv6:
            // The mirror image of the shared memory case: the 5.1.0 id of UDPv6 is accepted in
            // either mode, and the current id only when the 5.1.0 locator kinds are off.
            return classId == KLUV_TRANSPORT_CLASSID_UDPv6_510 ||
                   (classId == KLUV_TRANSPORT_CLASSID_UDPv6 && !locators510);
        case DDS_TRANSPORTBUILTIN_UDPv4_WAN:
            return classId == KLUV_TRANSPORT_CLASSID_UDPv4_WAN;
        default:
            return false;
    }
}

// The kind and class checks shared by set and get: OK, or the failure
// (logged).
DDS_ReturnCode_t checkKind(OVXNetioConfigurator *netio, DDS_UnsignedLong kind,
                           const KLUV_Transport_ParentProperty *record, const char *method) {
    for (const BuiltinKind &k : kBuiltinKinds) {
        if (k.kind != kind) {
            continue;
        }
        OVXNetioConfiguratorProperty property{};
        // If the property cannot be read, the short circuit leaves this false and the current
        // class ids apply.
        const bool locators510 =
            OVXNetioConfigurator_getProperty(netio, &property) && property.use510CompatibleLocatorKinds != 0;
        if (!acceptsClass(kind, record->classid, locators510)) {
            DDSLog_exception(kSubmodule, method, kNotInitialized, k.name);
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
        return DDS_RETCODE_OK;
    }
    DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "builtin_transport_kind_in is invalid");
    return DDS_RETCODE_BAD_PARAMETER;
}

// Guards the calls that change the transport setup: adding routes, setting a builtin record and
// registering a transport. Reading a record and looking up a transport do not ask, so they are not
// limited to the time before enabling.
bool enabled(DDS_DomainParticipant *participant) {
    return DDS_DomainParticipant_is_enabledI(reinterpret_cast<DDS_Entity *>(participant)) != DDS_BOOLEAN_FALSE;
}

OVXNetioConfigurator *netioOf(DDS_DomainParticipant *participant) {
    return DDS_DomainParticipant_get_netio_configuratorI(participant);
}

REDAWorker *workerOf(DDS_DomainParticipant *participant, const char *method) {
    return ddsparticipant::workerOf(participant, method);
}

// A handle is valid only with a participant, an entry and an index other than -1. The nil handle
// fails on each of the three, and the handles made by register and lookup carry index 0. Checking
// the pointer first lets callers pass null.
bool validHandle(const KLUV_Transport_Handle *handle) {
    return handle != nullptr && handle->participant != nullptr && handle->handle != nullptr && handle->index != -1;
}

// Shared body of the send and receive route calls, told apart by the send flag. The handle is
// checked first because the participant is taken from it, and the enabled check comes before the
// range arguments are looked at.
DDS_ReturnCode_t addRoute(const KLUV_Transport_Handle *handle, const DDS_Octet *range, DDS_UnsignedLong bits, bool send,
                          const char *method) {
    if (!validHandle(handle)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "transport_handle_in must be valid");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (enabled(handle->participant)) {
        DDSLog_exception(kSubmodule, method, kParticipantEnabled, 0);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (DDS_Argument_isMissingI(range, kSubmodule, method, "address_range_in must be non-NULL")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The count is unsigned, so only the upper bound needs a test. 128 bits are the 16 octets of a
    // full address: 128 passes and 129 is refused. The bound also makes the later conversion to a
    // signed DDS_Long lossless.
    if (bits > 128) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "0 <= address_range_bit_count_in <= 128");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXNetioConfigurator *netio = netioOf(handle->participant);
    auto *entry = static_cast<OVXNetioTransportEntry *>(handle->handle);
    REDAWorker *worker = workerOf(handle->participant, method);
    const DDS_Long count = static_cast<DDS_Long>(bits);
    // A send route is stored as a destination route and a receive route as an entryport route.
    // Both take the same arguments, so swapping the two calls would compile and quietly reverse
    // the direction.
    const bool added = send ? OVXNetioConfigurator_addDestinationRoute(netio, entry, range, count, worker)
                            : OVXNetioConfigurator_addEntryportRoute(netio, entry, range, count, worker);
    if (!added) {
        DDSLog_exception(kSubmodule, method, kSendRoute, 0);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Finds an installed plug-in by class id and passes no worker, unlike the lookup in
// register_transport. Its callers here have already refused a null participant and treat a null
// result as no transport of that class.
OVXNetioTransportPlugin *pluginOfClass(DDS_DomainParticipant *participant, DDS_Long classId) {
    OVXNetioConfigurator *netio = participant != nullptr ? netioOf(participant) : nullptr;
    return OVXNetioConfigurator_getTransportPluginByClass(netio, classId, nullptr);
}

// The output pointer is checked before the plug-in, so a null output gives BAD_PARAMETER even when
// no transport is installed. With NO_DATA the caller's structure is left untouched.
DDS_ReturnCode_t statistics(OVXNetioTransportPlugin *plugin, KLUV_Transport_UDP_Statistics *out) {
    if (out == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (plugin == nullptr) {
        return DDS_RETCODE_NO_DATA;
    }
    // The structure comes from the caller and may hold anything, so it is initialized before the
    // plug-in's counters are read into it.
    KLUV_Transport_UDP_Statistics_initialize(out);
    KLUV_Transport_UDP_get_statistics(plugin, out);
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// These defaults are computed by function calls while the library's static objects are
// initialized. The order across source files is unspecified, so another file's static initializer
// must not read them.
const KLUV_Transport_UDPProperty KLUV_TRANSPORT_UDPV4_PROPERTY_DEFAULT = KLUV_Transport_UDPv4Property_getDefault();
const KLUV_Transport_UDPProperty KLUV_TRANSPORT_UDPV4_WAN_PROPERTY_DEFAULT =
    KLUV_Transport_UDPv4WanProperty_getDefault();
const KLUV_Transport_UDPProperty KLUV_TRANSPORT_UDPV6_PROPERTY_DEFAULT = KLUV_Transport_UDPv6Property_getDefault();
const KLUV_Transport_ShmemProperty KLUV_TRANSPORT_SHMEM_PROPERTY_DEFAULT = KLUV_Transport_ShmemProperty_getDefault();
const KLUV_Transport_IntraProperty KLUV_TRANSPORT_INTRA_PROPERTY_DEFAULT = KLUV_Transport_IntraProperty_getDefault();
// Returned by register and lookup on failure. The index of -1 sets it apart from the index 0 that
// both use on success.
const KLUV_Transport_Handle KLUV_TRANSPORT_HANDLE_NIL = {nullptr, nullptr, -1};

DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv4_create_from_properties_with_prefix(
    DDS_Octet *, const DDS_PropertyQosPolicy *property_in, const char *prefix) {
    return createUdp(kUdpv4, property_in, prefix, "KLUV_Transport_UDPv4_create_from_properties_with_prefix");
}

DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv4_WAN_create_from_properties_with_prefix(
    DDS_Octet *, const DDS_PropertyQosPolicy *property_in, const char *prefix) {
    return createUdp(kUdpv4Wan, property_in, prefix, "KLUV_Transport_UDPv4_WAN_create_from_properties_with_prefix");
}

DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv6_create_from_properties_with_prefix(
    DDS_Octet *, const DDS_PropertyQosPolicy *property_in, const char *prefix) {
    return createUdp(kUdpv6, property_in, prefix, "KLUV_Transport_UDPv6_create_from_properties_with_prefix");
}

// Takes the same path as the creator with a prefix, passing null for it. Failures are therefore
// logged under that function's name, not this one.
DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv4_create(DDS_Octet *network_address_out,
                                                             const DDS_PropertyQosPolicy *property_in) {
    return KLUV_Transport_UDPv4_create_from_properties_with_prefix(network_address_out, property_in, nullptr);
}

DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv4_WAN_create(DDS_Octet *network_address_out,
                                                                 const DDS_PropertyQosPolicy *property_in) {
    return KLUV_Transport_UDPv4_WAN_create_from_properties_with_prefix(network_address_out, property_in, nullptr);
}

DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv6_create(DDS_Octet *network_address_out,
                                                             const DDS_PropertyQosPolicy *property_in) {
    return KLUV_Transport_UDPv6_create_from_properties_with_prefix(network_address_out, property_in, nullptr);
}

// Follows the same steps as createUdp with the shared memory record, plus the compatibility level,
// which is settled after parsing and so overrides what the defaults or properties gave.
DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_Shmem_create(
    DDS_Octet *, const DDS_PropertyQosPolicy *property_in, const DDS_ProductVersion_t *minimum_compatibility_version) {
    static const char *const METHOD_NAME = "KLUV_Transport_Shmem_create";
    KLUV_Transport_ShmemProperty record = KLUV_Transport_ShmemProperty_getDefault();
    ScopedStorage storage;
    if (DDS_TransportProperty_parse_shmemI(&record, &storage.storage, property_in, nullptr, METHOD_NAME) < 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s,
                         "Shared Memory Transport: Properties not properly set");
        return nullptr;
    }
    // The segment layout peers of older releases read.
    const DDS_ProductVersion_t *v = minimum_compatibility_version;
    // A null version, or one with its four parts zero, means no wish was expressed, and the level
    // already in the record stays.
    if (v != nullptr && (v->major != 0 || v->minor != 0 || v->release != 0 || v->revision != 0)) {
        const bool atLeast61 = v->major > 6 || (v->major == 6 && v->minor >= 1);
        // The tests compare from major down, so a lower part counts only when the higher ones are
        // equal. Version 6.1 gives level 4; 6.0 and 5.2 give 2 through major > 4; 4.6 also gives
        // 2; 4.5 gives 2 only from release 0x36, so 0x35 gives 1, as does 4.4.
        const bool atLeast45 =
            v->major > 4 || (v->major == 4 && (v->minor > 5 || (v->minor == 5 && v->release >= 0x36)));
        record.compatibility_level = atLeast61 ? 4 : atLeast45 ? 2 : 1;
    }
    if (!defaultThreadName(record, storage)) {
        return nullptr;
    }
    return KLUV_Transport_Shmem_newI(&record);
}

// Frees the strings, then the array, and resets both outputs, so a second call on the same
// variables finds nothing to free. It also serves as the failure cleanup of parse_interface_list.
DDS_C_API void KLUV_Transport_Support_finalize_interface_list(char ***list, DDS_Long *length) {
    if (list == nullptr) {
        return;
    }
    if (*list != nullptr) {
        // The array carries no end mark, so the strings can be reached only through length.
        // Callers whose list holds strings have to pass it.
        const DDS_Long n = length != nullptr ? *length : 0;
        for (DDS_Long i = 0; i < n; ++i) {
            OVXOsapiHeap_freeString((*list)[i]);
        }
        OVXOsapiHeap_freeArray(*list);
        *list = nullptr;
    }
    if (length != nullptr) {
        *length = 0;
    }
}

// Looks up the property, splits its value at commas, trims each piece and hands out a heap list
// that the caller releases with finalize_interface_list. A missing property is a success that
// leaves the outputs as they were, so callers should initialize them beforehand.
DDS_C_API DDS_Boolean KLUV_Transport_Support_parse_interface_list(DDS_Long *length_out, char ***list_out,
                                                                  DDS_Long *count_inout, DDS_Boolean *allocated_out,
                                                                  const DDS_PropertyQosPolicy *properties,
                                                                  const char *prefix, const char *name,
                                                                  const char *list_name) {
    static const char *const METHOD_NAME = "KLUV_Transport_Support_parse_interface_list";
    if (length_out == nullptr || list_out == nullptr || properties == nullptr || name == nullptr ||
        list_name == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "argument");
        return DDS_BOOLEAN_FALSE;
    }
    // The name is tried first and list_name only when that lookup finds no property. A property
    // found under the first name but without a value does not fall back; it ends in the early
    // success below.
    const DDS_Property_t *found = DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(properties, prefix, name);
    if (found == nullptr) {
        found = DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(properties, prefix, list_name);
    }
    if (found == nullptr || found->value == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // Common failure exit: releases what list_out holds and clears the flag. It can run before
    // this function has stored a list there, so *list_out must come in as null or as a heap list
    // matching *length_out.
    auto fail = [&] {
        KLUV_Transport_Support_finalize_interface_list(list_out, length_out);
        if (allocated_out != nullptr) {
            *allocated_out = DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_FALSE;
    };
    // Temporary sequence that owns the split pieces. The list gets its own copies, so the sequence
    // is finalized on each exit from here on.
    DDS_StringSeq pieces = DDS_SEQUENCE_INITIALIZER;
    if (DDS_StringSeq_from_delimited_string(&pieces, found->value, ',') != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_PARSER_FAILURE_s, list_name);
        DDS_StringSeq_finalize(&pieces);
        return fail();
    }
    const DDS_Long n = DDS_StringSeq_get_length(&pieces);
    if (n > 0) {
        char **list = OVXOsapiHeap_allocateArray<char *>(static_cast<std::size_t>(n), "char *");
        if (list == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "interfaces list");
            DDS_StringSeq_finalize(&pieces);
            return fail();
        }
        // The entries are nulled before the list is published through the outputs. If a string
        // allocation fails half way, the cleanup then walks n entries that are either real strings
        // or null, never indeterminate pointers.
        std::memset(list, 0, sizeof(char *) * static_cast<std::size_t>(n));
        *list_out = list;
        *length_out = n;
        if (allocated_out != nullptr) {
            *allocated_out = DDS_BOOLEAN_TRUE;
        }
        // Each piece keeps its slot, even when nothing is left after trimming, so the list length
        // always equals the number of pieces. A value of " eth0 , lo" is split into " eth0 " and "
        // lo" and stored as "eth0" and "lo".
        for (DDS_Long i = 0; i < n; ++i) {
            const char *piece = DDS_StringSeq_get(&pieces, i);
            const char *begin = piece != nullptr ? piece : "";
            while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') {
                ++begin;
            }
            // Measured after the leading blanks are skipped, so the loop below only shortens the
            // end. The length test comes first and keeps a blank piece from being read before its
            // start.
            std::size_t length = std::strlen(begin);
            while (length > 0 && (begin[length - 1] == ' ' || begin[length - 1] == '\t' || begin[length - 1] == '\n' ||
                                  begin[length - 1] == '\r')) {
                --length;
            }
            // The terminator is written at index length, so the allocation has to provide length +
            // 1 characters.
            list[i] = OVXOsapiHeap_allocateString(length);
            if (list[i] == nullptr) {
                DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "interfaces_list element");
                DDS_StringSeq_finalize(&pieces);
                return fail();
            }
            std::memcpy(list[i], begin, length);
            list[i][length] = '\0';
        }
    } else {
        *length_out = 0;
    }
    // Counts properties recognized, not interfaces: a list of three names adds one, and so does a
    // value that yields no pieces. A missing property or a failure adds nothing.
    if (count_inout != nullptr) {
        ++*count_inout;
    }
    DDS_StringSeq_finalize(&pieces);
    return DDS_BOOLEAN_TRUE;
}

// Replaces a stored builtin record. This works only before the participant is enabled and before
// its builtin transports are registered; the record's class id must fit the kind, because the id
// tells how large the caller's record really is.
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_set_builtin_transport_property(
    DDS_DomainParticipant *participant_in, DDS_TransportBuiltinKindMask builtin_transport_kind_in,
    const KLUV_Transport_ParentProperty *builtin_transport_property_in) {
    static const char *const METHOD_NAME = "KLUV_Transport_Support_set_builtin_transport_property";
    if (DDS_Argument_isMissingI(participant_in, kSubmodule, METHOD_NAME, "participant_in must be  non-NULL")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (builtin_transport_property_in == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         "builtin_transport_property_in must be  non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (enabled(participant_in)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, kParticipantEnabled, 0);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    OVXNetioConfigurator *netio = netioOf(participant_in);
    // Checked separately from the enabled state: once the builtin transports are registered, a
    // change is refused even if the participant is not enabled yet.
    if (OVXNetioConfigurator_areBuiltinTransportsRegistered(netio)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, kDebug, "ERROR: builtin transports already registered");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_ReturnCode_t rc = checkKind(netio, builtin_transport_kind_in, builtin_transport_property_in, METHOD_NAME);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    return OVXNetioConfigurator_setBuiltinTransportProperty(netio, builtin_transport_kind_in,
                                                            builtin_transport_property_in)
               ? DDS_RETCODE_OK
               : DDS_RETCODE_ERROR;
}

// Although the record is an output, its class id is read first, so the caller must set it to match
// the kind. This is what keeps the copy from being larger than the record supplied. Unlike the
// setter, it does not look at the participant's enabled or registered state.
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_get_builtin_transport_property(
    DDS_DomainParticipant *participant_in, DDS_TransportBuiltinKindMask builtin_transport_kind_in,
    KLUV_Transport_ParentProperty *builtin_transport_property_inout) {
    static const char *const METHOD_NAME = "KLUV_Transport_Support_get_builtin_transport_property";
    if (DDS_Argument_isMissingI(participant_in, kSubmodule, METHOD_NAME, "participant_in must be  non-NULL")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (builtin_transport_property_inout == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         "builtin_transport_property_inout must be  non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXNetioConfigurator *netio = netioOf(participant_in);
    const DDS_ReturnCode_t rc =
        checkKind(netio, builtin_transport_kind_in, builtin_transport_property_inout, METHOD_NAME);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    return OVXNetioConfigurator_getBuiltinTransportProperty(netio, builtin_transport_kind_in,
                                                            builtin_transport_property_inout)
               ? DDS_RETCODE_OK
               : DDS_RETCODE_ERROR;
}

DDS_C_API DDS_Boolean KLUV_Transport_Handle_is_nil(const KLUV_Transport_Handle *self) {
    return validHandle(self) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}

// Installs an application's plug-in under the given aliases and network address, before the
// participant is enabled. Each failure returns the nil handle. Refusals ahead of the adopt call
// leave the plug-in unoffered to the configurator, so it is still the caller's.
DDS_C_API KLUV_Transport_Handle KLUV_Transport_Support_register_transport(DDS_DomainParticipant *participant_in,
                                                                          KLUV_Transport_Plugin *transport_in,
                                                                          const DDS_StringSeq *aliases_in,
                                                                          const DDS_Octet *network_address_in) {
    static const char *const METHOD_NAME = "KLUV_Transport_Support_register_transport";
    if (DDS_Argument_isMissingI(participant_in, kSubmodule, METHOD_NAME, "participant_in must be  non-NULL")) {
        return KLUV_TRANSPORT_HANDLE_NIL;
    }
    if (enabled(participant_in)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, kParticipantEnabled, 0);
        return KLUV_TRANSPORT_HANDLE_NIL;
    }
    // Picks the first missing argument in the order transport, aliases, address, so one log entry
    // names one cause even when several are null.
    const char *missing = transport_in == nullptr         ? "transport_in must be non-NULL"
                          : aliases_in == nullptr         ? "aliases_in must be non-NULL"
                          : network_address_in == nullptr ? "network_address_in must be non-NULL"
                                                          : nullptr;
    if (missing != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, missing);
        return KLUV_TRANSPORT_HANDLE_NIL;
    }
    DDS_TransportSelectionQosPolicy_AliasList aliases = {};
    if (DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases, aliases_in) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         "aliases_in could not be converted to internal format");
        return KLUV_TRANSPORT_HANDLE_NIL;
    }
    OVXNetioConfigurator *netio = netioOf(participant_in);
    REDAWorker *worker = workerOf(participant_in, METHOD_NAME);
    // The configurator decides whether the id means shared memory, since that depends on the
    // participant's locator kinds. Only then is an installed plug-in of the same class a reason to
    // refuse; for other classes this check does not stop a second one.
    if (OVXNetioConfigurator_isShmemTransport(netio, transport_in->property.classId) &&
        OVXNetioConfigurator_getTransportPluginByClass(netio, transport_in->property.classId, worker) != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "Only one shared memory transport is accepted");
        return KLUV_TRANSPORT_HANDLE_NIL;
    }
    OVXNetioTransportEntry *entry = nullptr;
    if (!OVXNetioConfigurator_adoptTransportPlugin(netio, &entry, transport_in, aliases, network_address_in, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, kInstallTransport, aliases);
        return KLUV_TRANSPORT_HANDLE_NIL;
    }
    return KLUV_Transport_Handle{participant_in, entry, 0};
}

// Finds the entry of an already installed plug-in and returns a handle equal in form to the one
// from register. It can optionally give back the aliases as a sequence.
DDS_C_API KLUV_Transport_Handle KLUV_Transport_Support_lookup_transport(DDS_DomainParticipant *participant_in,
                                                                        DDS_StringSeq *aliases_out,
                                                                        DDS_Octet *network_address_out,
                                                                        KLUV_Transport_Plugin *transport_in) {
    static const char *const METHOD_NAME = "KLUV_Transport_Support_lookup_transport";
    if (DDS_Argument_isMissingI(participant_in, kSubmodule, METHOD_NAME, "participant_in must be  non-NULL") ||
        DDS_Argument_isMissingI(transport_in, kSubmodule, METHOD_NAME, "transport_in must be non-NULL")) {
        return KLUV_TRANSPORT_HANDLE_NIL;
    }
    // Zeroed so that the failure log below prints an empty string if the query wrote nothing.
    DDS_TransportSelectionQosPolicy_AliasList aliases = {};
    OVXNetioTransportEntry *entry = nullptr;
    if (!OVXNetioConfigurator_queryTransportAliases(netioOf(participant_in), transport_in, aliases, sizeof(aliases),
                                                    network_address_out, &entry)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, kInstallTransport, aliases);
        return KLUV_TRANSPORT_HANDLE_NIL;
    }
    // A null aliases_out skips the conversion. If the conversion fails the result is nil even
    // though the transport was found, so nil does not always mean the plug-in is not installed.
    if (aliases_out != nullptr && DDS_StringSeq_from_delimited_string(aliases_out, aliases, ',') != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         "aliases_in could not be converted from internal format");
        return KLUV_TRANSPORT_HANDLE_NIL;
    }
    return KLUV_Transport_Handle{participant_in, entry, 0};
}

// Returns the plug-in itself rather than a handle, found by alias. Null stands for a bad argument,
// a missing configurator or no match; the first two are logged here.
DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_Support_get_transport_plugin(DDS_DomainParticipant *participant_in,
                                                                             const char *alias_in) {
    static const char *const METHOD_NAME = "KLUV_Transport_Support_get_transport_plugin";
    if (participant_in == nullptr || alias_in == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         participant_in == nullptr ? "participant_in must be  non-NULL" : "alias_in must be  non-NULL");
        return nullptr;
    }
    OVXNetioConfigurator *netio = netioOf(participant_in);
    if (netio == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "netio configurator not valid");
        return nullptr;
    }
    return OVXNetioConfigurator_getTransportPluginFromAlias(netio, nullptr, alias_in,
                                                            workerOf(participant_in, METHOD_NAME));
}

DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_add_send_route(const KLUV_Transport_Handle *transport_handle_in,
                                                                 const DDS_Octet *address_range_in,
                                                                 DDS_UnsignedLong address_range_bit_count_in) {
    return addRoute(transport_handle_in, address_range_in, address_range_bit_count_in, true,
                    "KLUV_Transport_Support_add_send_route");
}

DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_add_receive_route(const KLUV_Transport_Handle *transport_handle_in,
                                                                    const DDS_Octet *address_range_in,
                                                                    DDS_UnsignedLong address_range_bit_count_in) {
    return addRoute(transport_handle_in, address_range_in, address_range_bit_count_in, false,
                    "KLUV_Transport_Support_add_receive_route");
}

// Limited to the two IPv4 classes, and the class is checked before the pointers. Refusals are
// reported by return code only, without a log entry. A valid class with no installed plug-in gives
// PRECONDITION_NOT_MET.
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_assert_fake_address(DDS_DomainParticipant *participant_in,
                                                                      const DDS_Octet *address_in,
                                                                      DDS_Long class_id_in) {
    if (class_id_in != KLUV_TRANSPORT_CLASSID_UDPv4 && class_id_in != KLUV_TRANSPORT_CLASSID_UDPv4_WAN) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (participant_in == nullptr || address_in == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXNetioTransportPlugin *plugin = pluginOfClass(participant_in, class_id_in);
    if (plugin == nullptr) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    KLUV_Transport_UDP_assert_fake_ip_address(plugin, address_in);
    return DDS_RETCODE_OK;
}

DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_assert_fake_ipv4_address(DDS_DomainParticipant *participant_in,
                                                                           const DDS_Octet *address_in) {
    return KLUV_Transport_Support_assert_fake_address(participant_in, address_in, KLUV_TRANSPORT_CLASSID_UDPv4);
}

// Prefers the plain UDPv4 transport and turns to the WAN one only when the first is absent. The
// counters of the two are never added together; with neither installed the result is NO_DATA.
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_get_udpv4_statistics(DDS_DomainParticipant *participant_in,
                                                                       KLUV_Transport_UDP_Statistics *statistics_out) {
    if (participant_in == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXNetioTransportPlugin *plugin = pluginOfClass(participant_in, KLUV_TRANSPORT_CLASSID_UDPv4);
    if (plugin == nullptr) {
        plugin = pluginOfClass(participant_in, KLUV_TRANSPORT_CLASSID_UDPv4_WAN);
    }
    return statistics(plugin, statistics_out);
}

DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_get_udpv6_statistics(DDS_DomainParticipant *participant_in,
                                                                       KLUV_Transport_UDP_Statistics *statistics_out) {
    if (participant_in == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return statistics(pluginOfClass(participant_in, KLUV_TRANSPORT_CLASSID_UDPv6), statistics_out);
}

// Copies four counters out of one transport's statistics. A class without an installed plug-in
// gives BAD_PARAMETER here, whereas the two statistics getters above answer NO_DATA.
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_get_udp_liveliness_statistics(
    DDS_DomainParticipant *participant_in, DDS_UnsignedLongLong *received_datagram_count_out,
    DDS_UnsignedLongLong *sent_datagram_count_out, DDS_UnsignedLongLong *received_byte_count_out,
    DDS_UnsignedLongLong *sent_byte_count_out, DDS_Long class_id_in, DDS_Boolean multicast_sent_in,
    DDS_Boolean multicast_received_in) {
    static const char *const METHOD_NAME = "KLUV_Transport_Support_get_udp_liveliness_statistics";
    if (participant_in == nullptr ||
        (class_id_in != KLUV_TRANSPORT_CLASSID_UDPv4 && class_id_in != KLUV_TRANSPORT_CLASSID_UDPv6 &&
         class_id_in != KLUV_TRANSPORT_CLASSID_UDPv6_510 && class_id_in != KLUV_TRANSPORT_CLASSID_UDPv4_WAN)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (netioOf(participant_in) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "configurator");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXNetioTransportPlugin *plugin = pluginOfClass(participant_in, class_id_in);
    if (plugin == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "transportPlugin");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    KLUV_Transport_UDP_Statistics all;
    KLUV_Transport_UDP_Statistics_initialize(&all);
    KLUV_Transport_UDP_get_statistics(plugin, &all);
    // Either flag selects the multicast group for the four outputs together; the unicast group is
    // used only when both are false. The reference points into the local structure, which outlives
    // its use.
    const KLUV_Transport_UDP_CounterGroup &g = multicast_sent_in || multicast_received_in ? all.multicast : all.unicast;
    const std::pair<DDS_UnsignedLongLong *, DDS_UnsignedLongLong> outputs[] = {
        {received_datagram_count_out, g.received_datagram_count},
        {sent_datagram_count_out, g.sent_datagram_count},
        {received_byte_count_out, g.received_byte_count},
        {sent_byte_count_out, g.sent_byte_count}};
    // Each output is optional: a null pointer skips that counter and the others are still written.
    for (const auto &[out, value] : outputs) {
        if (out != nullptr) {
            *out = value;
        }
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
