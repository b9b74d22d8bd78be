// Topic and endpoint security attributes, the names and classification of
// builtin endpoints that the plug-ins know, access checks of topics and
// remote endpoints, and their retry under the ROS forms of a topic name.
#include <cstring>
#include <string_view>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/rtps/WireIds.h"
#include "src/security/TrustPlugins.h"

using ddssecurity::kSubmodule;
using ddssecurity::logAt;
using ddssecurity::suffixLabel;
using ddssecurity::suffixText;

namespace {

// A failure on one form of a topic name may be followed by success on the next form, so it is
// logged at the caller's lower level. Only the last attempt is logged as an exception, because no
// retry comes after it.
std::uint32_t levelOf(DDS_Boolean finalAttempt, std::uint32_t lower) {
    return finalAttempt ? OVX_LOG_BIT_EXCEPTION : lower;
}

// The strings are literals with static lifetime, so the lookup can hand out the external pointer
// without a copy or a release.
struct NamePair {
    const char *internal;
    const char *external;
};
// Lookups scan from the top and compare whole strings. No external name in this table is also an
// internal one, so mapping a name twice gives the same result as mapping it once. checkRemote
// relies on this: it maps the candidate and getTopicSecAttributes then maps it again.
constexpr NamePair kExternalNames[] = {
    {"PRESServiceRequest", "DDSServiceRequest"},
    {"PRESServiceRequestSecure", "DDSServiceRequestSecure"},
    {"PRESInterParticipantTopic", "DCPSParticipantMessage"},
    {"PRESInterParticipantTopicSecure", "DCPSParticipantMessageSecure"},
    {"DISCParticipant", "DCPSParticipantMessage"},
    {"DISCParticipantProxy", "DDSParticipantProxy"},
    {"DISCParticipantState", "DDSParticipantState"},
    {"DISCPublication", "DCPSPublication"},
    {"DISCPublicationsSecure", "DCPSPublicationSecure"},
    {"DISCSubscription", "DCPSSubscription"},
    {"DISCSubscriptionSecure", "DCPSSubscriptionSecure"},
    {"DISCParticipantSecure", "DCPSParticipantSecure"},
    {"PRESTypeLookupServiceRequest", "DDSTypeLookupServiceRequest"},
    {"PRESTypeLookupServiceRequestSecure", "DDSTypeLookupServiceRequestSecure"},
    {"PRESTypeLookupServiceReply", "DDSTypeLookupServiceReply"},
    {"PRESTypeLookupServiceReplySecure", "DDSTypeLookupServiceReplySecure"},
};

// The type numbers use the same scale as TypedId, so a name and an entity id can be classified
// alike.
struct TypedName {
    const char *name;
    DDS_Long type;
};
// Names that kExternalNames renames are listed here only in their external form, so a caller has
// to map the name first. "DDSServiceRequest" gives 0, while "PRESServiceRequest" matches no row
// and gives 10.
constexpr TypedName kTypeByName[] = {
    {"DDSServiceRequest", 0},
    {"DCPSParticipantStatelessMessage", 0},
    {"DCPSParticipantMessage", 0},
    {"DCPSParticipant", 0},
    {"DISCParticipantBootstrap", 0},
    {"DISCParticipantConfig", 0},
    {"DDSParticipantProxy", 0},
    {"DDSParticipantState", 0},
    {"DCPSPublication", 0},
    {"DCPSSubscription", 0},
    {"DDSTypeLookupServiceRequest", 0},
    {"DDSTypeLookupServiceReply", 0},
    {"DCPSParticipantVolatileMessageSecure", 1},
    {"DCPSPublicationSecure", 2},
    {"DCPSSubscriptionSecure", 2},
    {"DCPSParticipantSecure", 2},
    {"DISCParticipantConfigSecure", 2},
    {"DDSServiceRequestSecure", 3},
    {"DCPSParticipantMessageSecure", 4},
    {"PRESInstanceStateDataResponseSecure", 5},
    {"DDS:Security:LogTopicV2", 6},
    {"DDS:Security:LogTopic", 6},
    {"DCPSEventStatusMonitoring", 7},
    {"DCPSPeriodicStatusMonitoring", 7},
    {"DCPSLoggingStatusMonitoring", 8},
    {"DDSTypeLookupServiceRequestSecure", 9},
    {"DDSTypeLookupServiceReplySecure", 9},
};

struct TypedId {
    DDS_UnsignedLong id;
    DDS_Long type;
};
// The whole 32-bit id has to match: 0x300c2 is type 0, but 0xff0003c2 is type 2.
// getEndpointSecAttributes picks the algorithm by id and not by name, so a new builtin endpoint
// needs a row here. Without one it is treated as type 10, or as type 5 if its low byte is 0x8c or
// 0x8d.
constexpr TypedId kTypeById[] = {
    {MIG_RTPS_ENTITYID_SEDP_TOPICS_WRITER, 0},
    {MIG_RTPS_ENTITYID_SEDP_TOPICS_READER, 0},
    {MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_WRITER, 0},
    {MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_READER, 0},
    {MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_WRITER, 0},
    {MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_READER, 0},
    {MIG_RTPS_ENTITYID_SPDP_BOOTSTRAP_WRITER, 0},
    {MIG_RTPS_ENTITYID_SPDP_BOOTSTRAP_READER, 0},
    {0x10182, 0},
    {MIG_RTPS_ENTITYID_SPDP_CONFIG_READER, 0},
    {MIG_RTPS_ENTITYID_SERVICE_REQUEST_WRITER, 0},
    {MIG_RTPS_ENTITYID_SERVICE_REQUEST_READER, 0},
    {MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_WRITER, 0},
    {MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_READER, 0},
    {MIG_RTPS_ENTITYID_STATELESS_WRITER, 0},
    {MIG_RTPS_ENTITYID_STATELESS_READER, 0},
    {0x300c2, 0},
    {0x300c7, 0},
    {0x400c2, 0},
    {0x400c7, 0},
    {MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER, 1},
    {MIG_RTPS_ENTITYID_VOLATILE_SECURE_READER, 1},
    {0xff0003c2, 2},
    {0xff0003c7, 2},
    {0xff0004c2, 2},
    {0xff0004c7, 2},
    {0xff010182, 2},
    {MIG_RTPS_ENTITYID_SPDP_CONFIG_SECURE_READER, 2},
    {0xff0101c2, 2},
    {MIG_RTPS_ENTITYID_SPDP_SECURE_READER, 2},
    {0xff020082, 3},
    {0xff020087, 3},
    {0xff0200c2, 4},
    {0xff0200c7, 4},
    {0x183, 7},
    {0x184, 7},
    {0x283, 7},
    {0x284, 7},
    {0x383, 8},
    {0x384, 8},
};

}  // namespace

