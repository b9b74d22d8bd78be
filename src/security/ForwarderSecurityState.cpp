// Forwarders with logic of their own besides authentication: trusted
// tokens, access control and endpoint attributes, interceptor state tokens
// and key revisions.
#include <cstring>

#include "core/osapi/Heap.h"
#include "core/pres/participant/Participant.h"
#include "core/reda/FastBufferPool.h"
#include "src/security/ForwarderEngine.h"
#include "src/security/ForwarderSlots.h"

using namespace ddssecurity;

// ---- Trusted tokens -------------------------------------------------------------------------------

bool DDS_DomainParticipantTrustPlugins_forwardPopulateTrustedToken(PRESParticipant *participant, void *message,
                                                                   REDAFastBufferPool *tokenPool, bool fillHeader,
                                                                   DDS_Long kind, REDAWorker *) {
    // The new token is fetched into a holder from the pool before the message's data is touched,
    // so a failed fetch leaves the token the message already carried in place. Only then are the
    // holders exchanged and the old token released.
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_forwardPopulateTrustedToken";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    // Any kind other than the three must stop here. The selection below treats whatever is neither
    // the permissions nor the identity credential kind as the identity status kind, so an unknown
    // number would otherwise fetch a status token.
    if (kind != DDS_TRUST_MESSAGE_IDENTITY_CREDENTIAL_TOKEN && kind != DDS_TRUST_MESSAGE_IDENTITY_STATUS_TOKEN &&
        kind != DDS_TRUST_MESSAGE_PERMISSIONS_CREDENTIAL_TOKEN) {
        logAt(kError, METHOD_NAME, OVX_LOG_PRECONDITION_TEMPLATE, "Unexpected serviceId %d", static_cast<int>(kind));
        return false;
    }
    DDS_ParticipantGenericMessage *m = asMessage(message);
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    DDS_TrustAccessControlPlugin *access = &b.suite->access_control;
    // Without fillHeader the class id, source GUID and destination key stay as the caller left
    // them. The header is written before the token is fetched, so a later failure can leave a
    // message with a new header and its former data.
    if (fillHeader) {
        m->message_class_id = DDS_DomainParticipantTrustPluginsChannel_classIdOf(kind);
        MIGRtpsGuid self{};
        PRESParticipant_getGuid(participant, &self);
        guidToOctets(&m->message_identity.source_guid, self);
        std::memset(&m->destination_participant_key, 0, sizeof m->destination_participant_key);
    }
    // Until the loan below succeeds nothing but this local pointer refers to the holder, so each
    // early return from here on has to give it back to the pool.
    auto *fresh = static_cast<DDS_DataHolder *>(REDAFastBufferPool_getBufferWithSize(tokenPool, -1));
    if (fresh == nullptr) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "DataHolder.");
        return false;
    }
    PRESParticipantSecurity security{};
    PRESParticipant_getSecurity(participant, &security);
    using Get = DDS_Boolean (*)(void *, DDS_DataHolder *, DDS_SecurityHandle, DDS_SecurityException *);
    using Return = DDS_Boolean (*)(void *, DDS_DataHolder *, DDS_SecurityException *);
    // This flag picks the plug-in block, the function pair and the handle together, and the three
    // must agree. The permissions kind uses the access control plug-in with permissionsHandle,
    // while both identity kinds use the authentication plug-in with identityHandle. The block
    // travels as a void pointer so that one call site can serve both plug-ins.
    const bool permissions = kind == DDS_TRUST_MESSAGE_PERMISSIONS_CREDENTIAL_TOKEN;
    void *block = permissions ? static_cast<void *>(access) : static_cast<void *>(auth);
    const bool credential = kind == DDS_TRUST_MESSAGE_IDENTITY_CREDENTIAL_TOKEN;
    const Get get = permissions  ? access->get_permissions_credential_token
                    : credential ? auth->get_identity_credential_token
                                 : auth->get_identity_status_token;
    // The conditions mirror those for get, because a token has to go back through the partner of
    // the function that produced it.
    const Return giveBack = permissions  ? access->return_permissions_credential_token
                            : credential ? auth->return_identity_credential_token
                                         : auth->return_identity_status_token;
    DDS_SecurityException ex{};
    // After a failed get there is no token to hand back to the plug-in, so only the holder's
    // storage is returned.
    if (!get(block, fresh, permissions ? security.permissionsHandle : security.identityHandle, &ex)) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Local message token.%s%s", suffixLabel(ex),
              suffixText(ex));
        REDAFastBufferPool_returnBuffer(tokenPool, fresh);
        return false;
    }
    // The reference is taken while the sequence still has its buffer, since it can't be reached
    // through the sequence after the unloan. It is null when the message has no token yet, as on a
    // first fill.
    DDS_DataHolder *old = DDS_DataHolderSeq_get_length(&m->message_data) > 0
                              ? DDS_DataHolderSeq_get_reference(&m->message_data, 0)
                              : nullptr;
    // The new token stands in the message from here; the old one goes back
    // to its plug-in and, once taken, its storage to the pool. The message
    // keeps the new token whatever follows.
    // A holder the message borrowed from the pool and that holds no token
    // goes back to the pool now; one holding the old token goes back once
    // the plug-in has taken that token.
    DDS_DataHolder *lent = m->message_data.owned ? nullptr : DDS_DataHolderSeq_get_contiguous_buffer(&m->message_data);
    // A sequence accepts a loan only while it holds no memory, so the earlier loan has to end
    // before the fresh holder can be lent.
    DDS_DataHolderSeq_unloan(&m->message_data);
    // With one token in a borrowed buffer, lent and old are the same address, and returning it
    // here would put a holder into the pool whose token the plug-in has yet to release. With
    // length 0 old is null, so the empty holder goes back at once.
    if (lent != nullptr && lent != old) {
        REDAFastBufferPool_returnBuffer(tokenPool, lent);
    }
    // The sequence gets the single holder with length 1 and maximum 1. If that fails, the plug-in
    // takes its token back first and the pool gets the storage second, because giveBack still
    // works on the holder.
    if (!DDS_DataHolderSeq_loan_contiguous(&m->message_data, fresh, 1, 1)) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "DataHolderSeq reference [0]");
        ex = {};
        giveBack(block, fresh, &ex);
        REDAFastBufferPool_returnBuffer(tokenPool, fresh);
        return false;
    }
    bool ok = true;
    if (old != nullptr) {
        // The exception is cleared before each reuse, so that a logged text belongs to the call
        // that just failed and not to an earlier one.
        ex = {};
        if (giveBack(block, old, &ex)) {
            REDAFastBufferPool_returnBuffer(tokenPool, old);
        } else {
            logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Local message token.%s%s", suffixLabel(ex),
                  suffixText(ex));
            // A refusal is remembered but doesn't stop the function. False therefore doesn't mean
            // that the message is unchanged, since it already carries the new token at this point.
            ok = false;
        }
    }
    // The permissions credential token comes from access control, but the authentication plug-in
    // needs it too and receives it under the local identity handle. This runs last, once the token
    // is settled in the message, and a refusal here turns the result false without taking the
    // token out again.
    if (kind == DDS_TRUST_MESSAGE_PERMISSIONS_CREDENTIAL_TOKEN) {
        ex = {};
        if (!auth->set_permissions_credential_and_token(auth, security.identityHandle, fresh, &ex)) {
            logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_UPDATE_TEMPLATE,
                  "The permissions credential token in the authentication plugin.%s%s\n", suffixLabel(ex),
                  suffixText(ex));
            ok = false;
        }
    }
    return ok;
}

