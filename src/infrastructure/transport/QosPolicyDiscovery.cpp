// The discovery policy: initial peers and their descriptors, the default
// peers and the discovery locators.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/netio/Address.h"
#include "core/netio/TransportAlias.h"
#include "core/osapi/Boundary.h"
#include "core/osapi/Env.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "dds_c/dds_c_string.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"

using namespace ddsqos;

// The arguments must come in the order of the placeholders: the peer text, then the limit that is
// applied.
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_LOCATOR_PARTICIPANT_INDEX_LIMIT_TOO_HIGH_sd = {
    0x0f0420, "locator \"%s\" specifies out of range max participant index, limiting to legal range [0,%d]\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_STRING_COPY_FAILED = {0x0f0421,
                                                                               "ERROR: Destination string too small\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd = {
    0x0f0422, "ERROR: error setting %s sequence length to %d\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_SEQUENCE_SET_MAXIMUM_FAILED_sd = {
    0x0f0423, "ERROR: error setting %s sequence maximum to %d\n"};

namespace {

DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// Used twice in DDS_DiscoveryQosPolicy_get_default: as the name of the environment variable and as
// the name of the file to read.
constexpr const char *kPeersVariable = "KLUV_DISCOVERY_PEERS";
// Includes the terminator, which is why the allocation asks for one character less than the size
// handed to the reading call.
constexpr std::size_t kPeersBufferSize = 4096;
// The longest text allowed before the '@'. With its terminator it fills the 64-byte buffer of
// parseIndexPart.
constexpr std::size_t kMaxIndexPart = 63;
constexpr std::size_t kMaxLocator = DDS_PEER_DESCRIPTOR_LOCATOR_SIZE - 1;
// The last participant index of a peer that names none, so such a peer stands for the five indexes
// 0 to 4.
constexpr DDS_Long kDefaultIndexMax = 4;
constexpr DDS_Long kMaxRtpsPeerPort = 65534;
constexpr DDS_Long kMaxMulticastAddresses = 4;
// These names appear in the log messages, while the code that reports under them is in
// parseRtpsPeer and parseParticipantPeer. Search for the constants when tracing a message back to
// its source.
constexpr const char *kParseRtps = "DDS_DiscoveryQosPolicy_parseRtpsPeerDescriptor";
constexpr const char *kParseParticipant = "DDS_DiscoveryQosPolicy_parseParticipantPeerDescriptor";
constexpr const char *kParseIndex = "DDS_DiscoveryQosPolicy_parseParticipantIndexDescriptor";

// ---- Peer descriptors ------------------------------------------------------

// Reads an index part: blanks are what the C library calls space, a number
// is a run of decimal digits that must fit a participant index.
struct Scanner {
    // The next unread character. The text must be null-terminated: the terminator is neither blank
    // nor digit nor a character asked for, so each step stops there.
    const char *p;

    void space() {
        // The cast matters, because std::isspace is undefined for negative values and a plain char
        // above 127 may be negative.
        while (std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
        }
    }
    // Leaves the position alone when the character differs, so it can also test for an optional
    // character by ignoring the result.
    bool take(char c) {
        if (*p != c) {
            return false;
        }
        ++p;
        return true;
    }
    // Takes no sign, so "-1" fails at its first character. On failure *value is unchanged, but the
    // position may already have moved past some digits.
    bool number(DDS_Long *value) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            return false;
        }
        long long n = 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
            n = n * 10 + (*p - '0');
            // Tested after every digit, so n is at most INT_MAX before the next step and the wider
            // type cannot overflow. "2147483647" passes, and "2147483648" is refused at its last
            // digit.
            if (n > INT_MAX) {
                return false;
            }
        }
        *value = static_cast<DDS_Long>(n);
        return true;
    }
};