// A name without a row comes back as the very pointer passed in, so the result is then valid only
// as long as the argument. Null gives null. The caller never owns the result.
extern "C" DDS_C_API const char *DDS_DomainParticipantTrustPlugins_getExternalTopicName(const char *topicName) {
    if (topicName == nullptr) {
        return nullptr;
    }
    for (const NamePair &p : kExternalNames) {
        if (std::strcmp(p.internal, topicName) == 0) {
            return p.external;
        }
    }
    return topicName;
}

// Null and unlisted names both give 10, the same value the lookup by id returns when nothing
// matches. The comparison is exact and case-sensitive.
extern "C" DDS_C_API DDS_Long DDS_DomainParticipantTrustPlugins_getEndpointTypeFromName(const char *topicName) {
    if (topicName != nullptr) {
        for (const TypedName &t : kTypeByName) {
            if (std::strcmp(t.name, topicName) == 0) {
                return t.type;
            }
        }
    }
    return 10;
}

extern "C" DDS_C_API DDS_Long DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(DDS_UnsignedLong entityId) {
    for (const TypedId &t : kTypeById) {
        if (t.id == entityId) {
            return t.type;
        }
    }
    // This runs only after the table had no match and ignores the upper 24 bits. For example,
    // 0x1238c ends in 0x8c and gives 5, while 0x12302 gives 10.
    const DDS_UnsignedLong low = entityId & 0xffu;
    return low == 0x8c || low == 0x8d ? 5 : 10;
}