bool DDS_DomainParticipantTrustPlugins_forwardSetRemoteTrustedToken(PRESParticipant *participant, void *remote,
                                                                    void *message, DDS_Long kind, REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_forwardSetRemoteTrustedToken";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    SecurityActivity activity(false, "SET SECURITY STATE");
    // The token is looked up before the dispatch, so that an empty message ends here and no
    // plug-in is called with a null token.
    const DDS_DataHolder *token = firstToken(message);
    if (token == nullptr) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Remote trusted token.");
        return false;
    }
    DDS_SecurityException ex{};
    DDS_Boolean ok = DDS_BOOLEAN_FALSE;
    // Kinds 0 and 2 go to the authentication plug-in and kind 3 to access control, each with the
    // plug-in's own block as first argument. An unknown kind returns from the default branch
    // directly, so it doesn't also reach the failure report below, which would have no exception
    // text to show.
    switch (kind) {
        case 0:
            ok = b.suite->authentication.set_remote_identity_credential_token(&b.suite->authentication, remote, token,
                                                                              &ex);
            break;
        case 2:
            ok = b.suite->authentication.set_remote_identity_status_token(&b.suite->authentication, remote, token, &ex);
            break;
        case 3:
            ok = b.suite->access_control.set_remote_permissions_credential_token(&b.suite->access_control, remote,
                                                                                 token, &ex);
            break;
        default:
            logAt(kError, METHOD_NAME, OVX_LOG_PRECONDITION_TEMPLATE, "unexpected trusted token kind %d",
                  static_cast<int>(kind));
            return false;
    }
    if (!ok) {
        MIGRtpsGuid self{};
        PRESParticipant_getGuid(participant, &self);
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE,
              "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) trusted token.%s%s\n", "DP", self.hostId, self.appId,
              self.instanceId, suffixLabel(ex), suffixText(ex));
    }
    return ok;
}