// "N", "[M]" or "[M-K]" with blanks allowed around the parts; what follows
// a closing bracket is not examined.
bool parseIndexPart(const char *part, std::size_t length, DDS_DiscoveryPeerDescriptor *d) {
    // The part ends at the '@' of the peer text and has no terminator of its own, so it is copied
    // out first. The caller must have checked that length is at most kMaxIndexPart.
    char text[kMaxIndexPart + 1];
    std::memcpy(text, part, length);
    text[length] = '\0';
    Scanner s{text};
    s.space();
    // One leading plus sign is accepted and ignored. No blanks are skipped after it, so "+3" is
    // read but "+ 3" is not.
    s.take('+');
    DDS_Long first = 0;
    DDS_Long last = 0;
    // A bare number is the end of a range and not a single index: "3" leaves first at 0 and gives
    // 0 to 3. To name only index 3, the text must be "[3]".
    if (!s.take('[')) {
        if (!s.number(&last)) {
            return false;
        }
        s.space();
        // Without brackets nothing but blanks may follow the number, so "3x" is refused.
        if (*s.p != '\0') {
            return false;
        }
    } else {
        s.space();
        if (!s.number(&first)) {
            return false;
        }
        s.space();
        // Covers the form with one number: "[2]" gives 2 to 2. For "[1-5]" the value is replaced
        // once the second number has been read, giving 1 to 5.
        last = first;
        if (!s.take(']')) {
            if (!s.take('-')) {
                return false;
            }
            s.space();
            if (!s.number(&last)) {
                return false;
            }
            s.space();
            if (!s.take(']')) {
                return false;
            }
        }
    }
    // Written only after the whole part has been read, so a refused text leaves the descriptor's
    // default range in place.
    d->participant_index_min = first;
    d->participant_index_max = last;
    return true;
}

// Stores the locator text, which need not be terminated at length. A text of exactly kMaxLocator
// characters still fits, with the terminator in the last byte. The shown text is used only for the
// message.
bool storeLocator(DDS_DiscoveryPeerDescriptor *d, const char *text, std::size_t length, const char *method,
                  const char *shown) {
    if (length > kMaxLocator) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, method, "%s: locator string too long: %s\n",
                           method, shown);
        return false;
    }
    std::memcpy(d->locator, text, length);
    d->locator[length] = '\0';
    return true;
}

bool parseRtpsPeer(DDS_DiscoveryPeerDescriptor *d, const char *rest) {
    d->kind = DDS_PEER_DESCRIPTOR_RTPS_KIND;
    const char *colon = std::strrchr(rest, ':');
    if (colon == nullptr) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, kParseRtps,
                           "%s: RTPS peer descriptor must specify a port. Found: %s\n", kParseRtps, rest);
        return false;
    }
    const char *portText = colon + 1;
    char *end = nullptr;
    // std::strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise make a good port look bad.
    errno = 0;
    const long port = std::strtol(portText, &end, 10);
    // Refuses an empty port, text without digits, text after the number, and values outside int.
    // The comparisons with INT_MIN and INT_MAX matter where long is wider than int.
    if (*portText == '\0' || end == portText || *end != '\0' || errno == ERANGE || port < INT_MIN || port > INT_MAX) {
        DDSLog_exception(DDS_QOS_SUBMODULE, kParseRtps, OVX_LOG_BAD_STRING_FORMAT_ss, "port descriptor ", portText);
        return false;
    }
    d->port = static_cast<DDS_Long>(port);
    // The unsigned comparison checks both ends at once: -1 turns into 4294967295 and is refused
    // just like 65535. The accepted ports are 0 to 65534.
    if (static_cast<DDS_UnsignedLong>(d->port) > static_cast<DDS_UnsignedLong>(kMaxRtpsPeerPort)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, kParseRtps, OVX_LOG_BAD_STRING_FORMAT_ss, "port out of range: ", portText);
        return false;
    }
    const auto length = static_cast<std::size_t>(colon - rest);
    // The locator part runs up to the colon and is not terminated there, so a separate text is cut
    // out for the message.
    OVXOsapiFixedText<2 * DDS_PEER_DESCRIPTOR_LOCATOR_SIZE> shown;
    shown.append(rest, length);
    return storeLocator(d, rest, length, kParseRtps, shown.c_str());
}

