// The local participant's security state: identity, permissions, tokens,
// attributes and their cross-checks, the crypto registration, protection
// overheads, the ROS naming mode and the permission-checking pools.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "src/security/TrustPlugins.h"

using ddssecurity::kSubmodule;
using ddssecurity::logAt;
using ddssecurity::suffixLabel;
using ddssecurity::suffixText;

namespace {

// Builds the local participant's security state by driving the authentication, access control and
// interceptor plug-ins through one fixed sequence. LocalStateBuild carries that sequence: a
// validated identity yields permissions, permissions yield attributes and tokens, and identity,
// permissions and attributes together yield the crypto registration. Results land in the caller's
// handles, token data, core attribute record, overheads and participant key, while the
// permission-checking pools go into the plug-in object. The steps share flags recording which
// plug-in loans are outstanding, so that a failing step can hand back exactly those. After success
// the tokens stay with the caller until they are returned through the separate function for that
// purpose.
constexpr const char *kGetState = "DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState";
constexpr std::uint64_t kOverheadLimit = 1000000;
// What one receiver-specific MAC adds to a protected message.
constexpr std::uint64_t kReceiverMacOctets = 20;
// What protection adds at least to a submessage and to an RTPS message.
constexpr DDS_UnsignedLong kSubmessageBaseOverhead = 56;
constexpr DDS_UnsignedLong kRtpsMessageBaseOverhead = 80;

// The structure is cleared before its property sequence is initialised; the other order would wipe
// the sequence's initial state. The five algorithm pairs repeat, in the same order, the initial
// values of LocalStateBuild::algorithms_, so a change to one belongs in the other as well.
void initialAttributes(DDS_ParticipantTrustAttributes *a) {
    std::memset(a, 0, sizeof *a);
    a->further_protection = DDS_BOOLEAN_TRUE;
    DDS_PropertySeq_initialize(&a->properties);
    a->trust_chain = {7, 4};
    a->message_auth = {5, 4};
    a->key_establishment = {3, 2};
    a->symmetric_cipher = {3, 2};
    a->fifth = {2, 2};
    a->value_120 = 2;
    a->value_124 = 2;
}

// The ROS naming flags from the participant's properties; false when they
// are inconsistent.
bool rosFlags(const DDS_DomainParticipantQos *qos, DDS_UnsignedLong *flags) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_configureRosParticipantSecurity";
    // A missing property is not an error. Each caller starts its variable at the same value it
    // passes as the default, so the variable holds that default whether or not the lookup writes
    // it.
    auto read = [&](const char *name, DDS_Boolean def, DDS_Boolean *out) {
        const DDS_ReturnCode_t rc = DDS_PropertyQosPolicyHelper_lookup_boolean_property(&qos->property, out, name, def);
        if (rc != DDS_RETCODE_OK && rc != DDS_RETCODE_NO_DATA) {
            logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "participant property (%s)",
                  name);
            return false;
        }
        return true;
    };
    DDS_Boolean interop = DDS_BOOLEAN_FALSE;
    DDS_Boolean demangle = DDS_BOOLEAN_FALSE;
    *flags = 0;
    if (!read("dds.ros.enable_interoperability", DDS_BOOLEAN_FALSE, &interop) ||
        !read("dds.ros.demangle_topic_and_type_names", DDS_BOOLEAN_FALSE, &demangle)) {
        return false;
    }
    // The two modes exclude each other, so past this point at most one of them is set and
    // kRosInteroperability alone tells them apart.
    if (interop && demangle) {
        logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
              "%s and %s cannot both be set to true on a participant", "dds.ros.enable_interoperability",
              "dds.ros.demangle_topic_and_type_names");
        return false;
    }
    using namespace ddssecurity;
    if (demangle) {
        *flags |= kRosNames;
    }
    if (interop) {
        *flags |= kRosNames | kRosInteroperability;
    }
    // The default-form property is looked up only when one of the ROS modes is on. Without them,
    // even an unreadable value for it goes unnoticed and the flags stay 0.
    if ((*flags & kRosNames) != 0) {
        DDS_Boolean mangled = DDS_BOOLEAN_TRUE;
        if (!read("dds.ros.use_mangled_names_as_default", DDS_BOOLEAN_TRUE, &mangled)) {
            return false;
        }
        // Equality marks a default that differs from the mode's own. With interoperability on,
        // use_mangled_names_as_default = true sets the flag and false leaves it clear; with
        // demangling on, it is false that sets the flag and true that leaves it clear.
        if (((*flags & kRosInteroperability) != 0) == (mangled != 0)) {
            *flags |= kRosOtherFormByDefault;
        }
    }
    return true;
}