// ---- Access control -------------------------------------------------------------------------------

namespace {

// Writer and reader alike: the remote endpoint's data, its topic's
// attributes, the plug-in's check, retried under the ROS forms.
bool checkRemoteEndpoint(PRESParticipant *participant, void *remotePermissions,
                         const PRESSecurityRemoteEndpoint *remote, bool writer, REDAWorker *worker) {
    const char *method = writer ? "DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter"
                                : "DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader";
    Bound b;
    // A null remote counts as a refusal, and nothing is logged for it here.
    if (!bind(participant, &b) || remote == nullptr) {
        return false;
    }
    SecurityActivity activity(true, "CHECK REMOTE %s", writer ? "DW" : "DR");
    PRESParticipantSecurity security{};
    PRESParticipant_getSecurity(participant, &security);
    const bool ros = (security.attributes.rosFlags & kRosNames) != 0;
    // Only the structure that matches the writer flag is initialised. The other one stays
    // untouched and must not be read or finalised, which is why the clean-up at the end branches
    // on the same flag.
    DDS_PublicationBuiltinTopicData publication;
    DDS_SubscriptionBuiltinTopicData subscription;
    void *data = nullptr;
    // The endpoint's GUID fills the key as four 32-bit words. The participant key below repeats
    // the first three and replaces the object id with the participant's entity id, so the two keys
    // share a prefix and name the same participant.
    DDS_BuiltinTopicKey_t key{
        {remote->guid.hostId, remote->guid.appId, remote->guid.instanceId, remote->guid.objectId}};
    DDS_BuiltinTopicKey_t participantKey{
        {remote->guid.hostId, remote->guid.appId, remote->guid.instanceId, MIG_RTPS_ENTITYID_PARTICIPANT}};
    if (writer) {
        // This form of initialisation allocates no strings, so type_name can point straight at the
        // remote's own text without leaking a buffer. The cast drops const only to fit the field's
        // type.
        DDS_PublicationBuiltinTopicData_initialize_no_string_allocI(&publication);
        publication.key = key;
        publication.participant_key = participantKey;
        publication.type_name = const_cast<char *>(remote->typeName);
        data = &publication;
    } else {
        DDS_SubscriptionBuiltinTopicData_initialize_no_string_allocI(&subscription);
        subscription.key = key;
        subscription.participant_key = participantKey;
        subscription.type_name = const_cast<char *>(remote->typeName);
        data = &subscription;
    }
    DDS_SecurityException ex{};
    // Everything that stays the same from one topic name to the next is gathered here, so the same
    // check function can be run again under another name with one pointer. The data and the
    // exception are shared by all attempts, and the exception must outlive them because it is read
    // for the log.
    DDS_TrustCheckRemoteEndpointArgs args{&security, static_cast<DDS_UnsignedLong>(b.head->domain_id), data,
                                          remotePermissions, &ex};
    auto check = writer ? DDS_DomainParticipantTrustPlugins_checkRemoteDataWriterWithArgs
                        : DDS_DomainParticipantTrustPlugins_checkRemoteDataReaderWithArgs;
    // The flag after the topic name is true when this is the only attempt and false when the ROS
    // forms may still follow.
    bool allowed = check(b.trust, remote->topicName, ros ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE, worker, &args) != 0;
    // The retry needs both a refusal and the ROS flag. Without kRosNames the first answer is
    // final. With it, an accepted name is not tried again, and after a refusal the answer for the
    // ROS forms replaces the first one.
    if (!allowed && ros) {
        allowed =
            DDS_DomainParticipantTrustPlugins_checkWithRosTopicNames(
                b.trust, remote->topicName, static_cast<const PRESSequenceString *>(remote->alternativeTopicNames),
                security.attributes.rosFlags, check, worker, &args) != 0;
    }
    if (!allowed) {
        logAt(kError, method, OVX_LOG_CONFIG_FAILURE_TEMPLATE, "Invalid remote %s configuration.%s%s\n",
              writer ? "DW" : "DR", suffixLabel(ex), suffixText(ex));
    }
    // The names were borrowed; nothing of them is freed.
    if (writer) {
        // Finalising would free the strings the structure points to, so the pointers are cleared
        // first. The topic name is cleared as well, although it isn't set in this function,
        // because the check receives the structure through the arguments and can write to it.
        publication.topic_name = nullptr;
        publication.type_name = nullptr;
        DDS_PublicationBuiltinTopicData_finalize(&publication);
    } else {
        subscription.topic_name = nullptr;
        subscription.type_name = nullptr;
        DDS_SubscriptionBuiltinTopicData_finalize(&subscription);
    }
    return allowed;
}

}  // namespace