// The participant peer; *rc says which code a failure returns.
bool parseParticipantPeer(DDS_DiscoveryPeerDescriptor *d, const char *peer, DDS_Long limit, DDS_ReturnCode_t *rc) {
    d->kind = DDS_PEER_DESCRIPTOR_PARTICIPANT_KIND;
    const char *at = std::strchr(peer, '@');
    const char *locator = peer;
    if (at != nullptr) {
        const auto indexLength = static_cast<std::size_t>(at - peer);
        // Must come before parseIndexPart, which copies the part into a fixed buffer. This is the
        // one failure that changes *rc; the others return the code the caller put there.
        if (indexLength > kMaxIndexPart) {
            DDSLog_exception(DDS_QOS_SUBMODULE, kParseParticipant, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd,
                             static_cast<int>(kMaxIndexPart), static_cast<int>(indexLength));
            *rc = DDS_RETCODE_ERROR;
            return false;
        }
        if (indexLength > 0 && !parseIndexPart(peer, indexLength, d)) {
            DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, kParseIndex,
                               "%s: unrecognized participant id descriptor format. Expected: %s\n", kParseIndex,
                               "[id_max-id_min] || id");
            DDSLog_exception(DDS_QOS_SUBMODULE, kParseParticipant, OVX_LOG_ANY_FAILURE_s,
                             "parse participant index descriptor");
            return false;
        }
        // Only the maximum is lowered: the range keeps its first index, and
        // a range entirely above the limit stands for no index at all.
        if (limit > 0 && d->participant_index_max > limit) {
            DDSLog_warn(DDS_QOS_SUBMODULE, kParseParticipant, DDS_LOG_LOCATOR_PARTICIPANT_INDEX_LIMIT_TOO_HIGH_sd, peer,
                        limit);
            // With a limit of 5, "[3-9]" becomes 3 to 5, while "[7-9]" becomes 7 to 5, which
            // contains no index. A limit of 0 or less turns this off, and a peer without an '@'
            // does not come here.
            d->participant_index_max = limit;
        }
        locator = at + 1;
    }
    return storeLocator(d, locator, std::strlen(locator), kParseParticipant, peer);
}

// Only the first four characters are compared, and only when there is an '@'. This cannot hide an
// index part, since a valid one never starts with a letter.
bool isRtpsPeer(const char *peer) { return std::strchr(peer, '@') != nullptr && std::strncmp(peer, "rtps", 4) == 0; }

// The multicast locator of a peer, or NULL when the peer is not a multicast
// one (or cannot be read).
bool multicastLocator(const char *peer, DDS_DiscoveryPeerDescriptor *d) {
    if (peer == nullptr) {
        return false;
    }
    // The limit is 0 because only the locator matters here, so the index range is neither lowered
    // nor warned about.
    if (DDS_DiscoveryQosPolicy_parsePeerDescriptorString(d, peer, 0) != DDS_RETCODE_OK) {
        return false;
    }
    // Both parts are cut from d->locator, so buffers of the locator's size have room for either of
    // them.
    char transport[DDS_PEER_DESCRIPTOR_LOCATOR_SIZE];
    char address[DDS_PEER_DESCRIPTOR_LOCATOR_SIZE];
    DDS_Octet bytes[KLUV_TRANSPORT_ADDRESS_LENGTH];
    // Each step needs the result of the one before: the locator is split, its address text is
    // turned into bytes, and the bytes are tested. A locator that fails the first or second step
    // counts as not multicast.
    return OVXNetioConfigurator_splitLocatorString(d->locator, transport, sizeof(transport), address,
                                                   sizeof(address)) &&
           KLUV_Transport_Address_from_string(bytes, address) && KLUV_Transport_Address_is_multicast(bytes);
}

// ---- Policy values ---------------------------------------------------------

constexpr const char *kCheck = "DDS_DiscoveryQosPolicy_is_consistentI";

// Pairs a member of the policy with its name for messages, so that the functions below can loop
// over the string sequences instead of repeating the code for each.
struct SeqField {
    DDS_StringSeq DDS_DiscoveryQosPolicy::*member;
    const char *name;
};
// Initialize, finalize, copy and equals all work from this table, so a new string sequence must be
// added here or it will be skipped by all four. The consistency check and the XML output name
// their members themselves and need their own change.
const SeqField kSequences[] = {
    {&DDS_DiscoveryQosPolicy::enabled_transports, "enabled_transports"},
    {&DDS_DiscoveryQosPolicy::initial_peers, "initial_peers"},
    {&DDS_DiscoveryQosPolicy::multicast_receive_addresses, "multicast_receive_addresses"},
};

// The discovery alias list; on failure the two messages and the join's code.
DDS_ReturnCode_t discoveryAliases(const DDS_DiscoveryQosPolicy *self, char *list, const char *method) {
    // Joins the aliases with commas. The caller's list must have room for
    // DDS_TRANSPORT_ALIAS_LIST_SIZE characters, because that size is passed on as the limit.
    const DDS_ReturnCode_t rc =
        DDS_StringSeq_to_delimited_string(&self->enabled_transports, list, DDS_TRANSPORT_ALIAS_LIST_SIZE, ',');
    if (rc != DDS_RETCODE_OK) {
        // Emptied before it is logged and returned, so neither the message nor the caller sees the
        // partial result of a failed join.
        list[0] = '\0';
        DDSLog_warn(DDS_QOS_SUBMODULE, method, DDS_LOG_EXCEEDED_ALIAS_LIST_CAPACITY_ds,
                    DDS_TRANSPORT_ALIAS_LIST_SIZE - 1, list);
        DDSLog_exception(DDS_QOS_SUBMODULE, method, DDS_LOG_ENABLED_TRANSPORT_ALIASES, "");
    }
    return rc;
}