// Returns 2 for a writer, 1 for a reader and 0 for any other kind. The label for log messages is
// set in every case and is "DR" for kind 0 too, so word must not be null.
DDS_Long DDS_DomainParticipantTrustPlugins_endpointKindFromOid(DDS_UnsignedLong entityId, const char **word) {
    // Dropping the top two bits of the kind byte makes builtin and user endpoints classify alike:
    // 0xc2 and 0x02 both become 2, a writer, and 0xc7 becomes 7, a reader.
    const DDS_UnsignedLong kind = entityId & 0x3fu;
    // Masking with 0x3e clears the lowest bit, so this test accepts both 2 and 3. Kind 12 is the
    // one further writer value.
    if ((kind & 0x3eu) == 2 || kind == 12) {
        *word = "DW";
        return 2;
    }
    *word = "DR";
    return kind == 4 || kind == 7 || kind == 13 || kind == 60 || kind == 61 ? 1 : 0;
}

bool DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                             DDS_SecurityException *exceptionCopy,
                                                             DDS_TopicSecurityAttributes *attributes,
                                                             DDS_SecurityHandle permissions, const char *topicName,
                                                             DDS_Boolean finalAttempt, REDAWorker *) {
    // Neither self nor its plugins pointer is tested here, so callers must make sure that both are
    // set, as checkCreateTopicImplWithArgs does before it calls.
    DDS_TrustAccessControlPlugin *access = &self->plugins->access_control;
    const char *external = DDS_DomainParticipantTrustPlugins_getExternalTopicName(topicName);
    DDS_SecurityException ex{};
    // Without the optional query every topic is unprotected.
    if (access->get_topic_sec_attributes == nullptr) {
        // Zeroed flags make the later checks succeed without asking the plug-in: both checkRemote
        // and checkCreateTopicImplWithArgs return 1 when the flags they test are clear.
        std::memset(attributes, 0, sizeof *attributes);
        return true;
    }
    if (access->get_topic_sec_attributes(access, permissions, external, attributes, finalAttempt, &ex)) {
        return true;
    }
    // The caller's exception is written only on failure. Logging below uses the local one, so the
    // message carries the plug-in's text even when the caller passed null.
    if (exceptionCopy != nullptr) {
        *exceptionCopy = ex;
    }
    logAt(levelOf(finalAttempt, OVX_LOG_BIT_REMOTE), "DDS_DomainParticipantTrustPlugins_getTopicSecAttributes",
          OVX_LOG_FAILED_TO_GET_TEMPLATE, "\"%s\" topic's security attributes.%s%s\n", external, suffixLabel(ex),
          suffixText(ex));
    return false;
}

// Has the signature that checkWithRosTopicNames expects of a check, so it can be run once for each
// form of a name. The arguments pointer must be a DDS_TrustTopicAttributesArgs; the cast can't
// detect another type. No exception is passed on, so the plug-in's reason for a failure goes only
// to the log.
int DDS_DomainParticipantTrustPlugins_getTopicSecAttributesWithArgs(DDS_DomainParticipantTrustPlugins *self,
                                                                    const char *candidate, DDS_Boolean finalAttempt,
                                                                    REDAWorker *worker, void *arguments) {
    auto *a = static_cast<DDS_TrustTopicAttributesArgs *>(arguments);
    return DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(self, nullptr, a->attributes, a->permissions,
                                                                   candidate, finalAttempt, worker)
               ? 1
               : 0;
}

int DDS_DomainParticipantTrustPlugins_checkCreateTopicImplWithArgs(DDS_DomainParticipantTrustPlugins *self,
                                                                   const char *candidate, DDS_Boolean finalAttempt,
                                                                   REDAWorker *worker, void *arguments) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_checkCreateTopicImplWithArgs";
    // A participant without plug-ins has no access control to ask, so creation is allowed. This
    // must come before the attribute query, which dereferences both pointers.
    if (self == nullptr || self->plugins == nullptr) {
        return 1;
    }
    auto *a = static_cast<DDS_TrustCheckCreateTopicArgs *>(arguments);
    DDS_TopicSecurityAttributes topic{};
    if (!DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(self, nullptr, &topic, a->security->permissionsHandle,
                                                                 candidate, finalAttempt, worker)) {
        // getTopicSecAttributes has already logged the plug-in's reason. This entry adds which
        // check failed and names the candidate as it was passed in, before any mapping to its
        // external name.
        logAt(levelOf(finalAttempt, OVX_LOG_BIT_LOCAL), METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
              "\"%s\" topic's security attributes.\n", candidate);
        return 0;
    }
    if (!(topic.flags[0] && topic.flags[1])) {
        return 1;
    }
    DDS_TrustAccessControlPlugin *access = &self->plugins->access_control;
    DDS_SecurityException ex{};
    return access->check_create_topic(access, a->security->permissionsHandle, a->domainId, candidate, a->qos,
                                      finalAttempt, &ex)
               ? 1
               : 0;
}