bool DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter(PRESParticipant *participant,
                                                                    void *remotePermissions,
                                                                    const PRESSecurityRemoteEndpoint *remote,
                                                                    REDAWorker *worker) {
    return checkRemoteEndpoint(participant, remotePermissions, remote, true, worker);
}

bool DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader(PRESParticipant *participant,
                                                                    void *remotePermissions,
                                                                    const PRESSecurityRemoteEndpoint *remote,
                                                                    REDAWorker *worker) {
    return checkRemoteEndpoint(participant, remotePermissions, remote, false, worker);
}

bool DDS_DomainParticipantTrustPlugins_forwardCheckUpdatedRemoteParticipantAccess(
    PRESParticipant *participant, void *remotePermissions, const MIGRtpsGuidPrefix *remote,
    const PRESParticipantSecurityAttributes *local, const void *remoteData, REDAWorker *) {
    static const char *const METHOD_NAME =
        "DDS_DomainParticipantTrustPlugins_forwardCheckUpdatedRemoteParticipantAccess";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    SecurityActivity activity(true, "GET SECURITY STATE");
    // Without access protection the remote is accepted and the plug-in isn't asked. The test comes
    // after bind, so a participant that can't be bound still yields false.
    if (local->isAccessProtected == 0) {
        logAt(kRemote, METHOD_NAME, OVX_LOG_VALIDATE_TEMPLATE, "%s",
              "Skipping validation of remote participant-level permissions because the enable_join_access_control "
              "Governance Rule is set to FALSE.");
        return true;
    }
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    data.key.value[0] = remote->hostId;
    data.key.value[1] = remote->appId;
    data.key.value[2] = remote->instanceId;
    // The GUID prefix supplies three of the four key words, and the participant's entity id
    // completes it to a full participant GUID.
    data.key.value[3] = MIG_RTPS_ENTITYID_PARTICIPANT;
    DDS_SecurityException ex{};
    DDS_TrustAccessControlPlugin *access = &b.suite->access_control;
    const bool ok =
        access->check_remote_participant(access, remotePermissions, static_cast<DDS_UnsignedLong>(b.head->domain_id),
                                         remoteData != nullptr ? remoteData : &data, &ex);
    // The local record is released before the result is looked at, so both outcomes free it. It
    // can't go earlier, because the plug-in may have been reading it during the check.
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    if (!ok) {
        logAt(kError, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
              "Invalid remote %s (GUID: 0x%08X,0x%08X,0x%08X) configuration.%s%s\n", "DP", remote->hostId,
              remote->appId, remote->instanceId, suffixLabel(ex), suffixText(ex));
    }
    return ok;
}

// Looks up the security attributes of a topic by its plain name and, for a participant with the
// ROS flag, by its ROS forms after that. The caller's output is written only on success.
bool DDS_DomainParticipantTrustPlugins_forwardGetTopicAttributes(PRESParticipant *participant,
                                                                 DDS_UnsignedLong *attributes, void *permissions,
                                                                 const char *topicName,
                                                                 const PRESSequenceString *alternatives,
                                                                 REDAWorker *worker) {
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    SecurityActivity activity(true, "CHECK REMOTE %s", "DW");
    PRESParticipantSecurity security{};
    PRESParticipant_getSecurity(participant, &security);
    const bool ros = (security.attributes.rosFlags & kRosNames) != 0;
    DDS_TopicSecurityAttributes topic{};
    bool ok = DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(
        b.trust, nullptr, &topic, permissions, topicName, ros ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE, worker);
    // The second attempt fills the same topic structure through the argument block, so the copy at
    // the end needn't know which name matched.
    if (!ok && ros) {
        DDS_TrustTopicAttributesArgs args{&topic, permissions};
        ok = DDS_DomainParticipantTrustPlugins_checkWithRosTopicNames(
                 b.trust, topicName, alternatives, security.attributes.rosFlags,
                 DDS_DomainParticipantTrustPlugins_getTopicSecAttributesWithArgs, worker, &args) != 0;
    }
    if (!ok) {
        logAt(kError, "DDS_DomainParticipantTrustPlugins_forwardGetTopicAttributes", OVX_LOG_FAILED_TO_GET_TEMPLATE,
              "Topic \"%s\" security attributes.\n", topicName);
        return false;
    }
    // The core receives the attributes as plain 32-bit words. The caller's array must have room
    // for the whole structure, as the copy takes its size from the structure and not from the
    // array.
    std::memcpy(attributes, &topic, sizeof topic);
    return true;
}

