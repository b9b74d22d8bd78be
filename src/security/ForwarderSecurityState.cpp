// Forwarders with logic of their own: the authentication of remote
// participants and their handshakes, trusted tokens, access control and
// endpoint attributes, interceptor state tokens and key revisions.
#include <arpa/inet.h>

#include <cstring>

#include "core/osapi/Heap.h"
#include "core/pres/participant/Participant.h"
#include "core/reda/FastBufferPool.h"
#include "src/security/ForwarderEngine.h"
#include "src/security/ForwarderSlots.h"

using namespace ddssecurity;

namespace {

constexpr int kFailed = 1;
constexpr std::uint32_t kError = OVX_LOG_BIT_EXCEPTION;
constexpr std::uint32_t kRemote = OVX_LOG_BIT_REMOTE;
constexpr std::uint32_t kLocal = OVX_LOG_BIT_LOCAL;

template <typename... A>
void logAt(std::uint32_t level, const char *method, const OVXLogMessageTemplate &t, const char *format, A... args) {
    DDSLog_messageParamString(level, kSubmodule, method, t, format, args...);
}

MIGRtpsGuid participantGuid(const MIGRtpsGuidPrefix &prefix) {
    return MIGRtpsGuid{prefix.hostId, prefix.appId, prefix.instanceId, MIG_RTPS_ENTITYID_PARTICIPANT};
}

DDS_ParticipantGenericMessage *asMessage(void *m) { return static_cast<DDS_ParticipantGenericMessage *>(m); }

DDS_DataHolder *firstToken(void *message) {
    DDS_ParticipantGenericMessage *m = asMessage(message);
    if (m == nullptr || DDS_DataHolderSeq_get_length(&m->message_data) < 1) {
        return nullptr;
    }
    return DDS_DataHolderSeq_get_reference(&m->message_data, 0);
}

// The secure channel's messages, as the forwarders take and give them.
DDS_ParticipantGenericMessage *takeMessage(const Bound &b, DDS_Long kind, REDAWorker *worker) {
    DDS_DomainParticipantTrustPluginsChannel *channel = &b.security->channel;
    if (channel->messagePool == nullptr) {
        return nullptr;
    }
    const DDS_TrustChannelSampleRequest request{channel, nullptr};
    return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(kind, &request, worker);
}

void giveMessage(const Bound &b, DDS_Long kind, DDS_ParticipantGenericMessage *m, REDAWorker *worker) {
    if (m != nullptr) {
        DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
            kind, &b.security->channel, m, DDS_BOOLEAN_TRUE, worker);
    }
}

// The message's class id for the populate function.
const char *populateClassId(DDS_Long kind) {
    switch (kind) {
    case DDS_TRUST_MESSAGE_AUTH:
    case DDS_TRUST_MESSAGE_LEGACY_AUTH_REQUEST:
    case DDS_TRUST_MESSAGE_PARTICIPANT_CRYPTO_TOKENS:
    case DDS_TRUST_MESSAGE_WRITER_CRYPTO_TOKENS:
    case DDS_TRUST_MESSAGE_AUTH_REQUEST:
        return DDS_DomainParticipantTrustPluginsChannel_classIdOf(kind);
    default:
        return "dds.sec.datareader_crypto_tokens";
    }
}

bool holderIsEmpty(const DDS_DataHolder *h) {
    return (h->class_id == nullptr || h->class_id[0] == '\0') && DDS_PropertySeq_get_length(&h->properties) == 0 &&
           DDS_BinaryPropertySeq_get_length(&h->binary_properties) == 0;
}

}  // namespace

DDS_Boolean DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
    DDS_ParticipantGenericMessage *message, PRESParticipant *participant, const MIGRtpsGuid *remote, DDS_Long kind,
    REDAWorker *) {
    guidToOctets(&message->destination_participant_key, *remote);
    if (!DDS_DataHolderSeq_set_length(&message->message_data, 1)) {
        logAt(kError, "DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample",
              OVX_LOG_FAILED_TO_SET_TEMPLATE, "%s", "DataHolder sequence maximum length to 1.\n");
        return DDS_BOOLEAN_FALSE;
    }
    MIGRtpsGuid local{};
    PRESParticipant_getGuid(participant, &local);
    local.objectId = MIG_RTPS_ENTITYID_STATELESS_WRITER;
    guidToOctets(&message->message_identity.source_guid, local);
    message->message_class_id = populateClassId(kind);
    return DDS_BOOLEAN_TRUE;
}

// ---- Handshakes -------------------------------------------------------------------------------------