// The three permission-checking pools.
bool initializePools(DDS_DomainParticipantTrustPlugins *self, const DDS_DomainParticipantQos *qos) {
    const DDS_DomainParticipantResourceLimitsQosPolicy &r = qos->resource_limits;
    struct Spec {
        DDS_BuiltinTopicDataPool **member;
        const DDS_AllocationSettings_t *allocation;
        const char *allocateText;
        const char *initializeText;
        const char *word;
        const char *method;
        // The meaning of each position depends on the pool: index 0 is a property list length for
        // participants but a user data length for writers and readers. The tables fill 6, 12 and
        // 11 entries, and aggregate initialisation sets the rest to zero. Reordering an entry
        // changes what the pool's users read.
        DDS_Long limits[14];
    };
    // The table is built on every call because its entries point into this particular plug-in
    // object and its QoS.
    const Spec specs[] = {
        {&self->participantPool,
         &r.remote_participant_allocation,
         "Participant builtin topic data pool (need %lu bytes).",
         "Participant builtin topic data pool.\n",
         "DP",
         "DDS_DomainParticipantTrustPlugins_initializeParticipantPool",
         {r.participant_property_list_max_length, r.participant_property_string_max_length,
          r.participant_user_data_max_length, r.transport_info_list_max_length, r.max_partitions,
          r.max_partition_cumulative_characters}},
        {&self->publicationPool,
         &r.remote_writer_allocation,
         "Publication builtin topic data pool (need %lu bytes).",
         "Publication builtin topic data pool.\n",
         "DW",
         "DDS_DomainParticipantTrustPlugins_initializePublicationPool",
         {r.writer_user_data_max_length, r.publisher_group_data_max_length, r.topic_data_max_length, r.max_partitions,
          r.max_partition_cumulative_characters, r.type_code_max_serialized_length, r.writer_property_list_max_length,
          r.writer_property_string_max_length, r.writer_data_tag_list_max_length, r.writer_data_tag_string_max_length,
          r.channel_seq_max_length, r.channel_filter_expression_max_length}},
        {&self->subscriptionPool,
         &r.remote_reader_allocation,
         "Subscription builtin topic data pool (need %lu bytes).",
         "Subscription builtin topic data pool.\n",
         "DR",
         "DDS_DomainParticipantTrustPlugins_initializeSubscriptionPool",
         {r.reader_user_data_max_length, r.subscriber_group_data_max_length, r.topic_data_max_length, r.max_partitions,
          r.max_partition_cumulative_characters, r.type_code_max_serialized_length, r.reader_property_list_max_length,
          r.reader_property_string_max_length, r.reader_data_tag_list_max_length, r.reader_data_tag_string_max_length,
          r.contentfilter_property_max_length}},
    };
    for (const Spec &s : specs) {
        // Each pool is stored in the plug-in object at the end of its own round, so when a later
        // allocation fails, the pointers from earlier rounds are already set.
        auto *pool = OVXOsapiHeap_allocateStructure<DDS_BuiltinTopicDataPool>("DDS_BuiltinTopicDataPool");
        if (pool == nullptr) {
            logAt(OVX_LOG_BIT_EXCEPTION, s.method, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, s.allocateText,
                  static_cast<unsigned long>(sizeof(DDS_BuiltinTopicDataPool)));
            logAt(OVX_LOG_BIT_EXCEPTION, "DDS_DomainParticipantTrustPlugins_initializePools",
                  OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "Remote %s permissions checking pool.\n", s.word);
            return false;
        }
        // The byte count comes from the destination, so Spec::limits must stay at least as large
        // as the pool's own array.
        std::memcpy(pool->limits, s.limits, sizeof pool->limits);
        pool->initialCount = s.allocation->initial_count;
        pool->maximalCount = s.allocation->max_count;
        // Only a maximum of exactly 0 turns the buffers off. A negative maximum, such as
        // DDS_LENGTH_UNLIMITED, counts as on.
        pool->buffersInitialized = s.allocation->max_count != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        *s.member = pool;
    }
    return true;
}

}  // namespace