// Fetches an endpoint's security attributes and converts them to the core's form. The attributes
// parameter is input as well as output: its rosFlags must be set before the call, because they
// decide whether the ROS names are tried.
bool DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes(PRESParticipant *participant,
                                                                    PRESEndpointSecurityAttributes *attributes,
                                                                    const DDS_UnsignedLong algorithms[4],
                                                                    void *permissions, const char *topicName,
                                                                    const PRESSequenceString *alternatives,
                                                                    DDS_UnsignedLong entityId, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    SecurityActivity activity(true, "GET ENDPOINT ATTRIBUTES");
    const char *word = "DR";
    // The kind follows from the entity id alone. The same call may replace the word used in the
    // log lines, which reads DR unless it does.
    const DDS_Long kind = DDS_DomainParticipantTrustPlugins_endpointKindFromOid(entityId, &word);
    const DDS_UnsignedLong words[4] = {algorithms[0], algorithms[1], algorithms[2], algorithms[3]};
    const bool ros = (attributes->rosFlags & kRosNames) != 0;
    DDS_EndpointTrustAttributes trust{};
    DDS_PropertySeq_initialize(&trust.properties);
    bool ok = DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(
        b.trust, &trust, words, permissions, topicName, entityId, ros ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE, worker);
    // This retry also needs a list of alternative names. With a null list the first refusal stands
    // even if the ROS flag is set.
    if (!ok && alternatives != nullptr && ros) {
        DDS_TrustEndpointAttributesArgs args{&trust, words, permissions, entityId};
        ok = DDS_DomainParticipantTrustPlugins_checkWithRosTopicNames(
                 b.trust, topicName, alternatives, attributes->rosFlags,
                 DDS_DomainParticipantTrustPlugins_getEndpointSecAttributesWithArgs, worker, &args) != 0;
    }
    if (!ok) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s security attributes.\n", word);
        return false;
    }
    // The conversion writes into the structure that holds the caller's flags, so they are saved
    // here and put back after it. Without this the caller could lose its ROS setting after a
    // successful call.
    const std::uint32_t ros32 = attributes->rosFlags;
    if (!DDS_EndpointTrustAttributes_toSecAttributes(attributes, &trust)) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s security attributes.\n", word);
        DDS_SecurityException ex{};
        // The plug-in's attributes are held only in the local variable at this point, so they have
        // to go back before the function leaves. The caller's structure is then zeroed, rosFlags
        // included, so that no half-converted values remain in it.
        DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(b.trust, &trust, kind == 1 ? 1 : 0, &ex);
        std::memset(attributes, 0, sizeof *attributes);
        return false;
    }
    attributes->rosFlags = ros32;
    return true;
}

// Undoes forwardGetEndpointAttributes: the core's form is turned back into the plug-in's, the
// plug-in takes it back, and then the property sequence is freed. If either of the first two steps
// fails, the caller's structure is left as it was.
bool DDS_DomainParticipantTrustPlugins_forwardReturnEndpointAttributes(PRESParticipant *participant,
                                                                       PRESEndpointSecurityAttributes *attributes,
                                                                       DDS_Long kind, REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_returnEndpointSecAttributes";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    SecurityActivity activity(true, "GET ENDPOINT ATTRIBUTES");
    DDS_EndpointTrustAttributes trust{};
    if (!DDS_EndpointTrustAttributes_fromSecAttributes(&trust, attributes)) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s",
              "Security attributes into endpoint trust attributes.\n");
        return false;
    }
    DDS_SecurityException ex{};
    if (!DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(b.trust, &trust, kind, &ex)) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Endpoint security attributes.%s%s\n",
              suffixLabel(ex), suffixText(ex));
        return false;
    }
    // The sequence is freed only after the plug-in has accepted the return, since the attributes
    // handed to it were built from this structure.
    if (attributes->properties != nullptr) {
        OVXOsapiHeap_freeStructure(static_cast<DDS_PropertySeq *>(attributes->properties));
    }
    attributes->mask = 0;
    attributes->pluginAttributes = 0;
    // With the pointer cleared, a second call on the same structure finds no properties and can't
    // free them twice. The ROS flags are not among the fields reset here.
    attributes->properties = nullptr;
    return true;
}