namespace {

// What ProcessHandshake and BeginHandshakeReply share: the tokens in and
// out, the out message populated.
bool handshakeTokens(const Bound &b, PRESParticipant *participant, void *messageOut, void *messageIn,
                     const MIGRtpsGuidPrefix *remote, const char *inText, const char *outText, const char *method,
                     DDS_DataHolder **in, DDS_DataHolder **out, REDAWorker *worker) {
    (void)b;
    *in = firstToken(messageIn);
    if (*in == nullptr) {
        logAt(kError, method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", inText);
        return false;
    }
    const MIGRtpsGuid remoteGuid = participantGuid(*remote);
    if (messageOut == nullptr || !DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
                                     asMessage(messageOut), participant, &remoteGuid, 1, worker)) {
        logAt(kError, method, OVX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s", "Handshake message.\n");
        return false;
    }
    *out = firstToken(messageOut);
    if (*out == nullptr) {
        logAt(kError, method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", outText);
        return false;
    }
    return true;
}

}  // namespace

int DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(PRESParticipant *participant, void *messageOut,
                                                              void *messageIn, void *handshake,
                                                              const MIGRtpsGuidPrefix *remote, REDAWorker *worker) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_forwardProcessHandshake";
    Bound b;
    if (!bind(participant, &b)) {
        return kFailed;
    }
    SecurityActivity activity(true, nullptr);
    DDS_DataHolder *in = nullptr;
    DDS_DataHolder *out = nullptr;
    if (!handshakeTokens(b, participant, messageOut, messageIn, remote, "handshakeMessageIn token.\n",
                         "handshakeMessageOut token.\n", METHOD, &in, &out, worker)) {
        return kFailed;
    }
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    DDS_SecurityException ex{};
    const int result = auth->process_handshake(auth, out, in, handshake, &ex);
    if (result == kFailed) {
        logAt(kRemote, METHOD, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE, "process_handshake returned VALIDATION_FAILED.%s%s\n",
              suffixLabel(ex), suffixText(ex));
    }
    return result;
}

int DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply(PRESParticipant *participant, void **handshake,
                                                                 void *messageOut, void *messageIn,
                                                                 void *initiatorIdentity, void *replierIdentity,
                                                                 const MIGRtpsGuidPrefix *remote, const void *localData,
                                                                 REDAWorker *worker) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply";
    Bound b;
    if (!bind(participant, &b)) {
        return kFailed;
    }
    SecurityActivity activity(true, "BEGIN HANDSHAKE REPLY");
    DDS_DataHolder *in = nullptr;
    DDS_DataHolder *out = nullptr;
    if (!handshakeTokens(b, participant, messageOut, messageIn, remote, "HandshakeMessageIn token.\n",
                         "HandshakeMessageOut token.\n", METHOD, &in, &out, worker)) {
        return kFailed;
    }
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    DDS_SecurityException ex{};
    const int result =
        auth->begin_handshake_reply(auth, handshake, out, in, initiatorIdentity, replierIdentity, localData, &ex);
    if (result == kFailed) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE, "begin_handshake_reply returned VALIDATION_FAILED.%s%s.\n",
              suffixLabel(ex), suffixText(ex));
        return kFailed;
    }
    if (*handshake == nullptr) {
        logAt(kError, METHOD, OVX_LOG_FAILURE_TEMPLATE, "begin_handshake_reply returned null handshake_handle.%s%s\n",
              suffixLabel(ex), suffixText(ex));
        return kFailed;
    }
    return result;
}

int DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState(
    PRESParticipant *participant, void **remoteIdentity, void **handshake, void **requestMessage,
    void *handshakeMessageOut, void *receivedRequest, void *localIdentity, const void *remoteIdentityToken,
    const MIGRtpsGuidPrefix *remote, const void *localData, const void *remoteVendor, REDAWorker *worker) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState";
    Bound b;
    if (!bind(participant, &b)) {
        return kFailed;
    }
    SecurityActivity activity(true, nullptr);
    const MIGRtpsGuid remoteGuid = participantGuid(*remote);
    DDS_GUID_t octets{};
    guidToOctets(&octets, remoteGuid);
    PRESSecurityRemoteVendor vendor{};
    if (remoteVendor != nullptr) {
        vendor = *static_cast<const PRESSecurityRemoteVendor *>(remoteVendor);
    }
    const bool legacy = remoteVendor != nullptr && vendor.vendorId == PRES_SECURITY_PRODUCT_VENDOR_ID &&
                        vendor.version[0] == 5 && vendor.version[1] < 4;
    vendor.vendorId = htons(vendor.vendorId);
    vendor.value16 = htons(vendor.value16);
    const DDS_Long requestKind = legacy ? DDS_TRUST_MESSAGE_LEGACY_AUTH_REQUEST : DDS_TRUST_MESSAGE_AUTH_REQUEST;
    int result = kFailed;
    DDS_DataHolder *localRequest = nullptr;
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    // A plug-in that leaves the request token empty sends no request.
    auto finish = [&](int r) {
        if (localRequest != nullptr && holderIsEmpty(localRequest)) {
            giveMessage(b, requestKind, asMessage(*requestMessage), worker);
            *requestMessage = nullptr;
        }
        return r;
    };
    if (*requestMessage != nullptr) {
        giveMessage(b, requestKind, asMessage(*requestMessage), worker);
        *requestMessage = nullptr;
    }
    *requestMessage = takeMessage(b, requestKind, worker);
    if (*requestMessage == nullptr || !DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
                                          asMessage(*requestMessage), participant, &remoteGuid, requestKind, worker)) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s", "Handshake message.\n");
        return kFailed;
    }
    localRequest = firstToken(*requestMessage);
    if (localRequest == nullptr) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Local authorization request token.\n");
        return kFailed;
    }
    DDS_DataHolder *remoteRequest = nullptr;
    if (receivedRequest != nullptr) {
        remoteRequest = firstToken(receivedRequest);
        if (remoteRequest == nullptr) {
            logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Remote authorization request token.\n");
            return finish(kFailed);
        }
    }
    const char *classId = legacy ? "com.ovx.sec.use_530_auth_request" : "";
    if (DDS_String_replace(&localRequest->class_id, classId) == nullptr) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
              legacy ? "Backward-compatible mode:  class-id = \"use_530_auth_request\".\n" : "Class-id %s.\n", classId);
        return finish(kFailed);
    }
    DDS_SecurityException ex{};
    if (*remoteIdentity != nullptr) {
        if (!auth->return_identity_handle(auth, *remoteIdentity, &ex)) {
            logAt(kError, METHOD, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Identity handle.%s%s\n", suffixLabel(ex),
                  suffixText(ex));
            return finish(kFailed);
        }
        *remoteIdentity = nullptr;
    }
    ex = {};
    result = auth->validate_remote_identity(auth, remoteIdentity, localRequest, remoteRequest, localIdentity,
                                            static_cast<const DDS_DataHolder *>(remoteIdentityToken), &octets, &ex);
    if (result == kFailed) {
        logAt(b.trust->allowUnauthenticatedParticipants ? kLocal : kError, METHOD, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
              "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) identity.%s%s\n", "DP", remote->hostId, remote->appId,
              remote->instanceId, suffixLabel(ex), suffixText(ex));
        return finish(kFailed);
    }
    if (*remoteIdentity == nullptr) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) identity handle.\n",
              "DP", remote->hostId, remote->appId, remote->instanceId);
        return finish(kFailed);
    }
    if (auth->set_remote_vendor_info != nullptr && remoteVendor != nullptr) {
        ex = {};
        if (!auth->set_remote_vendor_info(auth, *remoteIdentity, &vendor, &ex)) {
            logAt(kError, METHOD, OVX_LOG_FAILED_TO_SET_TEMPLATE, "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) info.%s%s\n",
                  "DP", remote->hostId, remote->appId, remote->instanceId, suffixLabel(ex), suffixText(ex));
            return finish(kFailed);
        }
    }
    switch (result) {
    case 0:
    case 4:
    case 5:
        return finish(result);
    case 2:
        logAt(kError, METHOD, OVX_LOG_NOT_SUPPORTED_TEMPLATE, "%s", "Received unsupported PENDING_RETRY.\n");
        return finish(kFailed);
    case 3:
        break;
    default:
        logAt(kError, METHOD, OVX_LOG_NOT_SUPPORTED_TEMPLATE, "Received unknown validation result: %d.\n", result);
        return finish(kFailed);
    }
    // This participant begins the handshake.
    if (handshakeMessageOut == nullptr || !DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
                                              asMessage(handshakeMessageOut), participant, &remoteGuid, 1, worker)) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s", "Handshake message.\n");
        return finish(kFailed);
    }
    DDS_DataHolder *out = firstToken(handshakeMessageOut);
    if (out == nullptr) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Handshake token.\n");
        return finish(kFailed);
    }
    if (*handshake != nullptr) {
        ex = {};
        if (!auth->return_handshake_handle(auth, *handshake, &ex)) {
            logAt(kError, METHOD, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Handshake handle.%s%s\n", suffixLabel(ex),
                  suffixText(ex));
            return finish(kFailed);
        }
        *handshake = nullptr;
    }
    ex = {};
    const int begun = auth->begin_handshake_request(auth, handshake, out, localIdentity, *remoteIdentity, localData, &ex);
    if (begun == kFailed) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
              "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) validation failed.%s%s\n", "DP", remote->hostId, remote->appId,
              remote->instanceId, suffixLabel(ex), suffixText(ex));
        return finish(kFailed);
    }
    if (*handshake == nullptr) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Handshake handle.\n");
        return finish(kFailed);
    }
    switch (begun) {
    case 0:
    case 4:
    case 5:
        return finish(begun);
    case 2:
        logAt(kError, METHOD, OVX_LOG_NOT_SUPPORTED_TEMPLATE, "%s", "Received unsupported PENDING_RETRY.\n");
        return finish(kFailed);
    case 3:
        logAt(kError, METHOD, OVX_LOG_FAILURE_TEMPLATE, "%s", "Received unexpected PENDING_HANDSHAKE_REQUEST.\n");
        return finish(kFailed);
    default:
        logAt(kError, METHOD, OVX_LOG_NOT_SUPPORTED_TEMPLATE, "Received unknown validation result: %d.\n", begun);
        return finish(kFailed);
    }
}