namespace {

// The remote endpoint checks, writer and reader alike: topic attributes,
// then the plug-in's check when the attributes ask for it.
int checkRemote(DDS_DomainParticipantTrustPlugins *self, const char *candidate, DDS_Boolean finalAttempt,
                REDAWorker *worker, void *arguments, bool writer) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_checkRemoteEndpointWithArgs";
    auto *a = static_cast<DDS_TrustCheckRemoteEndpointArgs *>(arguments);
    // The builtin topic data is what the plug-in's remote check receives, so it has to carry the
    // form of the name being tried now. Writer and reader data are different structures, hence the
    // separate casts; the writer argument must agree with the type behind data.
    char **topicName = writer ? &static_cast<DDS_PublicationBuiltinTopicData *>(a->data)->topic_name
                              : &static_cast<DDS_SubscriptionBuiltinTopicData *>(a->data)->topic_name;
    *topicName = const_cast<char *>(candidate);
    const char *external = DDS_DomainParticipantTrustPlugins_getExternalTopicName(candidate);
    DDS_TopicSecurityAttributes topic{};
    // The topic query uses the local permissions handle, while the endpoint check further down
    // uses the remote one. Mixing them up would judge the remote endpoint by the wrong
    // permissions.
    if (!DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(
            self, a->exception, &topic, a->security->permissionsHandle, external, finalAttempt, worker)) {
        logAt(levelOf(finalAttempt, OVX_LOG_BIT_REMOTE), METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
              "Topic \"%s\" security attributes.", candidate);
        return 0;
    }
    // A remote writer is checked only if flags[1] is set, a remote reader only if flags[0] is set.
    // With flags[0] set and flags[1] clear, a remote writer passes at once, while a remote reader
    // still goes to the plug-in.
    if (!topic.flags[writer ? 1 : 0]) {
        return 1;
    }
    DDS_TrustAccessControlPlugin *access = &self->plugins->access_control;
    DDS_SecurityException local{};
    // The plug-in needs somewhere to write its reason, so a local exception stands in when the
    // caller gave none. Clearing it first keeps text left by an earlier candidate from being taken
    // for the reason of this one.
    DDS_SecurityException *ex = a->exception != nullptr ? a->exception : &local;
    *ex = {};
    const DDS_Boolean allowed =
        writer ? access->check_remote_datawriter(access, a->remotePermissions, a->domainId, a->data, finalAttempt, ex)
               : access->check_remote_datareader(access, a->remotePermissions, a->domainId, a->data, nullptr,
                                                 finalAttempt, ex);
    return allowed ? 1 : 0;
}

}  // namespace

int DDS_DomainParticipantTrustPlugins_checkRemoteDataWriterWithArgs(DDS_DomainParticipantTrustPlugins *self,
                                                                    const char *candidate, DDS_Boolean finalAttempt,
                                                                    REDAWorker *worker, void *arguments) {
    return checkRemote(self, candidate, finalAttempt, worker, arguments, true);
}

int DDS_DomainParticipantTrustPlugins_checkRemoteDataReaderWithArgs(DDS_DomainParticipantTrustPlugins *self,
                                                                    const char *candidate, DDS_Boolean finalAttempt,
                                                                    REDAWorker *worker, void *arguments) {
    return checkRemote(self, candidate, finalAttempt, worker, arguments, false);
}