// Registers a writer or reader with the interceptor plug-in and returns the plug-in's handle, or
// null on failure. Kind 1 means a reader, and any other value takes the writer branch. The output
// value is stored only together with a valid handle.
void *DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint(PRESParticipant *participant,
                                                                     DDS_UnsignedLongLong *out, void *localCrypto,
                                                                     const PRESSecurityPropertyList *properties,
                                                                     const PRESEndpointSecurityAttributes *attributes,
                                                                     const MIGRtpsGuid *guid, DDS_Long kind,
                                                                     REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint";
    Bound b;
    if (!bind(participant, &b)) {
        return nullptr;
    }
    const char *word = kind == 1 ? "DR" : "DW";
    SecurityActivity activity(true, "REGISTER %s", word);
    // The suite sees the core's properties in place; an endpoint without
    // properties gets an empty sequence of its own, which is not a loan.
    struct LentProperties {
        DDS_PropertySeq seq;
        bool lent = false;
        // A loan is made only for a list that has elements and a maximum above zero. A list of 3
        // properties with room for 8 is lent as length 3 and maximum 8, while a null list leaves
        // the sequence empty. If the loan itself is refused, lent stays false and the sequence
        // counts as its own.
        explicit LentProperties(const PRESSecurityPropertyList *list) {
            DDS_PropertySeq_initialize(&seq);
            if (list != nullptr && list->elements != nullptr && list->maximum > 0) {
                lent = DDS_PropertySeq_loan_contiguous(&seq, static_cast<DDS_Property_t *>(list->elements),
                                                       list->length, list->maximum);
            }
        }
        // Lent elements belong to the core, so the sequence must let go of them with unloan, as
        // finalising is meant for memory the sequence owns. Doing this in the destructor covers
        // each return further down, including the failed ones.
        ~LentProperties() {
            if (lent) {
                DDS_PropertySeq_unloan(&seq);
            } else {
                DDS_PropertySeq_finalize(&seq);
            }
        }
        // A copy would refer to the same elements and release them a second time, so copying is
        // ruled out.
        LentProperties(const LentProperties &) = delete;
        LentProperties &operator=(const LentProperties &) = delete;
    } lent(properties);
    DDS_PropertySeq &seq = lent.seq;
    DDS_EndpointTrustAttributes trust{};
    if (!DDS_EndpointTrustAttributes_fromSecAttributes(&trust, attributes)) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s",
              "EndpointSecurityAttributes from presentation.");
        return nullptr;
    }
    DDS_GUID_t octets{};
    guidToOctets(&octets, *guid);
    // The value starts with all bits set, so a plug-in that returns a handle without writing a
    // value leaves the caller with that pattern and not with an arbitrary number.
    DDS_UnsignedLongLong value = ~0ull;
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    DDS_SecurityException ex{};
    // Both functions take the same arguments, and the property sequence is only lent for the
    // length of this function. The loan ends on return, whether or not a handle came back.
    void *handle = kind == 1 ? ic->register_local_datareader(ic, &value, localCrypto, &seq, &trust, &octets, &ex)
                             : ic->register_local_datawriter(ic, &value, localCrypto, &seq, &trust, &octets, &ex);
    if (handle == nullptr) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_REGISTER_TEMPLATE, "%s.%s%s\n", word, suffixLabel(ex),
              suffixText(ex));
        return nullptr;
    }
    *out = value;
    return handle;
}

void *DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter(PRESParticipant *participant,
                                                                       DDS_UnsignedLongLong *out, void *localCrypto,
                                                                       const PRESSecurityPropertyList *properties,
                                                                       const PRESEndpointSecurityAttributes *attributes,
                                                                       const MIGRtpsGuid *guid, REDAWorker *worker) {
    return DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint(participant, out, localCrypto, properties,
                                                                          attributes, guid, 2, worker);
}

void *DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataReader(PRESParticipant *participant,
                                                                       DDS_UnsignedLongLong *out, void *localCrypto,
                                                                       const PRESSecurityPropertyList *properties,
                                                                       const PRESEndpointSecurityAttributes *attributes,
                                                                       const MIGRtpsGuid *guid, REDAWorker *worker) {
    return DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint(participant, out, localCrypto, properties,
                                                                          attributes, guid, 1, worker);
}

// ---- Interceptor state and key revisions -----------------------------------------------------------