bool DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
    PRESParticipant *participant, void **permissions, void **sharedSecret, void **remoteCrypto, void **cryptoTokensOut,
    void *handshake, void *remoteIdentity, void *localIdentity, const void *remoteData, void *, void *localCrypto,
    const PRESParticipantSecurityAttributes *local, const void *remotePermissionsToken,
    const MIGRtpsGuidPrefix *remote, REDAWorker *worker) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    SecurityActivity activity(true, "GET SECURITY STATE");
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    DDS_TrustAccessControlPlugin *access = &b.suite->access_control;
    DDS_TrustInterceptorPlugin *crypto = &b.suite->interceptor;
    const bool joinAccessControl = local->isAccessProtected != 0;
    DDS_DataHolder credential;
    DDS_DataHolder_initialize(&credential);
    DDS_SecurityException ex{};
    const bool haveCredential = auth->get_authenticated_peer_credential_token(auth, &credential, handshake, &ex);
    DDS_ParticipantGenericMessage *tokens = nullptr;
    bool result = true;
    auto done = [&](bool r) {
        if (haveCredential) {
            DDS_SecurityException rex{};
            if (!auth->return_authenticated_peer_credential_token(auth, &credential, &rex)) {
                logAt(kError, METHOD, OVX_LOG_FAILED_TO_RETURN_TEMPLATE,
                      "Authenticated peer (GUID: 0x%08X,0x%08X,0x%08X) credential token.%s%s\n", remote->hostId,
                      remote->appId, remote->instanceId, suffixLabel(rex), suffixText(rex));
                r = false;
            }
        }
        DDS_DataHolder_finalize(&credential);
        if (tokens != nullptr) {
            giveMessage(b, DDS_TRUST_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, tokens, worker);
        }
        return r;
    };
    if (!haveCredential) {
        if (joinAccessControl) {
            logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Authenticated peer credential token.%s%s\n",
                  suffixLabel(ex), suffixText(ex));
            return done(false);
        }
        logAt(kRemote, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
              "Authenticated peer credential token. Authorization continues because the enable_join_access_control "
              "Governance Rule is set to FALSE.\n");
    } else {
        if (*permissions == nullptr) {
            ex = {};
            *permissions = access->validate_remote_permissions(
                access, localIdentity, remoteIdentity, static_cast<const DDS_DataHolder *>(remotePermissionsToken),
                &credential, &ex);
        }
        if (*permissions == nullptr) {
            if (joinAccessControl) {
                logAt(kError, METHOD, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE, "Remote permissions.%s%s\n",
                      suffixLabel(ex), suffixText(ex));
                return done(false);
            }
            logAt(kRemote, METHOD, OVX_LOG_VALIDATE_TEMPLATE,
                  "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) Permissions Document. Authorization continues because the "
                  "enable_join_access_control Governance Rule is set to FALSE.\n",
                  "DP", remote->hostId, remote->appId, remote->instanceId);
        } else if (joinAccessControl) {
            DDS_ParticipantBuiltinTopicData data;
            DDS_ParticipantBuiltinTopicData_initialize(&data);
            const MIGRtpsGuid g = participantGuid(*remote);
            data.key.value[0] = g.hostId;
            data.key.value[1] = g.appId;
            data.key.value[2] = g.instanceId;
            data.key.value[3] = g.objectId;
            ex = {};
            const bool allowed = access->check_remote_participant(access, *permissions,
                                                                  static_cast<DDS_UnsignedLong>(b.head->domain_id),
                                                                  remoteData != nullptr ? remoteData : &data, &ex);
            DDS_ParticipantBuiltinTopicData_finalize(&data);
            if (!allowed) {
                logAt(kError, METHOD, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
                      "Invalid remote %s (GUID: 0x%08X,0x%08X,0x%08X) configuration.%s%s\n", "DP", remote->hostId,
                      remote->appId, remote->instanceId, suffixLabel(ex), suffixText(ex));
                return done(false);
            }
        } else {
            logAt(kRemote, METHOD, OVX_LOG_VALIDATE_TEMPLATE, "%s",
                  "Skipping validation of remote participant-level permissions because the enable_join_access_control "
                  "Governance Rule is set to FALSE.\n");
        }
    }
    if (*sharedSecret == nullptr) {
        ex = {};
        *sharedSecret = auth->get_shared_secret(auth, handshake, &ex);
        if (*sharedSecret == nullptr) {
            if (!b.trust->allowUnauthenticatedParticipants) {
                logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Shared secret.%s%s\n", suffixLabel(ex),
                      suffixText(ex));
                return done(false);
            }
            if (*remoteCrypto == nullptr) {
                *cryptoTokensOut = nullptr;
                return done(true);
            }
        }
    }
    if (*remoteCrypto == nullptr) {
        ex = {};
        *remoteCrypto =
            crypto->register_matched_remote_participant(crypto, localCrypto, remoteIdentity, *permissions, *sharedSecret, &ex);
        if (*remoteCrypto == nullptr) {
            logAt(kError, METHOD, OVX_LOG_FAILED_TO_REGISTER_TEMPLATE,
                  "Matched remote %s (GUID: 0x%08X,0x%08X,0x%08X).%s%s\n", "DP", remote->hostId, remote->appId,
                  remote->instanceId, suffixLabel(ex), suffixText(ex));
            return done(false);
        }
    }
    *cryptoTokensOut = nullptr;
    if ((local->mask & 0x1u) == 0) {
        return done(true);
    }
    tokens = takeMessage(b, DDS_TRUST_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, worker);
    if (tokens == nullptr) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Crypto tokens message.\n");
        return done(false);
    }
    guidToOctets(&tokens->destination_participant_key, participantGuid(*remote));
    MIGRtpsGuid self{};
    PRESParticipant_getGuid(participant, &self);
    self.objectId = MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER;
    guidToOctets(&tokens->message_identity.source_guid, self);
    PRESParticipantSecurity security{};
    DDS_UnsignedLong option = 0;
    if (PRESParticipant_getSecurity(participant, &security)) {
        option = security.cryptoTokenOption;
    }
    ex = {};
    if (!crypto->create_local_participant_interceptor_state(crypto, &tokens->message_data, localCrypto, *remoteCrypto,
                                                            option, &ex)) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Local %s interceptor state.%s%s.\n", "DP",
              suffixLabel(ex), suffixText(ex));
        return done(false);
    }
    if (DDS_DataHolderSeq_get_length(&tokens->message_data) > 0) {
        *cryptoTokensOut = tokens;
        tokens = nullptr;
    }
    return done(result);
}

// ---- Trusted tokens -------------------------------------------------------------------------------