// Hands back the two tokens a successful build left in the data, in the reverse of the order they
// were obtained. Failing to return the permissions token is logged and does not keep the identity
// token from being returned. The build itself does not use this on failure, because at that point
// it may hold only one of the tokens, or none.
void DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityTokens(DDS_DomainParticipantTrustPlugins *self,
                                                                            DDS_ParticipantSecurityData *data,
                                                                            REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityTokens";
    DDS_TrustPluginSuite *s = self->plugins;
    if (s == nullptr || data == nullptr) {
        return;
    }
    DDS_SecurityException ex{};
    if (!s->access_control.return_permissions_token(&s->access_control, &data->permissions_token, &ex)) {
        logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Permissions token.%s%s\n",
              suffixLabel(ex), suffixText(ex));
    }
    // Reset so that the text of a failed permissions return cannot reappear in the message about
    // the identity token.
    ex = {};
    if (!s->authentication.return_identity_token(&s->authentication, &data->identity_token, &ex)) {
        logAt(OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Identity token.%s%s\n",
              suffixLabel(ex), suffixText(ex));
    }
}

namespace {

// One attempt at the local state. The plug-ins hand out tokens, handles and
// attributes one step at a time; every step that fails gives back what the
// earlier ones took (fail), so the caller stops at the first false.
class LocalStateBuild {
public:
    // The plug-in suite is dereferenced here, so self->plugins must not be null. The caller's
    // handles are cleared at once, which lets fail give them back even when the very first step
    // fails; handles still held from an earlier build would be lost.
    LocalStateBuild(DDS_DomainParticipantTrustPlugins *self, DDS_LocalParticipantSecurityHandles *handles,
                    PRESParticipantSecurityAttributes *core, DDS_ParticipantSecurityData *data,
                    DDS_UnsignedLong domainId, const DDS_DomainParticipantQos *qos, REDAWorker *worker)
        : self_(self),
          handles_(handles),
          core_(core),
          data_(data),
          domainId_(domainId),
          qos_(qos),
          worker_(worker),
          auth_(&self->plugins->authentication),
          access_(&self->plugins->access_control),
          crypto_(&self->plugins->interceptor) {
        initialAttributes(&accessCopy_);
        authCopy_ = accessCopy_;
        DDS_DataHolder_initialize(&credential_);
        *handles_ = {};
    }
    // The credential serves only within the build, so it is finalised on success and failure alike
    // and needs no flag of its own.
    ~LocalStateBuild() { DDS_DataHolder_finalize(&credential_); }
    // A copy would finalise the same credential a second time and could return the same tokens
    // twice.
    LocalStateBuild(const LocalStateBuild &) = delete;
    LocalStateBuild &operator=(const LocalStateBuild &) = delete;

    bool identity(DDS_UnsignedLong participantKey[4]);
    bool attributes();
    bool coreAttributes();
    bool permissionTokens();
    bool registerCrypto();
    bool overheads(DDS_Long overheads[3]);
    bool finish();

private:
    template <typename... A>
    bool fail(const OVXLogMessageTemplate &t, const char *format, A... args);
    bool receiverMacOverhead(std::uint64_t *mac);