bool DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                                   DDS_EndpointTrustAttributes *attributes,
                                                                   DDS_Long endpointKind, DDS_SecurityException *ex) {
    DDS_TrustAccessControlPlugin *access = &self->plugins->access_control;
    DDS_SecurityException local{};
    DDS_SecurityException *e = ex != nullptr ? ex : &local;
    // Only kind 1 selects the reader call; every other value goes to the writer call. The
    // attributes have to go back through the call that matches the one they came from.
    const bool reader = endpointKind == 1;
    const DDS_Boolean ok = reader ? access->return_datareader_sec_attributes(access, attributes, e)
                                  : access->return_datawriter_sec_attributes(access, attributes, e);
    if (!ok) {
        logAt(OVX_LOG_BIT_EXCEPTION, "DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes",
              OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s security attributes.%s%s\n", reader ? "DR" : "DW", suffixLabel(*e),
              suffixText(*e));
    }
    return ok;
}

// On success the caller holds attributes obtained from the plug-in and gives them back later with
// returnEndpointSecAttributes. On failure they have already been given back here, so the caller
// must not return them again.
bool DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                                DDS_EndpointTrustAttributes *attributes,
                                                                const DDS_UnsignedLong algorithms[4],
                                                                DDS_SecurityHandle permissions, const char *topicName,
                                                                DDS_UnsignedLong entityId, DDS_Boolean finalAttempt,
                                                                REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes";
    DDS_TrustAccessControlPlugin *access = &self->plugins->access_control;
    const char *external = DDS_DomainParticipantTrustPlugins_getExternalTopicName(topicName);
    const char *word = "DR";
    const DDS_Long kind = DDS_DomainParticipantTrustPlugins_endpointKindFromOid(entityId, &word);
    DDS_SecurityException ex{};
    const DDS_Boolean ok =
        kind == 2 ? access->get_datawriter_sec_attributes(access, permissions, external, attributes, finalAttempt, &ex)
                  : access->get_datareader_sec_attributes(access, permissions, external, attributes, finalAttempt, &ex);
    const DDS_Long returnKind = kind == 1 ? 1 : 0;
    // Every failure path below runs this before it returns false. It has its own exception, and a
    // failed return is only logged, since the function is already reporting failure.
    auto giveBack = [&] {
        DDS_SecurityException rex{};
        if (!DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(self, attributes, returnKind, &rex)) {
            logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Security attributes.%s%s\n",
                  suffixLabel(rex), suffixText(rex));
        }
    };
    if (!ok) {
        logAt(levelOf(finalAttempt, OVX_LOG_BIT_LOCAL), METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
              "%s access control security attributes.%s%s\n", word, suffixLabel(ex), suffixText(ex));
        giveBack();
        return false;
    }
    const bool protectedEndpoint = attributes->flags[4] || attributes->flags[5];
    // Comparing the external name catches "PRESServiceRequest" as well. The secure variant is a
    // different string and isn't affected. The error is logged as an exception whatever
    // finalAttempt says, because it is a contradiction in the configuration and not a name that
    // didn't match.
    if (protectedEndpoint && std::strcmp(external, "DDSServiceRequest") == 0) {
        logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
              "Inconsistent endpoint attributes: Service Request topic does not support security.%s%s\n", "", "");
        giveBack();
        return false;
    }
    // This topic carries the authentication handshake, which takes place before any keys have been
    // exchanged, so its endpoints can't be protected.
    if (protectedEndpoint && std::strcmp(external, "DCPSParticipantStatelessMessage") == 0) {
        logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
              "Inconsistent endpoint attributes: Participant Stateless Message topicdoes not support security.%s%s\n",
              "", "");
        giveBack();
        return false;
    }
    // The caller's array holds the mask at index 0 and three algorithms after it. The mask is set
    // before the switch because every type except 0 keeps it. Both fields are written only after
    // the plug-in has filled the attributes, so they replace whatever it put there.
    attributes->algorithm_mask = algorithms[0];
    // Type 1 takes algorithms[2], types 2, 3, 4 and 9 take algorithms[1], and the rest take
    // algorithms[3]. For example, 0xff0003c2 is type 2 and gets algorithms[1], while 0x102 has no
    // row, is type 10 and gets algorithms[3].
    switch (DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(entityId)) {
        case 0:
            attributes->algorithm_mask = 0;
            attributes->algorithm = 0;
            break;
        case 1:
            attributes->algorithm = algorithms[2];
            break;
        case 2:
        case 3:
        case 4:
        case 9:
            attributes->algorithm = algorithms[1];
            break;
        default:
            attributes->algorithm = algorithms[3];
            break;
    }
    return true;
}