bool DDS_DomainParticipantTrustPlugins_forwardPopulateTrustedToken(PRESParticipant *participant, void *message,
                                                                   REDAFastBufferPool *tokenPool, bool fillHeader,
                                                                   DDS_Long kind, REDAWorker *) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_forwardPopulateTrustedToken";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    if (kind != DDS_TRUST_MESSAGE_IDENTITY_CREDENTIAL_TOKEN && kind != DDS_TRUST_MESSAGE_IDENTITY_STATUS_TOKEN &&
        kind != DDS_TRUST_MESSAGE_PERMISSIONS_CREDENTIAL_TOKEN) {
        logAt(kError, METHOD, OVX_LOG_PRECONDITION_TEMPLATE, "Unexpected serviceId %d", static_cast<int>(kind));
        return false;
    }
    DDS_ParticipantGenericMessage *m = asMessage(message);
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    DDS_TrustAccessControlPlugin *access = &b.suite->access_control;
    if (fillHeader) {
        m->message_class_id = DDS_DomainParticipantTrustPluginsChannel_classIdOf(kind);
        MIGRtpsGuid self{};
        PRESParticipant_getGuid(participant, &self);
        guidToOctets(&m->message_identity.source_guid, self);
        std::memset(&m->destination_participant_key, 0, sizeof m->destination_participant_key);
    }
    auto *fresh = static_cast<DDS_DataHolder *>(REDAFastBufferPool_getBufferWithSize(tokenPool, -1));
    if (fresh == nullptr) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "DataHolder.");
        return false;
    }
    PRESParticipantSecurity security{};
    PRESParticipant_getSecurity(participant, &security);
    using Get = DDS_Boolean (*)(void *, DDS_DataHolder *, DDS_SecurityHandle, DDS_SecurityException *);
    using Return = DDS_Boolean (*)(void *, DDS_DataHolder *, DDS_SecurityException *);
    const bool permissions = kind == DDS_TRUST_MESSAGE_PERMISSIONS_CREDENTIAL_TOKEN;
    void *block = permissions ? static_cast<void *>(access) : static_cast<void *>(auth);
    const bool credential = kind == DDS_TRUST_MESSAGE_IDENTITY_CREDENTIAL_TOKEN;
    const Get get = permissions  ? access->get_permissions_credential_token
                    : credential ? auth->get_identity_credential_token
                                 : auth->get_identity_status_token;
    const Return giveBack = permissions  ? access->return_permissions_credential_token
                            : credential ? auth->return_identity_credential_token
                                         : auth->return_identity_status_token;
    DDS_SecurityException ex{};
    if (!get(block, fresh, permissions ? security.permissionsHandle : security.identityHandle, &ex)) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Local message token.%s%s", suffixLabel(ex), suffixText(ex));
        REDAFastBufferPool_returnBuffer(tokenPool, fresh);
        return false;
    }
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
    DDS_DataHolderSeq_unloan(&m->message_data);
    if (lent != nullptr && lent != old) {
        REDAFastBufferPool_returnBuffer(tokenPool, lent);
    }
    if (!DDS_DataHolderSeq_loan_contiguous(&m->message_data, fresh, 1, 1)) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "DataHolderSeq reference [0]");
        ex = {};
        giveBack(block, fresh, &ex);
        REDAFastBufferPool_returnBuffer(tokenPool, fresh);
        return false;
    }
    bool ok = true;
    if (old != nullptr) {
        ex = {};
        if (giveBack(block, old, &ex)) {
            REDAFastBufferPool_returnBuffer(tokenPool, old);
        } else {
            logAt(kError, METHOD, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Local message token.%s%s", suffixLabel(ex),
                  suffixText(ex));
            ok = false;
        }
    }
    if (kind == DDS_TRUST_MESSAGE_PERMISSIONS_CREDENTIAL_TOKEN) {
        ex = {};
        if (!auth->set_permissions_credential_and_token(auth, security.identityHandle, fresh, &ex)) {
            logAt(kError, METHOD, OVX_LOG_FAILED_TO_UPDATE_TEMPLATE,
                  "The permissions credential token in the authentication plugin.%s%s\n", suffixLabel(ex),
                  suffixText(ex));
            ok = false;
        }
    }
    return ok;
}