    DDS_DomainParticipantTrustPlugins *self_;
    DDS_LocalParticipantSecurityHandles *handles_;
    PRESParticipantSecurityAttributes *core_;
    DDS_ParticipantSecurityData *data_;
    DDS_UnsignedLong domainId_;
    const DDS_DomainParticipantQos *qos_;
    REDAWorker *worker_;
    DDS_TrustAuthenticationPlugin *auth_;
    DDS_TrustAccessControlPlugin *access_;
    DDS_TrustInterceptorPlugin *crypto_;
    // Holds what access control granted, and is the only copy given back to it. authCopy_ starts
    // as a duplicate that authentication may narrow, and is not returned separately.
    DDS_ParticipantTrustAttributes accessCopy_;
    DDS_ParticipantTrustAttributes authCopy_;
    // Position is meaning here: registerCrypto reads index 3 as the symmetric cipher and index 4
    // as the fifth pair.
    DDS_TrustAlgorithmRecord algorithms_{{{7, 4}, {5, 4}, {3, 2}, {3, 2}, {2, 2}}};
    DDS_DataHolder credential_;
    // Each of the three flags turns true only once the matching plug-in call has succeeded. A flag
    // set earlier would make fail return something that was never obtained.
    bool identityToken_ = false;
    bool permissionsToken_ = false;
    bool attributesHeld_ = false;
};

// True when inner has no bit that outer lacks: 5 within 7 passes, while 5 within 3 leaves bit 4
// over and fails. An empty inner mask passes, and the second member of the pairs is not compared.
bool subset(const DDS_TrustAlgorithmPair &inner, const DDS_TrustAlgorithmPair &outer) {
    return (inner.supported_mask & ~outer.supported_mask) == 0;
}

template <typename... A>
bool LocalStateBuild::fail(const OVXLogMessageTemplate &t, const char *format, A... args) {
    // The original error is logged before anything is undone, so it precedes any message from the
    // clean-up. The flags are not cleared on this path, so fail may run only once per build: a
    // step that sees false from a helper that already failed must pass it on without calling fail
    // again.
    logAt(OVX_LOG_BIT_EXCEPTION, kGetState, t, format, args...);
    if (attributesHeld_) {
        DDS_SecurityException rex{};
        if (!access_->return_participant_sec_attributes(access_, &accessCopy_, &rex)) {
            logAt(OVX_LOG_BIT_EXCEPTION, kGetState, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s security attributes.%s%s\n",
                  "DP", suffixLabel(rex), suffixText(rex));
        }
    }
    logAt(OVX_LOG_BIT_EXCEPTION, kGetState, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s",
          "Reverting local DP security state due to the errors.\n");
    DDS_SecurityException rex{};
    if (permissionsToken_ && !access_->return_permissions_token(access_, &data_->permissions_token, &rex)) {
        logAt(OVX_LOG_BIT_EXCEPTION, kGetState, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Permissions token.%s%s\n",
              suffixLabel(rex), suffixText(rex));
    }
    rex = {};
    if (identityToken_ && !auth_->return_identity_token(auth_, &data_->identity_token, &rex)) {
        logAt(OVX_LOG_BIT_EXCEPTION, kGetState, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Identity token.%s%s\n",
              suffixLabel(rex), suffixText(rex));
    }
    // Handles go last, because the tokens and attributes returned above were obtained through
    // them. Depending on the step that failed, some are still null, for example the crypto handle
    // when permissions were refused.
    DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityHandles(self_, handles_, worker_);
    // The sequences of the attribute copies belong to the plug-in's
    // return; ours are empty and hold nothing to free.
    return false;
}

// The local identity, whose adjusted key becomes the participant's, and its
// token.
bool LocalStateBuild::identity(DDS_UnsignedLong participantKey[4]) {
    DDS_SecurityException ex{};
    DDS_GUID_t candidate{};
    ddssecurity::guidToOctets(&candidate,
                              MIGRtpsGuid{participantKey[0], participantKey[1], participantKey[2], participantKey[3]});
    // Starts as zeros, so a plug-in that reports success without filling in the adjusted key is
    // caught by the zero test below.
    DDS_GUID_t adjusted{};
    // This call signals success with 0, whereas the other plug-in calls that report a status here
    // return true. A null identity counts as failure even with a result of 0, since later steps
    // depend on the handle.
    if (auth_->validate_local_identity(auth_, &handles_->identity, &adjusted, domainId_, qos_, &candidate, &ex) != 0 ||
        handles_->identity == nullptr) {
        return fail(OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE, "Local identity.%s%s\n", suffixLabel(ex), suffixText(ex));
    }
    MIGRtpsGuid key{};
    ddssecurity::guidFromOctets(&key, adjusted);
    participantKey[0] = key.hostId;
    participantKey[1] = key.appId;
    participantKey[2] = key.instanceId;
    participantKey[3] = key.objectId;
    // Bytes 0 to 11 are the first three 32-bit words, so the object id is left out: {0, 0, 0, 1}
    // is refused and {0, 0, 5, 0} is accepted. The caller's key has already been overwritten when
    // this fails.
    if (key.hostId == 0 && key.appId == 0 && key.instanceId == 0) {
        return fail(OVX_LOG_CONFIG_FAILURE_TEMPLATE,
                    "validate_local_identity is prohibited from outputting an adjusted_participant_key with all zeros "
                    "between bytes 0-11.%s%s\n",
                    suffixLabel(ex), suffixText(ex));
    }
    ex = {};
    if (!auth_->get_identity_token(auth_, &data_->identity_token, handles_->identity, &ex)) {
        return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "Identity token.%s%s\n", suffixLabel(ex), suffixText(ex));
    }
    identityToken_ = true;
    return true;
}