bool DDS_DomainParticipantTrustPlugins_forwardAssertLocalEntityInterceptorState(
    PRESParticipant *participant, void *message, void *localCrypto, void *remoteCrypto, const MIGRtpsGuid *local,
    const MIGRtpsGuid *remote, DDS_UnsignedLong option, REDAWorker *) {
    // The addressing fields are written again on each call, while tokens are created only if the
    // message has none. One message can thus be passed in repeatedly without its tokens being made
    // anew.
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_forwardAssertLocalEntityInterceptorState";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    DDS_ParticipantGenericMessage *m = asMessage(message);
    const char *word = "DR";
    // Kind 2 is a writer and kind 1 a reader, and anything else is handled as the participant
    // itself. The class id, the create function and the name for the log all follow this one
    // value.
    const DDS_Long kind = DDS_DomainParticipantTrustPlugins_endpointKindFromOid(local->objectId, &word);
    guidToOctets(&m->destination_participant_key, MIGRtpsGuid_participantOf(*remote));
    guidToOctets(&m->destination_endpoint_key, *remote);
    guidToOctets(&m->source_endpoint_key, *local);
    MIGRtpsGuid self{};
    PRESParticipant_getGuid(participant, &self);
    // The source is given as the volatile secure writer and not as the plain participant GUID that
    // forwardPopulateTrustedToken puts in its header. The prefix still identifies the local
    // participant.
    self.objectId = MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER;
    guidToOctets(&m->message_identity.source_guid, self);
    m->message_class_id =
        DDS_DomainParticipantTrustPluginsChannel_classIdOf(kind == 2   ? DDS_TRUST_MESSAGE_WRITER_CRYPTO_TOKENS
                                                           : kind == 1 ? DDS_TRUST_MESSAGE_READER_CRYPTO_TOKENS
                                                                       : DDS_TRUST_MESSAGE_PARTICIPANT_CRYPTO_TOKENS);
    // Tokens already present are kept, and the call succeeds with just the header renewed. A
    // caller that wants new tokens has to empty the data first.
    if (DDS_DataHolderSeq_get_length(&m->message_data) > 0) {
        return true;
    }
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    auto create = kind == 2   ? ic->create_local_datawriter_interceptor_state
                  : kind == 1 ? ic->create_local_datareader_interceptor_state
                              : ic->create_local_participant_interceptor_state;
    // The name is chosen by the same conditions as the function pointer, so the log names the
    // function that was really called. A change to one selection has to be made in the other.
    const char *name = kind == 2   ? "create_local_datawriter_interceptor_state"
                       : kind == 1 ? "create_local_datareader_interceptor_state"
                                   : "create_local_participant_interceptor_state";
    DDS_SecurityException ex{};
    if (create(ic, &m->message_data, localCrypto, remoteCrypto, option, &ex)) {
        return true;
    }
    logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Local interceptor state function: %s.%s%s\n", name,
          suffixLabel(ex), suffixText(ex));
    return false;
}

// Revises the local keys and produces two sets of tokens, one for the latest revision and one for
// all of them. A slot that holds a message on entry has that message filled in place. A null slot
// gets a message taken here, provided tokens were put into it.
bool DDS_DomainParticipantTrustPlugins_forwardCreateLocalKeyRevision(PRESParticipant *participant,
                                                                     DDS_UnsignedLong *revision, void **latest,
                                                                     void **all, DDS_UnsignedLong option, void *handle,
                                                                     REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_forwardCreateLocalKeyRevision";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    // The key-revision operations come as a group or not at all: a plug-in
    // without them revises nothing.
    if (ic->revise_local_entity_keys == nullptr || ic->create_local_key_revision_tokens == nullptr) {
        logAt(kError, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
              "Trust plugins key revision functions are not set.\n");
        return false;
    }
    SecurityActivity activity(true, "GET SECURITY STATE");
    MIGRtpsGuid self{};
    PRESParticipant_getGuid(participant, &self);
    self.objectId = MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER;
    // Only messages taken in this function get this header. One supplied by the caller keeps its
    // own source and destination.
    auto header = [&](DDS_ParticipantGenericMessage *m) {
        guidToOctets(&m->message_identity.source_guid, self);
        std::memset(&m->destination_participant_key, 0, sizeof m->destination_participant_key);
    };
    // A non-null pointer in either of these two variables means that the message still belongs to
    // this function. Storing it in the caller's slot and clearing the variable passes ownership
    // on.
    DDS_ParticipantGenericMessage *takenLatest = nullptr;
    DDS_ParticipantGenericMessage *takenAll = nullptr;
    if (*latest == nullptr) {
        takenLatest = takeMessage(b, DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS, worker);
        if (takenLatest == nullptr) {
            logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Sample for the latest key revision.\n");
            return false;
        }
        header(takenLatest);
    }
    if (*all == nullptr) {
        takenAll = takeMessage(b, DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS, worker);
        if (takenAll == nullptr) {
            logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Sample for all key revisions.\n");
            // The first message must not be lost when the second can't be had. The pointer is null
            // if the caller supplied the latest message, so giveMessage is called with null on
            // this path too.
            giveMessage(b, DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS, takenLatest, worker);
            return false;
        }
        header(takenAll);
    }
    // From here on it no longer matters who supplied a message: these two pointers are for
    // filling, while the taken ones are kept for deciding ownership.
    DDS_ParticipantGenericMessage *latestMessage = takenLatest != nullptr ? takenLatest : asMessage(*latest);
    DDS_ParticipantGenericMessage *allMessage = takenAll != nullptr ? takenAll : asMessage(*all);
    DDS_SecurityException ex{};
    const DDS_Long revised = ic->revise_local_entity_keys(ic, handle, &ex);
    bool ok = true;
    // The result has three meanings. A value of -1 is a failure and leaves *revision unwritten.
    // Any other value below 1, such as 0, means nothing was revised, which is a success with
    // *revision set to 0 and no tokens made. A value such as 7 leads to token creation, and
    // *revision becomes 7 if that succeeds.
    if (revised == -1) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Local %s key revision.%s%s.\n", "DP",
              suffixLabel(ex), suffixText(ex));
        ok = false;
    } else if (revised < 1) {
        *revision = 0;
    } else {
        ex = {};
        if (ic->create_local_key_revision_tokens(ic, &latestMessage->message_data, &allMessage->message_data, option,
                                                 handle, &ex)) {
            // A message is handed over only if the plug-in put a token into it. An empty one stays
            // with this function and the caller's slot remains null, so the caller can tell from
            // the slot whether there is anything to send.
            if (takenLatest != nullptr && DDS_DataHolderSeq_get_length(&takenLatest->message_data) > 0) {
                *latest = takenLatest;
                takenLatest = nullptr;
            }
            if (takenAll != nullptr && DDS_DataHolderSeq_get_length(&takenAll->message_data) > 0) {
                *all = takenAll;
                takenAll = nullptr;
            }
            *revision = static_cast<DDS_UnsignedLong>(revised);
        } else {
            logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Local %s key revision tokens.%s%s.\n", "DP",
                  suffixLabel(ex), suffixText(ex));
            ok = false;
        }
    }
    // Each outcome of the revision ends here and gives back whatever wasn't handed over. Messages
    // now in the caller's slots have null pointers here, so they aren't returned while in use, and
    // messages the caller brought along are not touched.
    giveMessage(b, DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS, takenLatest, worker);
    giveMessage(b, DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS, takenAll, worker);
    return ok;
}