int DDS_DomainParticipantTrustPlugins_getEndpointSecAttributesWithArgs(DDS_DomainParticipantTrustPlugins *self,
                                                                       const char *candidate, DDS_Boolean finalAttempt,
                                                                       REDAWorker *worker, void *arguments) {
    auto *a = static_cast<DDS_TrustEndpointAttributesArgs *>(arguments);
    return DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(
               self, a->attributes, a->algorithms, a->permissions, candidate, a->entityId, finalAttempt, worker)
               ? 1
               : 0;
}

// ---- Forms of the endpoint attributes ---------------------------------------------------------------

namespace {
// Gives the mask bit for each index of the flags array. The order isn't ascending: index 3 maps to
// 0x40 and indexes 4 to 6 to 0x8, 0x10 and 0x20. Flags 0 and 3 together give 0x41 besides the
// valid bit. Both conversions use this table, so a change here keeps them in step.
constexpr DDS_UnsignedLong kFlagBits[7] = {0x1, 0x2, 0x4, 0x40, 0x8, 0x10, 0x20};
}

bool DDS_EndpointTrustAttributes_toSecAttributes(PRESEndpointSecurityAttributes *out,
                                                 const DDS_EndpointTrustAttributes *in) {
    std::memset(out, 0, sizeof *out);
    // The valid bit is set even when no flag is, so that a mask meaning "nothing protected" can be
    // told from one that was never filled in. The reverse conversion ignores the flag bits without
    // it.
    out->mask = ddssecurity::kMaskValid;
    for (int i = 0; i < 7; ++i) {
        if (in->flags[i]) {
            out->mask |= kFlagBits[i];
        }
    }
    out->pluginAttributes = in->plugin_endpoint_attributes;
    // A sequence without the marker was never initialized and its contents can't be relied on, so
    // properties stays null from the memset above.
    if (in->properties.init_marker == DDS_SEQUENCE_MAGIC_NUMBER) {
        // The heap structure passes to the caller through out->properties. If the allocation
        // fails, the mask and plug-in attributes are already set but the algorithm fields are
        // still zero, so the result must not be used after false.
        auto *copy = OVXOsapiHeap_allocateStructure<DDS_PropertySeq>("struct PRESDDSSequence");
        if (copy == nullptr) {
            DDSLog_exception(kSubmodule, "DDS_EndpointTrustAttributes_toSecAttributes", OVX_LOG_MALLOC_FAILURE_d, 56);
            return false;
        }
        // The copy shares the sequence's buffers.
        std::memcpy(copy, &in->properties, sizeof *copy);
        out->properties = copy;
    }
    out->algorithm = in->algorithm;
    out->algorithmMask = in->algorithm_mask;
    return true;
}