// The permissions and the attributes they grant, as access control and as
// authentication see them; the latter may only narrow the algorithms.
bool LocalStateBuild::attributes() {
    DDS_SecurityException ex{};
    handles_->permissions = access_->validate_local_permissions(access_, handles_->identity, domainId_, qos_, &ex);
    if (handles_->permissions == nullptr) {
        return fail(OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE, "Local permissions.%s%s\n", suffixLabel(ex), suffixText(ex));
    }
    ex = {};
    if (!access_->get_participant_sec_attributes(access_, &accessCopy_, handles_->permissions, domainId_, &ex)) {
        return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s access control security attributes.%s%s\n", "DP",
                    suffixLabel(ex), suffixText(ex));
    }
    // From here until finish, a failure has to give the attributes back to access control,
    // including a failure of the authentication call just below.
    attributesHeld_ = true;
    // Authentication starts from what was granted and edits its own copy, which leaves accessCopy_
    // intact both for the comparison and for its later return.
    authCopy_ = accessCopy_;
    ex = {};
    if (!auth_->set_participant_sec_attributes(auth_, &authCopy_, &ex)) {
        return fail(OVX_LOG_FAILED_TO_SET_TEMPLATE, "%s authentication security attributes.%s%s\n", "DP",
                    suffixLabel(ex), suffixText(ex));
    }
    // With 7 granted, authentication may answer 5 but not 8. The symmetric cipher is missing here
    // because it is the interceptor plug-in that settles it, in registerCrypto.
    if (!subset(authCopy_.trust_chain, accessCopy_.trust_chain) ||
        !subset(authCopy_.message_auth, accessCopy_.message_auth) ||
        !subset(authCopy_.key_establishment, accessCopy_.key_establishment)) {
        return fail(OVX_LOG_CONFIG_FAILURE_TEMPLATE,
                    "The Authentication Plugin should only provide a list of supported algorithms that is a subset of "
                    "the algorithms allowed by Access Control plugin. Access Control Plugin supported masks: "
                    "signature.message_auth.supported_mask=0x%08X, signature.trust_chain.supported_mask=0x%08X, "
                    "key_establishment.supported_mask=0x%08X. Authentication Plugin supported masks: "
                    "signature.message_auth.supported_mask=0x%08X, signature.trust_chain.supported_mask=0x%08X, "
                    "key_establishment.supported_mask=0x%08X.\n",
                    accessCopy_.message_auth.supported_mask, accessCopy_.trust_chain.supported_mask,
                    accessCopy_.key_establishment.supported_mask, authCopy_.message_auth.supported_mask,
                    authCopy_.trust_chain.supported_mask, authCopy_.key_establishment.supported_mask);
    }
    return true;
}