// The alias output is optional, and a null pointer means that the caller does not want it.
// Otherwise the terminator is copied too, and the caller's buffer must be large enough for the
// whole list.
void copyAliasList(char *out, const char *list) {
    if (out != nullptr) {
        std::memcpy(out, list, std::strlen(list) + 1);
    }
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_parsePeerDescriptorString(
    DDS_DiscoveryPeerDescriptor *descriptor, const char *peer, DDS_Long participant_index_limit) {
    static const char *const METHOD_NAME = "DDS_DiscoveryQosPolicy_parsePeerDescriptorString";
    if (DDS_Argument_isMissingI(descriptor, DDS_QOS_SUBMODULE, METHOD_NAME, "descriptor")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The defaults are set before the text is examined, so they also hold when parsing fails
    // early. Port -1 marks a peer that gives no port. The kind is not set here but by the two
    // parsers, so it has no value after an empty peer.
    descriptor->port = -1;
    descriptor->participant_index_min = 0;
    descriptor->participant_index_max = kDefaultIndexMax;
    descriptor->locator[0] = '\0';
    if (peer == nullptr || peer[0] == '\0') {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_INVALID_s, "empty peer descriptor");
        return DDS_RETCODE_ERROR;
    }
    // The code for most failures. Only an index part that is too long replaces it, with
    // DDS_RETCODE_ERROR.
    DDS_ReturnCode_t rc = DDS_RETCODE_BAD_PARAMETER;
    // isRtpsPeer has already found an '@', so the search here cannot return null. The index limit
    // goes to the participant form only, since the RTPS form carries no index.
    const bool ok = isRtpsPeer(peer) ? parseRtpsPeer(descriptor, std::strchr(peer, '@') + 1)
                                     : parseParticipantPeer(descriptor, peer, participant_index_limit, &rc);
    if (ok) {
        return DDS_RETCODE_OK;
    }
    DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_BAD_STRING_FORMAT_ss, "peer descriptor ", peer);
    return rc;
}

extern "C" DDS_C_API void DDS_DiscoveryQosPolicy_copy_multicast_addresses(DDS_StringSeq *multicast_receive_addresses,
                                                                          const DDS_StringSeq *initial_peers) {
    static const char *const METHOD_NAME = "DDS_DiscoveryQosPolicy_copy_multicast_addresses";
    if (DDS_Argument_isMissingI(multicast_receive_addresses, DDS_QOS_SUBMODULE, METHOD_NAME,
                                "multicast_receive_addresses")) {
        return;
    }
    // The output changes only once every address is found and copied.
    OVXOsapi_guardedCall(METHOD_NAME, [&] {
        // These containers can throw when memory runs out, and this function has C linkage, so the
        // work is done inside the guarded call.
        std::vector<std::string> found;
        const DDS_Long length = DDS_StringSeq_get_length(initial_peers);
        for (DDS_Long i = 0; i < length; ++i) {
            DDS_DiscoveryPeerDescriptor d;
            if (multicastLocator(DDS_StringSeq_get(initial_peers, i), &d)) {
                // Only the locator is kept: the index part, the "rtps@" and the port of the peer
                // are gone. A peer written as "2@" and a multicast locator gives just that
                // locator.
                found.emplace_back(d.locator);
            }
        }
        std::vector<char *> copies(found.size(), nullptr);
        bool copied = true;
        // The loop goes on after a failed copy and only remembers it in copied, so the cleanup
        // below can treat all entries alike.
        for (std::size_t i = 0; i < found.size(); ++i) {
            copies[i] = DDS_String_dup(found[i].c_str());
            copied = copied && copies[i] != nullptr;
        }
        const auto count = static_cast<DDS_Long>(found.size());
        // The maximum is set first because a sequence cannot be longer than its maximum. Both
        // calls are skipped when a string could not be copied. With no multicast peers the count
        // is 0 and the sequence ends up empty.
        const bool sized = copied && DDS_StringSeq_set_maximum(multicast_receive_addresses, count) &&
                           DDS_StringSeq_set_length(multicast_receive_addresses, count);
        if (!sized) {
            // Until the copies are placed in the sequence they belong to this function, so they
            // must be released on this path.
            for (char *c : copies) {
                DDS_String_free(c);
            }
            if (copied) {
                DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SEQUENCE_SET_MAXIMUM_FAILED_sd,
                            "multicast_receive_addresses", count);
            } else {
                DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "multicast address");
            }
            return;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            // The slot may still hold a string from before, which is released first. After that
            // the sequence owns the new copy, so it must not be freed here.
            char **slot = DDS_StringSeq_get_reference(multicast_receive_addresses, i);
            DDS_String_free(*slot);
            *slot = copies[static_cast<std::size_t>(i)];
        }
    });
}