bool DDS_EndpointTrustAttributes_fromSecAttributes(DDS_EndpointTrustAttributes *out,
                                                   const PRESEndpointSecurityAttributes *in) {
    std::memset(out, 0, sizeof *out);
    // Needed because a zeroed sequence isn't an initialized one. When the input has no properties,
    // this leaves a valid empty sequence.
    DDS_PropertySeq_initialize(&out->properties);
    if ((in->mask & ddssecurity::kMaskValid) != 0) {
        for (int i = 0; i < 7; ++i) {
            out->flags[i] = (in->mask & kFlagBits[i]) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
    }
    out->plugin_endpoint_attributes = in->pluginAttributes;
    if (in->properties != nullptr) {
        // Only the sequence structure is copied, so its buffers are shared with the input and must
        // not be released through both. The pointer has to refer to a DDS_PropertySeq.
        std::memcpy(&out->properties, in->properties, sizeof out->properties);
    }
    out->algorithm = in->algorithm;
    out->algorithm_mask = in->algorithmMask;
    return true;
}

// ---- ROS names ---------------------------------------------------------------------------------------

int DDS_DomainParticipantTrustPlugins_checkWithRosTopicNames(DDS_DomainParticipantTrustPlugins *self,
                                                             const char *topicName,
                                                             const PRESSequenceString *candidates,
                                                             DDS_UnsignedLong rosFlags, DDS_TrustRosCheck check,
                                                             REDAWorker *worker, void *arguments) {
    // A ready list of candidates takes precedence; topicName and rosFlags are then not used.
    // Otherwise the forms are generated one at a time below. Either way the first non-zero result
    // ends the search, and 0 means that no form passed.
    if (candidates != nullptr && candidates->length > 0) {
        std::size_t used = 0;
        for (const char *name = PRESSequenceString_getNextString(candidates, nullptr); name != nullptr;
             name = PRESSequenceString_getNextString(candidates, name)) {
            // The length counts characters including each terminator, not strings. With "rt/chat"
            // and "chat" it is 8 + 5 = 13: after the first name used is 8 and a retry remains,
            // after the second it is 13 and the attempt is final.
            used += std::strlen(name) + 1;
            const DDS_Boolean finalAttempt = used >= candidates->length ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            if (const int result = check(self, name, finalAttempt, worker, arguments); result != 0) {
                return result;
            }
        }
        return 0;
    }
    char buffer[256];
    int state = 0;
    while (state < 5) {
        // The call advances state as well as filling the buffer, and the loop ends only through
        // that. So state has to be read after the call: once it has reached 5, the form just
        // produced is the last one, and the check below is told so.
        if (!PRESParticipant_getValidRosTopicName(buffer, &state, sizeof buffer, rosFlags, topicName, worker)) {
            logAt(OVX_LOG_BIT_EXCEPTION, "DDS_DomainParticipantTrustPlugins_checkWithRosTopicNames",
                  OVX_LOG_FAILED_TO_GET_TEMPLATE, "ros topic name for topic name: %s", topicName);
            return 0;
        }
        if (const int result =
                check(self, buffer, state >= 5 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, worker, arguments);
            result != 0) {
            return result;
        }
    }
    return 0;
}

void DDS_DomainParticipantTrustPlugins_configureRosEndpointSecurity(PRESEndpointSecurityAttributes *attributes,
                                                                    DDS_UnsignedLong participantRosFlags,
                                                                    const DDS_PropertyQosPolicy *properties,
                                                                    DDS_Octet entityKind) {
    // The top two bits mark builtin and vendor-specific entities, and 0x3c to 0x3f are excluded as
    // well. For these rosFlags is left exactly as the caller had it, not cleared.
    if ((entityKind & 0xc0u) != 0 || (entityKind >= 0x3c && entityKind <= 0x3f)) {
        return;
    }
    DDS_UnsignedLong flags = participantRosFlags;
    DDS_Boolean value = DDS_BOOLEAN_FALSE;
    // An endpoint's own property overrides the participant: false clears all the flags, and true
    // adds 0x1 and 0x2 to the inherited ones. If the lookup fails, the participant's flags apply
    // unchanged.
    if (DDS_PropertyQosPolicyHelper_lookup_boolean_property(properties, &value, "dds.ros.enable_interoperability",
                                                            DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK) {
        if (!value) {
            attributes->rosFlags = 0;
            return;
        }
        flags |= 0x3;
    }
    attributes->rosFlags = flags;
    // Without bit 0x1 the mangling property has no effect, so it isn't looked up.
    if ((flags & 0x1) == 0) {
        return;
    }
    DDS_Boolean mangled = DDS_BOOLEAN_TRUE;
    if (DDS_PropertyQosPolicyHelper_lookup_boolean_property(
            properties, &mangled, "dds.ros.use_mangled_names_as_default", DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        return;
    }
    // Bit 0x4 is added when bit 0x2 and the property agree, both on or both off. Flags 0x3 become
    // 0x7 with mangled true and stay 0x3 with false; flags 0x1 become 0x5 with false and stay 0x1
    // with true.
    if (((flags & 0x2) != 0) == (mangled != 0)) {
        attributes->rosFlags |= 0x4;
    }
}