// The granted attributes in the core's form.
bool LocalStateBuild::coreAttributes() {
    if (accessCopy_.allow_unauthenticated_participants && accessCopy_.is_rtps_protected) {
        return fail(
            OVX_LOG_CONFIG_FAILURE_TEMPLATE,
            "is_rtps_axk_protected = TRUE is incompatible with allow_unauthenticated_participants = TRUE.%s%s\n", "",
            "");
    }
    // Everything the later steps write into the core record, such as the algorithm pairs and the
    // ROS flags, relies on this clearing having happened first. The conflict test stands before
    // it, so a refused combination leaves the record untouched.
    std::memset(core_, 0, sizeof *core_);
    self_->allowUnauthenticatedParticipants = accessCopy_.allow_unauthenticated_participants ? 1 : 0;
    core_->allowUnauthenticated = accessCopy_.allow_unauthenticated_participants ? 1 : 0;
    core_->isAccessProtected = accessCopy_.is_access_protected ? 1 : 0;
    DDS_Boolean mutableDiscovery = DDS_BOOLEAN_FALSE;
    // A readable property wins, even an explicit false while pre-shared key protection is on. Any
    // result other than DDS_RETCODE_OK falls back to whether that protection was granted, so here
    // a missing property does not simply mean false.
    core_->nonSecureDiscoveryMutable = DDS_PropertyQosPolicyHelper_lookup_boolean_property(
                                           &qos_->property, &mutableDiscovery,
                                           "dds.participant.trust_plugins.is_non_secure_participant_discovery_mutable",
                                           DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK
                                           ? (mutableDiscovery ? 1 : 0)
                                           : (accessCopy_.is_rtps_psk_protected ? 1 : 0);
    using namespace ddssecurity;
    // kMaskValid is set whatever was granted, so a participant with no protection at all still
    // differs from a cleared record.
    core_->mask = kMaskValid | (accessCopy_.is_rtps_protected ? kMaskRtpsProtected : 0) |
                  (accessCopy_.is_rtps_psk_protected ? kMaskPreSharedKeyProtected : 0) |
                  (accessCopy_.is_discovery_protected ? kMaskDiscoveryProtected : 0) |
                  (accessCopy_.is_liveliness_protected ? kMaskLivelinessProtected : 0) |
                  (accessCopy_.further_protection ? kMaskFurtherProtection : 0);
    core_->pluginAttributes = accessCopy_.plugin_participant_attributes;
    core_->value64 = accessCopy_.value_112;
    return true;
}

// Creation allowed, then the permissions credential (handed to
// authentication) and the permissions token.
bool LocalStateBuild::permissionTokens() {
    DDS_SecurityException ex{};
    // Permission to create the participant is settled before any credential or token is taken, so
    // a refusal leaves only the identity token, the attributes and the handles to give back.
    if (!access_->check_create_participant(access_, handles_->permissions, domainId_, qos_, &ex)) {
        return fail(OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s.%s%s\n", "DP", suffixLabel(ex), suffixText(ex));
    }
    ex = {};
    if (!access_->get_permissions_credential_token(access_, &credential_, handles_->permissions, &ex)) {
        return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "Local permissions credential token.%s%s\n", suffixLabel(ex),
                    suffixText(ex));
    }
    ex = {};
    // Needs the identity handle from the first step and the credential just obtained, which ties
    // the permissions to that identity inside the authentication plug-in.
    if (!auth_->set_permissions_credential_and_token(auth_, handles_->identity, &credential_, &ex)) {
        return fail(OVX_LOG_FAILED_TO_SET_TEMPLATE, "Local permissions credential token.%s%s\n", suffixLabel(ex),
                    suffixText(ex));
    }
    ex = {};
    if (!access_->get_permissions_token(access_, &data_->permissions_token, handles_->permissions, &ex)) {
        return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "Local permissions token.%s%s\n", suffixLabel(ex), suffixText(ex));
    }
    permissionsToken_ = true;
    return true;
}