// Sets up a new policy without releasing what the memory held. Call
// DDS_DiscoveryQosPolicy_finalize first on a policy that is already in use.
extern "C" DDS_C_API void DDS_DiscoveryQosPolicy_initialize(DDS_DiscoveryQosPolicy *self) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_DiscoveryQosPolicy_initialize", "self")) {
        return;
    }
    for (const auto &s : kSequences) {
        DDS_StringSeq_initialize(&(self->*s.member));
    }
    self->metatraffic_transport_priority = 0;
    self->accept_unknown_peers = DDS_BOOLEAN_TRUE;
    self->enable_endpoint_discovery = DDS_BOOLEAN_TRUE;
}

// Releases the string sequences only. The remaining members own nothing and keep their values.
extern "C" DDS_C_API void DDS_DiscoveryQosPolicy_finalize(DDS_DiscoveryQosPolicy *self) {
    static const char *const METHOD_NAME = "DDS_DiscoveryQosPolicy_finalize";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self")) {
        return;
    }
    for (const auto &s : kSequences) {
        ddstransport::sequenceRelease(&(self->*s.member), METHOD_NAME);
    }
}

// Both policies must be initialized. The copy stops at the first sequence that fails: the ones
// before it are already replaced, while the plain members still have their old values. A null
// result therefore means that self may be a mix of both policies.
extern "C" DDS_C_API DDS_DiscoveryQosPolicy *DDS_DiscoveryQosPolicy_copy(DDS_DiscoveryQosPolicy *self,
                                                                         const DDS_DiscoveryQosPolicy *from) {
    static const char *const METHOD_NAME = "DDS_DiscoveryQosPolicy_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(from, DDS_QOS_SUBMODULE, METHOD_NAME, "from")) {
        return nullptr;
    }
    for (const auto &s : kSequences) {
        if (DDS_StringSeq_copy(&(self->*s.member), &(from->*s.member)) == nullptr) {
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, s.name);
            return nullptr;
        }
    }
    self->metatraffic_transport_priority = from->metatraffic_transport_priority;
    self->accept_unknown_peers = from->accept_unknown_peers;
    self->enable_endpoint_discovery = from->enable_endpoint_discovery;
    return self;
}