bool DDS_DomainParticipantTrustPlugins_forwardSetRemoteTrustedToken(PRESParticipant *participant, void *remote,
                                                                    void *message, DDS_Long kind, REDAWorker *) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_forwardSetRemoteTrustedToken";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    SecurityActivity activity(false, "SET SECURITY STATE");
    const DDS_DataHolder *token = firstToken(message);
    if (token == nullptr) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Remote trusted token.");
        return false;
    }
    DDS_SecurityException ex{};
    DDS_Boolean ok = DDS_BOOLEAN_FALSE;
    switch (kind) {
    case 0:
        ok = b.suite->authentication.set_remote_identity_credential_token(&b.suite->authentication, remote, token, &ex);
        break;
    case 2:
        ok = b.suite->authentication.set_remote_identity_status_token(&b.suite->authentication, remote, token, &ex);
        break;
    case 3:
        ok = b.suite->access_control.set_remote_permissions_credential_token(&b.suite->access_control, remote, token,
                                                                             &ex);
        break;
    default:
        logAt(kError, METHOD, OVX_LOG_PRECONDITION_TEMPLATE, "unexpected trusted token kind %d", static_cast<int>(kind));
        return false;
    }
    if (!ok) {
        MIGRtpsGuid self{};
        PRESParticipant_getGuid(participant, &self);
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_SET_TEMPLATE, "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) trusted token.%s%s\n",
              "DP", self.hostId, self.appId, self.instanceId, suffixLabel(ex), suffixText(ex));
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
    if (!bind(participant, &b) || remote == nullptr) {
        return false;
    }
    SecurityActivity activity(true, "CHECK REMOTE %s", writer ? "DW" : "DR");
    PRESParticipantSecurity security{};
    PRESParticipant_getSecurity(participant, &security);
    const bool ros = (security.attributes.rosFlags & 0x1u) != 0;
    DDS_PublicationBuiltinTopicData publication;
    DDS_SubscriptionBuiltinTopicData subscription;
    void *data = nullptr;
    DDS_BuiltinTopicKey_t key{{remote->guid.hostId, remote->guid.appId, remote->guid.instanceId, remote->guid.objectId}};
    DDS_BuiltinTopicKey_t participantKey{{remote->guid.hostId, remote->guid.appId, remote->guid.instanceId, MIG_RTPS_ENTITYID_PARTICIPANT}};
    if (writer) {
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
    DDS_TrustCheckRemoteEndpointArgs args{&security, static_cast<DDS_UnsignedLong>(b.head->domain_id), data,
                                          remotePermissions, &ex};
    auto check = writer ? DDS_DomainParticipantTrustPlugins_checkRemoteDataWriterWithArgs
                        : DDS_DomainParticipantTrustPlugins_checkRemoteDataReaderWithArgs;
    bool allowed = check(b.trust, remote->topicName, ros ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE, worker, &args) != 0;
    if (!allowed && ros) {
        allowed = DDS_DomainParticipantTrustPlugins_checkWithRosTopicNames(
                      b.trust, remote->topicName, static_cast<const PRESSequenceString *>(remote->alternativeTopicNames),
                      security.attributes.rosFlags, check, worker, &args) != 0;
    }
    if (!allowed) {
        logAt(kError, method, OVX_LOG_CONFIG_FAILURE_TEMPLATE, "Invalid remote %s configuration.%s%s\n",
              writer ? "DW" : "DR", suffixLabel(ex), suffixText(ex));
    }
    // The names were borrowed; nothing of them is freed.
    if (writer) {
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
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_forwardCheckUpdatedRemoteParticipantAccess";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    SecurityActivity activity(true, "GET SECURITY STATE");
    if (local->isAccessProtected == 0) {
        logAt(kRemote, METHOD, OVX_LOG_VALIDATE_TEMPLATE, "%s",
              "Skipping validation of remote participant-level permissions because the enable_join_access_control "
              "Governance Rule is set to FALSE.");
        return true;
    }
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    data.key.value[0] = remote->hostId;
    data.key.value[1] = remote->appId;
    data.key.value[2] = remote->instanceId;
    data.key.value[3] = MIG_RTPS_ENTITYID_PARTICIPANT;
    DDS_SecurityException ex{};
    DDS_TrustAccessControlPlugin *access = &b.suite->access_control;
    const bool ok = access->check_remote_participant(access, remotePermissions,
                                                     static_cast<DDS_UnsignedLong>(b.head->domain_id),
                                                     remoteData != nullptr ? remoteData : &data, &ex);
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    if (!ok) {
        logAt(kError, METHOD, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
              "Invalid remote %s (GUID: 0x%08X,0x%08X,0x%08X) configuration.%s%s\n", "DP", remote->hostId,
              remote->appId, remote->instanceId, suffixLabel(ex), suffixText(ex));
    }
    return ok;
}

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
    const bool ros = (security.attributes.rosFlags & 0x1u) != 0;
    DDS_TopicSecurityAttributes topic{};
    bool ok = DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(b.trust, nullptr, &topic, permissions, topicName,
                                                                      ros ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE, worker);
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
    std::memcpy(attributes, &topic, sizeof topic);
    return true;
}

bool DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes(
    PRESParticipant *participant, PRESEndpointSecurityAttributes *attributes, const DDS_UnsignedLong algorithms[4],
    void *permissions, const char *topicName, const PRESSequenceString *alternatives, DDS_UnsignedLong entityId,
    REDAWorker *worker) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    SecurityActivity activity(true, "GET ENDPOINT ATTRIBUTES");
    const char *word = "DR";
    const DDS_Long kind = DDS_DomainParticipantTrustPlugins_endpointKindFromOid(entityId, &word);
    const DDS_UnsignedLong words[4] = {algorithms[0], algorithms[1], algorithms[2], algorithms[3]};
    const bool ros = (attributes->rosFlags & 0x1u) != 0;
    DDS_EndpointTrustAttributes trust{};
    DDS_PropertySeq_initialize(&trust.properties);
    bool ok = DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(
        b.trust, &trust, words, permissions, topicName, entityId, ros ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE, worker);
    if (!ok && alternatives != nullptr && ros) {
        DDS_TrustEndpointAttributesArgs args{&trust, words, permissions, entityId};
        ok = DDS_DomainParticipantTrustPlugins_checkWithRosTopicNames(
                 b.trust, topicName, alternatives, attributes->rosFlags,
                 DDS_DomainParticipantTrustPlugins_getEndpointSecAttributesWithArgs, worker, &args) != 0;
    }
    if (!ok) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s security attributes.\n", word);
        return false;
    }
    const std::uint32_t ros32 = attributes->rosFlags;
    if (!DDS_EndpointTrustAttributes_toSecAttributes(attributes, &trust)) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s security attributes.\n", word);
        DDS_SecurityException ex{};
        DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(b.trust, &trust, kind == 1 ? 1 : 0, &ex);
        std::memset(attributes, 0, sizeof *attributes);
        return false;
    }
    attributes->rosFlags = ros32;
    return true;
}