// The crypto registration, whose ciphers must be among those granted, and
// the algorithms the core record keeps.
bool LocalStateBuild::registerCrypto() {
    DDS_SecurityException ex{};
    // The algorithm record goes in with its initial values and is read back afterwards, so entries
    // the plug-in leaves alone keep their defaults.
    handles_->crypto = crypto_->register_local_participant(crypto_, &algorithms_, handles_->identity,
                                                           handles_->permissions, &qos_->property, &accessCopy_, &ex);
    if (handles_->crypto == nullptr) {
        return fail(OVX_LOG_FAILED_TO_REGISTER_TEMPLATE, "Local %s.%s%s\n", "DP", suffixLabel(ex), suffixText(ex));
    }
    // With a grant of 3, a plug-in reporting 3 or 1 passes and one reporting 5 is refused. By then
    // the crypto handle is already set, so fail gives it back together with the others.
    if (!subset(algorithms_.pairs[3], accessCopy_.symmetric_cipher)) {
        return fail(OVX_LOG_CONFIG_FAILURE_TEMPLATE,
                    "The Interceptor Plugin's supported cryptographic algorithms (0x%08X) must be a subset of the "
                    "Access Control Plugin's supported cryptographic algorithms (0x%08X).",
                    algorithms_.pairs[3].supported_mask, accessCopy_.symmetric_cipher.supported_mask);
    }
    auto pair = [](std::uint32_t out[2], const DDS_TrustAlgorithmPair &in) {
        out[0] = in.supported_mask;
        out[1] = in.second;
    };
    // The core record combines two sources: the cipher and fifth pairs come from the interceptor
    // plug-in, while the signature and key establishment pairs come from authentication's narrowed
    // copy, not from the wider grant.
    pair(core_->symmetricCipher, algorithms_.pairs[3]);
    pair(core_->fifth, algorithms_.pairs[4]);
    pair(core_->trustChain, authCopy_.trust_chain);
    pair(core_->messageAuth, authCopy_.message_auth);
    pair(core_->keyEstablishment, authCopy_.key_establishment);
    core_->value72 = accessCopy_.value_120;
    // Both operations must be present; a plug-in that provides only the writer's or only the
    // reader's counts as having neither.
    core_->hasPreunregister =
        crypto_->preunregister_datawriter != nullptr && crypto_->preunregister_datareader != nullptr;
    return true;
}

// The room the receiver-specific MACs of the loaded crypto plug-in take,
// from its property (0 when it names none).
bool LocalStateBuild::receiverMacOverhead(std::uint64_t *mac) {
    *mac = 0;
    // The lookup takes two steps: the value of the first property is the prefix under which the
    // second is searched. If either is absent, the overhead stays 0 and the build goes on.
    const DDS_Property_t *load =
        DDS_PropertyQosPolicyHelper_lookup_property(&qos_->property, "com.ovx.serv.load_plugin");
    const DDS_Property_t *macs = load != nullptr
                                     ? DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(
                                           &qos_->property, load->value, "cryptography.max_receiver_specific_macs")
                                     : nullptr;
    if (macs == nullptr || macs->value == nullptr) {
        return true;
    }
    char *end = nullptr;
    // strtol reports overflow through errno but does not reset it on success, so a value left over
    // from an earlier call would make a valid count look out of range.
    errno = 0;
    const long count = std::strtol(macs->value, &end, 10);
    // The whole text must be one positive number: "4" gives 80 bytes, while "4x", "0", "-1" or an
    // empty text leave the overhead at 0 without failing the build.
    if (end != macs->value && *end == '\0' && errno == 0 && count > 0) {
        *mac = kReceiverMacOctets * static_cast<std::uint64_t>(count);
        // A count of 50000 gives exactly 1000000 and passes; 50001 gives 1000020 and is refused.
        // The limit also keeps the later casts to DDS_UnsignedLong from losing bits. In the
        // message the figure is capped at 32 bits to suit %u.
        if (*mac > kOverheadLimit) {
            return fail(OVX_LOG_PRECONDITION_TEMPLATE,
                        "Receiver-specific MAC address overhead is %u bytes, which exceeds limit of %u bytes.\n",
                        static_cast<unsigned>(*mac > 0xffffffffull ? 0xffffffffull : *mac),
                        static_cast<unsigned>(kOverheadLimit));
        }
    }
    return true;
}