extern "C" DDS_C_API DDS_Boolean DDS_DiscoveryQosPolicy_equals(const DDS_DiscoveryQosPolicy *left,
                                                               const DDS_DiscoveryQosPolicy *right) {
    // Two null policies are equal, and a null one differs from any real one. Neither case is
    // logged.
    if (left == nullptr || right == nullptr) {
        return toBoolean(left == right);
    }
    for (const auto &s : kSequences) {
        if (!DDS_StringSeq_equals(&(left->*s.member), &(right->*s.member))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return toBoolean(left->metatraffic_transport_priority == right->metatraffic_transport_priority &&
                     left->accept_unknown_peers == right->accept_unknown_peers &&
                     left->enable_endpoint_discovery == right->enable_endpoint_discovery);
}

DDS_Boolean DDS_DiscoveryQosPolicy_is_consistentI(const DDS_DiscoveryQosPolicy *self) {
    // The two texts name the member in the message for a null and for an empty string, so the
    // message shows which list and which problem it was.
    if (!ddstransport::aliasesConsistent(&self->enabled_transports, "enabled_transports (null string)",
                                         "enabled_transports (empty string)", kCheck) ||
        !ddstransport::aliasesConsistent(&self->multicast_receive_addresses,
                                         "multicast_receive_addresses (null string)",
                                         "multicast_receive_addresses (empty string)", kCheck)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_StringSeq_get_length(&self->multicast_receive_addresses) > kMaxMulticastAddresses) {
        DDSLog_exception(DDS_QOS_SUBMODULE, kCheck, DDS_LOG_INCONSISTENT_POLICY_s,
                         "multicast_receive_addresses length");
        return DDS_BOOLEAN_FALSE;
    }
    // Only null strings are refused here. An empty peer passes this check, but
    // DDS_DiscoveryQosPolicy_parsePeerDescriptorString refuses it later.
    if (DDS_StringSeq_contains_null_strings(&self->initial_peers)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, kCheck, OVX_LOG_INCONSISTENT_QOS_TEMPLATE,
                         "The initial_peers sequence cannot contain a null string.");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Takes the initial peers from the environment or a file if there are any, and otherwise uses
// three built-in peers. In both cases the multicast receive addresses are then derived from the
// peers, so the two lists fit together.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_get_default(DDS_DiscoveryQosPolicy *self) {
    static const char *const METHOD_NAME = "DDS_DiscoveryQosPolicy_get_default";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Starts from a fresh policy, so anything that self owned before must have been released by
    // the caller.
    DDS_DiscoveryQosPolicy_initialize(self);
    if (char *buffer = OVXOsapiHeap_allocateString(kPeersBufferSize - 1)) {
        if (OVXOsapi_envVarOrFileGet(buffer, kPeersBufferSize, kPeersVariable, kPeersVariable, ',', ';') != nullptr) {
            const DDS_ReturnCode_t rc = DDS_StringSeq_from_delimited_string(&self->initial_peers, buffer, ',');
            // The peers have been copied into the sequence, or the attempt has failed, so the
            // buffer is not needed on either path.
            OVXOsapiHeap_freeString(buffer);
            if (rc == DDS_RETCODE_OK) {
                DDS_DiscoveryQosPolicy_copy_multicast_addresses(&self->multicast_receive_addresses,
                                                                &self->initial_peers);
                return DDS_RETCODE_OK;
            }
            // A list that cannot be read is not fatal: after the warning the built-in peers below
            // are used instead.
            DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, kPeersVariable);
        } else {
            OVXOsapiHeap_freeString(buffer);
        }
    } else {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "stringSeqString");
    }
    constexpr DDS_Long kBuiltinPeers = 3;
    // Reached in three cases: no buffer could be allocated, no peers were configured, or the
    // configured list could not be read. The resizing also replaces whatever a failed read left in
    // the sequence.
    if (!DDS_StringSeq_set_maximum(&self->initial_peers, kBuiltinPeers) ||
        !DDS_StringSeq_set_length(&self->initial_peers, kBuiltinPeers)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd, "initial_peers",
                         kBuiltinPeers);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    char loopback[64];
    // The shared memory peer consists of the alias and "://" alone, with no address after it.
    char shmem[64];
    if (OVXOsapiUtility_snprintf(loopback, sizeof(loopback), "%s%s%s", DDS_TRANSPORTBUILTIN_UDPv4_ALIAS, "://",
                                 "127.0.0.1") < 0 ||
        OVXOsapiUtility_snprintf(shmem, sizeof(shmem), "%s%s", DDS_TRANSPORTBUILTIN_SHMEM_ALIAS, "://") < 0) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_STRING_COPY_FAILED, "");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // None of these has an index part, so each stands for the participant indexes 0 to 4. The
    // first one is a multicast address, and so becomes the multicast receive address when the
    // peers are scanned below.
    const char *peers[kBuiltinPeers] = {"builtin.udpv4://239.255.0.1", loopback, shmem};
    for (DDS_Long i = 0; i < kBuiltinPeers; ++i) {
        if (DDS_String_replace(DDS_StringSeq_get_reference(&self->initial_peers, i), peers[i]) == nullptr) {
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_STRING_COPY_FAILED, "");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    DDS_DiscoveryQosPolicy_copy_multicast_addresses(&self->multicast_receive_addresses, &self->initial_peers);
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_Boolean DDS_DiscoveryQosPolicy_initialPeersContainsRtpsPeer(const DDS_DiscoveryQosPolicy *self,
                                                                                     DDS_Long participant_index_limit) {
    static const char *const METHOD_NAME = "DDS_DiscoveryQosPolicy_initialPeersContainsRtpsPeer";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long length = DDS_StringSeq_get_length(&self->initial_peers);
    for (DDS_Long i = 0; i < length; ++i) {
        const char *peer = DDS_StringSeq_get(&self->initial_peers, i);
        DDS_DiscoveryPeerDescriptor d;
        if (DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&d, peer, participant_index_limit) != DDS_RETCODE_OK) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                                      OVX_LOG_FAILED_TO_PARSE_TEMPLATE, "initial peer %s",
                                      peer != nullptr ? peer : "(null)");
            return DDS_BOOLEAN_FALSE;
        }
        if (d.kind == DDS_PEER_DESCRIPTOR_RTPS_KIND) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Fills the record with the addresses on which this participant receives unicast discovery