// Tells the interceptor plug-in to start using the key revision given by value for the local
// handle.
bool DDS_DomainParticipantTrustPlugins_forwardActivateLocalKeyRevision(PRESParticipant *participant, void *handle,
                                                                       DDS_UnsignedLong value, REDAWorker *) {
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    // Having no such operation counts as success, unlike in forwardCreateLocalKeyRevision, which
    // fails without its functions. A plug-in that never revises keys has nothing to activate.
    if (ic->activate_key_revision == nullptr) {
        return true;
    }
    SecurityActivity activity(true, "ACTIVATE SECURITY STATE");
    DDS_SecurityException ex{};
    const DDS_Boolean ok = ic->activate_key_revision(ic, handle, value, &ex);
    if (!ok) {
        logAt(kError, "DDS_DomainParticipantTrustPlugins_forwardActivateLocalKeyRevision",
              OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Local %s key revision.%s%s.\n", "DP", suffixLabel(ex),
              suffixText(ex));
    }
    return ok;
}

// Hands the key revision tokens received in a message to the interceptor plug-in, under the handle
// the caller gives for the remote side.
bool DDS_DomainParticipantTrustPlugins_forwardSetRemoteKeyRevisionTokens(PRESParticipant *participant, void *handle,
                                                                         void *message, REDAWorker *) {
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    // As with activation, a plug-in without this operation makes the call succeed, and the tokens
    // in the message are then left unused.
    if (ic->set_remote_key_revision_tokens == nullptr) {
        return true;
    }
    SecurityActivity activity(true, "SET SECURITY STATE");
    DDS_SecurityException ex{};
    // The plug-in gets the message's token sequence directly and not a copy made here, so the
    // message has to stay valid until the call returns.
    const DDS_Boolean ok = ic->set_remote_key_revision_tokens(ic, nullptr, handle, tokensOf(message), &ex);
    if (!ok) {
        MIGRtpsGuid self{};
        PRESParticipant_getGuid(participant, &self);
        logAt(kError, "DDS_DomainParticipantTrustPlugins_forwardSetRemoteKeyRevisionTokens",
              OVX_LOG_FAILED_TO_SET_TEMPLATE,
              "Remote %s (GUID: 0x%08X,0x%08X,0x%08X:0x%08X) key revision tokens.%s%s\n", "DP", self.hostId, self.appId,
              self.instanceId, self.objectId, suffixLabel(ex), suffixText(ex));
    }
    return ok;
}