bool DDS_DomainParticipantTrustPlugins_forwardReturnEndpointAttributes(PRESParticipant *participant,
                                                                       PRESEndpointSecurityAttributes *attributes,
                                                                       DDS_Long kind, REDAWorker *) {
    static const char *const METHOD = "DDS_DomainParticipant_returnEndpointSecAttributes";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    SecurityActivity activity(true, "GET ENDPOINT ATTRIBUTES");
    DDS_EndpointTrustAttributes trust{};
    if (!DDS_EndpointTrustAttributes_fromSecAttributes(&trust, attributes)) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s",
              "Security attributes into endpoint trust attributes.\n");
        return false;
    }
    DDS_SecurityException ex{};
    if (!DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(b.trust, &trust, kind, &ex)) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "Endpoint security attributes.%s%s\n",
              suffixLabel(ex), suffixText(ex));
        return false;
    }
    if (attributes->properties != nullptr) {
        OVXOsapiHeap_freeStructure(static_cast<DDS_PropertySeq *>(attributes->properties));
    }
    attributes->mask = 0;
    attributes->pluginAttributes = 0;
    attributes->properties = nullptr;
    return true;
}

void *DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint(
    PRESParticipant *participant, DDS_UnsignedLongLong *out, void *localCrypto, const PRESSecurityPropertyList *properties,
    const PRESEndpointSecurityAttributes *attributes, const MIGRtpsGuid *guid, DDS_Long kind, REDAWorker *) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint";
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
        explicit LentProperties(const PRESSecurityPropertyList *list) {
            DDS_PropertySeq_initialize(&seq);
            if (list != nullptr && list->elements != nullptr && list->maximum > 0) {
                lent = DDS_PropertySeq_loan_contiguous(&seq, static_cast<DDS_Property_t *>(list->elements),
                                                       list->length, list->maximum);
            }
        }
        ~LentProperties() {
            if (lent) {
                DDS_PropertySeq_unloan(&seq);
            } else {
                DDS_PropertySeq_finalize(&seq);
            }
        }
        LentProperties(const LentProperties &) = delete;
        LentProperties &operator=(const LentProperties &) = delete;
    } lent(properties);
    DDS_PropertySeq &seq = lent.seq;
    DDS_EndpointTrustAttributes trust{};
    if (!DDS_EndpointTrustAttributes_fromSecAttributes(&trust, attributes)) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE, "%s", "EndpointSecurityAttributes from presentation.");
        return nullptr;
    }
    DDS_GUID_t octets{};
    guidToOctets(&octets, *guid);
    DDS_UnsignedLongLong value = ~0ull;
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    DDS_SecurityException ex{};
    void *handle = kind == 1 ? ic->register_local_datareader(ic, &value, localCrypto, &seq, &trust, &octets, &ex)
                             : ic->register_local_datawriter(ic, &value, localCrypto, &seq, &trust, &octets, &ex);
    if (handle == nullptr) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_REGISTER_TEMPLATE, "%s.%s%s\n", word, suffixLabel(ex), suffixText(ex));
        return nullptr;
    }
    *out = value;
    return handle;
}

void *DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter(
    PRESParticipant *participant, DDS_UnsignedLongLong *out, void *localCrypto, const PRESSecurityPropertyList *properties,
    const PRESEndpointSecurityAttributes *attributes, const MIGRtpsGuid *guid, REDAWorker *worker) {
    return DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint(participant, out, localCrypto, properties,
                                                                          attributes, guid, 2, worker);
}

void *DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataReader(
    PRESParticipant *participant, DDS_UnsignedLongLong *out, void *localCrypto, const PRESSecurityPropertyList *properties,
    const PRESEndpointSecurityAttributes *attributes, const MIGRtpsGuid *guid, REDAWorker *worker) {
    return DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint(participant, out, localCrypto, properties,
                                                                          attributes, guid, 1, worker);
}

// ---- Interceptor state and key revisions -----------------------------------------------------------

bool DDS_DomainParticipantTrustPlugins_forwardAssertLocalEntityInterceptorState(
    PRESParticipant *participant, void *message, void *localCrypto, void *remoteCrypto, const MIGRtpsGuid *local,
    const MIGRtpsGuid *remote, DDS_UnsignedLong option, REDAWorker *) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_forwardAssertLocalEntityInterceptorState";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    DDS_ParticipantGenericMessage *m = asMessage(message);
    const char *word = "DR";
    const DDS_Long kind = DDS_DomainParticipantTrustPlugins_endpointKindFromOid(local->objectId, &word);
    guidToOctets(&m->destination_participant_key, MIGRtpsGuid_participantOf(*remote));
    guidToOctets(&m->destination_endpoint_key, *remote);
    guidToOctets(&m->source_endpoint_key, *local);
    MIGRtpsGuid self{};
    PRESParticipant_getGuid(participant, &self);
    self.objectId = MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER;
    guidToOctets(&m->message_identity.source_guid, self);
    m->message_class_id = DDS_DomainParticipantTrustPluginsChannel_classIdOf(
        kind == 2   ? DDS_TRUST_MESSAGE_WRITER_CRYPTO_TOKENS
        : kind == 1 ? DDS_TRUST_MESSAGE_READER_CRYPTO_TOKENS
                    : DDS_TRUST_MESSAGE_PARTICIPANT_CRYPTO_TOKENS);
    if (DDS_DataHolderSeq_get_length(&m->message_data) > 0) {
        return true;
    }
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    auto create = kind == 2   ? ic->create_local_datawriter_interceptor_state
                  : kind == 1 ? ic->create_local_datareader_interceptor_state
                              : ic->create_local_participant_interceptor_state;
    const char *name = kind == 2   ? "create_local_datawriter_interceptor_state"
                       : kind == 1 ? "create_local_datareader_interceptor_state"
                                   : "create_local_participant_interceptor_state";
    DDS_SecurityException ex{};
    if (create(ic, &m->message_data, localCrypto, remoteCrypto, option, &ex)) {
        return true;
    }
    logAt(kError, METHOD, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Local interceptor state function: %s.%s%s\n", name,
          suffixLabel(ex), suffixText(ex));
    return false;
}