// traffic. Once the argument checks have passed, alias_list is written on every return if it is
// not null, including the failures.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_unicast_locators(
    const DDS_DiscoveryQosPolicy *self, PRESLocatorQosPolicy *locators, char *alias_list,
    const DDS_RtpsWellKnownPorts_t *well_known_ports, DDS_Long max_locators, DDS_Long domain_id,
    DDS_Long participant_index, OVXNetioConfigurator *configurator, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DiscoveryQosPolicy_to_unicast_locators";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(locators, DDS_QOS_SUBMODULE, METHOD_NAME, "locators") ||
        DDS_Argument_isMissingI(well_known_ports, DDS_QOS_SUBMODULE, METHOD_NAME, "well_known_ports")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The unicast port is computed from the participant index, so there is no port to use before
    // an index has been chosen.
    if (participant_index < 0) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_PRECONDITION_NOT_MET, "");
        copyAliasList(alias_list, "");
        return DDS_RETCODE_ERROR;
    }
    locators->count = 0;
    DDS_TransportSelectionQosPolicy_AliasList list;
    DDS_ReturnCode_t result = discoveryAliases(self, list, METHOD_NAME);
    if (result != DDS_RETCODE_OK) {
        copyAliasList(alias_list, list);
        return result;
    }
    int excess = 0;
    // Writes straight into the caller's record: the count, which was set to 0 above, and the
    // array. The port depends on domain and participant, which lets participants on one host
    // listen side by side.
    const int ok = OVXNetioConfigurator_populateUnicastLocators(
        configurator, &excess, &locators->count, locators->locators, max_locators, list,
        ddstransport::unicastPort(*well_known_ports, domain_id, participant_index,
                                  well_known_ports->builtin_unicast_port_offset),
        "", worker);
    result = DDS_RETCODE_OK;
    if (!ok) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_UNICAST_TRANSPORT_LOCATORS_ss, list, "");
        result = DDS_RETCODE_ERROR;
    } else if (excess) {
        // Having more locators than max_locators is not a failure. The ones that fit are kept and
        // the result stays DDS_RETCODE_OK.
        DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_EXCESS_UNICAST_TRANSPORT_LOCATORS_dss, max_locators, list,
                    "");
    } else if (locators->count == 0 && list[0] != '\0') {
        // Finding no locators is worth a warning only when transports were named. With an empty
        // alias list this case passes silently.
        DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_NO_UNICAST_TRANSPORT_LOCATORS_ss, list, "");
    }
    copyAliasList(alias_list, list);
    return result;
}

bool DDS_DiscoveryPeer_is_reachableI(OVXNetioConfigurator *configurator, const char *locator, const char *what,
                                     const char *method) {
    // A null locator counts as reachable so that it is not skipped here and the caller's own code
    // deals with it.
    if (locator == nullptr || OVXNetioConfigurator_hasTransportFor(configurator, locator)) {
        return true;
    }
    const std::string transport(locator, std::strstr(locator, "://") - locator);
    // True for a single transport name that is a known alias. A list such as "udpv4,shmem"
    // contains a comma and is not looked up.
    const bool builtin =
        transport.find(',') == std::string::npos && OVXNetioTransportAlias_lookup(transport.c_str()) != nullptr;
    // A builtin transport that is not installed is reported at the lower local level, since the
    // default peers name transports that a participant may well have switched off. Any other name
    // may be a typing error and gets a warning.
    DDSLog_paramString(builtin ? OVX_LOG_BIT_LOCAL : OVX_LOG_BIT_WARN, DDS_QOS_SUBMODULE, method,
                       "%s %s skipped: no installed transport can reach it\n", what, locator);
    return false;
}