// What protection adds to a submessage, to an RTPS message and to one
// protected with the pre-shared secret (0 for a protection not granted).
bool LocalStateBuild::overheads(DDS_Long overheads[3]) {
    std::uint64_t mac = 0;
    // The helper returns false only through fail, so everything has been given back already and a
    // second fail here would repeat those returns.
    if (!receiverMacOverhead(&mac)) {
        return false;
    }
    const DDS_TrustOverheadFunction submessageFns[] = {
        crypto_->get_transformed_datawriter_submessage_max_serialized_size,
        crypto_->get_transformed_datareader_submessage_max_serialized_size};
    // The count of 2 has to match the function array above. This overhead is worked out whether or
    // not any protection was granted, unlike the two that follow.
    overheads[0] = DDS_DomainParticipantTrustPlugins_getOverhead(
        qos_, "dds.participant.trust_plugins.metadata_protection.max_overhead", kSubmessageBaseOverhead,
        static_cast<DDS_UnsignedLong>(mac), crypto_, 2, submessageFns);
    // A negative result is the failure signal, so the value has to be tested as signed before
    // anyone uses it as a size.
    if (overheads[0] < 0) {
        return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Submessage overhead.\n");
    }
    overheads[1] = 0;
    if (accessCopy_.is_rtps_protected) {
        const DDS_TrustOverheadFunction fn[] = {crypto_->get_transformed_rtps_message_max_serialized_size};
        overheads[1] = DDS_DomainParticipantTrustPlugins_getOverhead(
            qos_, "dds.participant.trust_plugins.rtps_protection.max_overhead", kRtpsMessageBaseOverhead,
            static_cast<DDS_UnsignedLong>(mac), crypto_, 1, fn);
        if (overheads[1] < 0) {
            return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "RTPS message overhead.\n");
        }
    }
    overheads[2] = 0;
    if (accessCopy_.is_rtps_psk_protected) {
        // This operation may be absent from a plug-in's table, which matters only when pre-shared
        // key protection was granted. The test comes before the pointer is placed in the array
        // passed to getOverhead.
        if (crypto_->get_transformed_rtps_message_with_preshared_secret_max_serialized_size == nullptr) {
            return fail(OVX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                        "get_transformed_rtps_message_with_preshared_secret_max_serialized_size function is not set "
                        "while <rtps_psk_protection_kind> is enabled.\n");
        }
        const DDS_TrustOverheadFunction fn[] = {
            crypto_->get_transformed_rtps_message_with_preshared_secret_max_serialized_size};
        // Uses the same property and base overhead as ordinary RTPS protection, so one configured
        // maximum governs both results; only the plug-in function differs.
        overheads[2] = DDS_DomainParticipantTrustPlugins_getOverhead(
            qos_, "dds.participant.trust_plugins.rtps_protection.max_overhead", kRtpsMessageBaseOverhead,
            static_cast<DDS_UnsignedLong>(mac), crypto_, 1, fn);
        if (overheads[2] < 0) {
            return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "RTPS message overhead.\n");
        }
    }
    return true;
}

// The ROS naming mode and the permission pools, then the attributes go back
// to access control: the core record holds all it needs of them.
bool LocalStateBuild::finish() {
    if (!rosFlags(qos_, &core_->rosFlags)) {
        return fail(OVX_LOG_CONFIG_FAILURE_TEMPLATE, "%s", "ros participant security properties");
    }
    // Pools come after every plug-in check, so a configuration refused by an earlier step
    // allocates none.
    if (!initializePools(self_, qos_)) {
        return fail(OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s trust plugins permission pools.\n", "DP");
    }
    // Cleared before the call, not after it: if the return fails, fail would otherwise hand the
    // same attributes back a second time.
    attributesHeld_ = false;
    DDS_SecurityException ex{};
    if (!access_->return_participant_sec_attributes(access_, &accessCopy_, &ex)) {
        return fail(OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s security attributes.%s%s\n", "DP", suffixLabel(ex),
                    suffixText(ex));
    }
    return true;
}

}  // namespace

// participantKey is both input and output: it arrives as the candidate and leaves as the key
// adjusted by authentication. The overheads are ordered submessage, RTPS message, then RTPS
// message with the pre-shared secret. After a false result, none of the outputs should be relied
// on, since earlier steps may have written some of them.
bool DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(
    DDS_DomainParticipantTrustPlugins *self, DDS_LocalParticipantSecurityHandles *handles,
    PRESParticipantSecurityAttributes *core, DDS_ParticipantSecurityData *data, DDS_Long overheads[3],
    DDS_UnsignedLong participantKey[4], DDS_UnsignedLong domainId, const DDS_DomainParticipantQos *qos,
    REDAWorker *worker) {
    LocalStateBuild build(self, handles, core, data, domainId, qos, worker);
    // Short-circuit evaluation enforces the order: each step uses what the ones before it stored,
    // and the first false stops the chain after fail has undone the work. On success the handles
    // and tokens stay with the caller.
    return build.identity(participantKey) && build.attributes() && build.coreAttributes() && build.permissionTokens() &&
           build.registerCrypto() && build.overheads(overheads) && build.finish();
}