bool DDS_DomainParticipantTrustPlugins_forwardCreateLocalKeyRevision(PRESParticipant *participant,
                                                                     DDS_UnsignedLong *revision, void **latest,
                                                                     void **all, DDS_UnsignedLong option, void *handle,
                                                                     REDAWorker *worker) {
    static const char *const METHOD = "DDS_DomainParticipantTrustPlugins_forwardCreateLocalKeyRevision";
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    // The key-revision operations come as a group or not at all: a plug-in
    // without them revises nothing.
    if (ic->revise_local_entity_keys == nullptr || ic->create_local_key_revision_tokens == nullptr) {
        logAt(kError, METHOD, OVX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
              "Trust plugins key revision functions are not set.\n");
        return false;
    }
    SecurityActivity activity(true, "GET SECURITY STATE");
    MIGRtpsGuid self{};
    PRESParticipant_getGuid(participant, &self);
    self.objectId = MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER;
    auto header = [&](DDS_ParticipantGenericMessage *m) {
        guidToOctets(&m->message_identity.source_guid, self);
        std::memset(&m->destination_participant_key, 0, sizeof m->destination_participant_key);
    };
    DDS_ParticipantGenericMessage *takenLatest = nullptr;
    DDS_ParticipantGenericMessage *takenAll = nullptr;
    if (*latest == nullptr) {
        takenLatest = takeMessage(b, DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS, worker);
        if (takenLatest == nullptr) {
            logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Sample for the latest key revision.\n");
            return false;
        }
        header(takenLatest);
    }
    if (*all == nullptr) {
        takenAll = takeMessage(b, DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS, worker);
        if (takenAll == nullptr) {
            logAt(kError, METHOD, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Sample for all key revisions.\n");
            giveMessage(b, DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS, takenLatest, worker);
            return false;
        }
        header(takenAll);
    }
    DDS_ParticipantGenericMessage *latestMessage = takenLatest != nullptr ? takenLatest : asMessage(*latest);
    DDS_ParticipantGenericMessage *allMessage = takenAll != nullptr ? takenAll : asMessage(*all);
    DDS_SecurityException ex{};
    const DDS_Long revised = ic->revise_local_entity_keys(ic, handle, &ex);
    bool ok = true;
    if (revised == -1) {
        logAt(kError, METHOD, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Local %s key revision.%s%s.\n", "DP", suffixLabel(ex),
              suffixText(ex));
        ok = false;
    } else if (revised < 1) {
        *revision = 0;
    } else {
        ex = {};
        if (ic->create_local_key_revision_tokens(ic, &latestMessage->message_data, &allMessage->message_data, option,
                                                 handle, &ex)) {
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
            logAt(kError, METHOD, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Local %s key revision tokens.%s%s.\n", "DP",
                  suffixLabel(ex), suffixText(ex));
            ok = false;
        }
    }
    giveMessage(b, DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS, takenLatest, worker);
    giveMessage(b, DDS_TRUST_MESSAGE_KEY_REVISION_TOKENS, takenAll, worker);
    return ok;
}

bool DDS_DomainParticipantTrustPlugins_forwardActivateLocalKeyRevision(PRESParticipant *participant, void *handle,
                                                                       DDS_UnsignedLong value, REDAWorker *) {
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    if (ic->activate_key_revision == nullptr) {
        return true;
    }
    SecurityActivity activity(true, "ACTIVATE SECURITY STATE");
    DDS_SecurityException ex{};
    const DDS_Boolean ok = ic->activate_key_revision(ic, handle, value, &ex);
    if (!ok) {
        logAt(kError, "DDS_DomainParticipantTrustPlugins_forwardActivateLocalKeyRevision", OVX_LOG_FAILED_TO_CREATE_TEMPLATE,
              "Local %s key revision.%s%s.\n", "DP", suffixLabel(ex), suffixText(ex));
    }
    return ok;
}

bool DDS_DomainParticipantTrustPlugins_forwardSetRemoteKeyRevisionTokens(PRESParticipant *participant, void *handle,
                                                                         void *message, REDAWorker *) {
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    DDS_TrustInterceptorPlugin *ic = &b.suite->interceptor;
    if (ic->set_remote_key_revision_tokens == nullptr) {
        return true;
    }
    SecurityActivity activity(true, "SET SECURITY STATE");
    DDS_SecurityException ex{};
    const DDS_Boolean ok = ic->set_remote_key_revision_tokens(ic, nullptr, handle, tokensOf(message), &ex);
    if (!ok) {
        MIGRtpsGuid self{};
        PRESParticipant_getGuid(participant, &self);
        logAt(kError, "DDS_DomainParticipantTrustPlugins_forwardSetRemoteKeyRevisionTokens",
              OVX_LOG_FAILED_TO_SET_TEMPLATE, "Remote %s (GUID: 0x%08X,0x%08X,0x%08X:0x%08X) key revision tokens.%s%s\n",
              "DP", self.hostId, self.appId, self.instanceId, self.objectId, suffixLabel(ex), suffixText(ex));
    }
    return ok;
}