// Turns each multicast receive address into locators of the record, all with the same port. Unlike
// the unicast version it takes no participant index, because the port is shared by the whole
// domain.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_multicast_locators(
    const DDS_DiscoveryQosPolicy *self, PRESLocatorQosPolicy *locators, char *alias_list,
    const DDS_RtpsWellKnownPorts_t *well_known_ports, DDS_Long domain_id, OVXNetioConfigurator *configurator,
    REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DiscoveryQosPolicy_to_multicast_locators";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(locators, DDS_QOS_SUBMODULE, METHOD_NAME, "locators") ||
        DDS_Argument_isMissingI(well_known_ports, DDS_QOS_SUBMODULE, METHOD_NAME, "well_known_ports")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    locators->count = 0;
    DDS_TransportSelectionQosPolicy_AliasList list;
    DDS_ReturnCode_t result = discoveryAliases(self, list, METHOD_NAME);
    if (result != DDS_RETCODE_OK) {
        copyAliasList(alias_list, list);
        return result;
    }
    const DDS_UnsignedLong port =
        ddstransport::multicastPort(*well_known_ports, domain_id, well_known_ports->builtin_multicast_port_offset);
    const OVXNetioLocatorOptions options{1, 0, 1, 0};
    const DDS_Long length = DDS_StringSeq_get_length(&self->multicast_receive_addresses);
    for (DDS_Long i = 0; i < length; ++i) {
        const char *address = DDS_StringSeq_get(&self->multicast_receive_addresses, i);
        // An address without an installed transport is left out, and this does not change the
        // result.
        if (!DDS_DiscoveryPeer_is_reachableI(configurator, address, "multicast receive address", METHOD_NAME)) {
            continue;
        }
        // Kept so that the comparison after the call can tell whether this address added anything.
        const DDS_Long before = locators->count;
        int excess = 0;
        if (!OVXNetioConfigurator_populateLocatorsFromLocatorString(configurator, &excess, &locators->count,
                                                                    locators->locators, 1, address, port, list,
                                                                    &options, worker)) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                                      OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "Locators for multicast peer %s.",
                                      address != nullptr ? address : "(null)");
            result = DDS_RETCODE_ERROR;
            // Leaves the loop instead of returning, so that the alias list is still handed to the
            // caller below.
            break;
        }
        if (excess) {
            DDSLog_messageParamString(OVX_LOG_BIT_WARN, DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_IGNORE_TEMPLATE,
                                      "Too many multicast locators (>%d) for peer %s, some will be ignored.", 1,
                                      address);
            break;
        }
        // The call succeeded but added no locator, which means that no enabled transport fits the
        // address. The remaining addresses are still processed.
        if (locators->count == before) {
            DDSLog_messageParamString(OVX_LOG_BIT_WARN, DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_IGNORE_TEMPLATE,
                                      "None of the enabled transports can send to multicast peer %s.", address);
        }
    }
    copyAliasList(alias_list, list);
    return result;
}

extern "C" DDS_C_API void DDS_DiscoveryQosPolicy_save(const DDS_DiscoveryQosPolicy *self,
                                                      const DDS_DiscoveryQosPolicy *base, OVXXMLSaveContext *context) {
    // Writes nothing when an earlier step has already failed, or when the policy equals its base
    // and the block would say nothing new. Without a base the block is written.
    if (context == nullptr || context->error || self == nullptr ||
        (base != nullptr && DDS_DiscoveryQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("discovery", DDS_XMLHELPER_OPEN_BLOCK, context);
    DDS_XMLHelper_save_string_seq("enabled_transports", &self->enabled_transports,
                                  base != nullptr ? &base->enabled_transports : nullptr, DDS_BOOLEAN_FALSE, context);
    // The initial peers are passed without a base, unlike the other members. If the policy differs
    // from its base in any member, the helper has no base peers to compare these with.
    DDS_XMLHelper_save_string_seq("initial_peers", &self->initial_peers, nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_string_seq("multicast_receive_addresses", &self->multicast_receive_addresses,
                                  base != nullptr ? &base->multicast_receive_addresses : nullptr, DDS_BOOLEAN_FALSE,
                                  context);
    DDS_XMLHelper_save_long("metatraffic_transport_priority", self->metatraffic_transport_priority,
                            base != nullptr ? &base->metatraffic_transport_priority : nullptr, DDS_BOOLEAN_FALSE,
                            context);
    DDS_XMLHelper_save_bool("accept_unknown_peers", self->accept_unknown_peers,
                            base != nullptr ? &base->accept_unknown_peers : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("enable_endpoint_discovery", self->enable_endpoint_discovery,
                            base != nullptr ? &base->enable_endpoint_discovery : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("discovery", DDS_XMLHELPER_CLOSE_BLOCK, context);
}
