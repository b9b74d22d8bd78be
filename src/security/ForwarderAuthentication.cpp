// The forwarders that authenticate a remote participant: the handshake
// messages, the pre-authentication that validates its identity and may
// begin the handshake, and the authorization and crypto tokens once the
// handshake is done. Apart from the other stateful forwarders because the
// authentication steps share their own helpers and failure paths.
#include <arpa/inet.h>

#include "core/pres/participant/Participant.h"
#include "src/security/ForwarderEngine.h"
#include "src/security/ForwarderSlots.h"

using namespace ddssecurity;

namespace {

// Connects the core to the authentication, access control and interceptor plug-ins while a remote
// participant is being authenticated. Each forwarder first binds the participant to its suite and
// fails without one. Pre-authentication prepares a request, validates the remote identity and, if
// asked to, begins the handshake; the reply and process forwarders pass handshake tokens through
// the plug-in; the last forwarder turns the handshake into permissions, shared secret, crypto
// handle and tokens. Results stay in slots the caller passes, so a repeated call replaces the
// request message and the identity and handshake handles, but reuses permissions, secret and
// crypto handle.
constexpr int kFailed = 1;
// Level for an identity that fails validation while unauthenticated participants are allowed; the
// same failure is logged at kError when they are not.
constexpr std::uint32_t kLocal = OVX_LOG_BIT_LOCAL;
// Peers of this product older than this version expect the legacy
// authentication request.
constexpr unsigned kLegacyRequestMajor = 5;
// Exclusive bound on the second version number, tested only when the first equals
// kLegacyRequestMajor: 5.3 gets the legacy request, 5.4 and 6.0 get the current one.
constexpr unsigned kLegacyRequestMinorBelow = 4;

// Builds the GUID of the remote participant itself from its prefix by adding the participant
// entity id, since the core identifies the remote side by prefix alone.
MIGRtpsGuid participantGuid(const MIGRtpsGuidPrefix &prefix) {
    return MIGRtpsGuid{prefix.hostId, prefix.appId, prefix.instanceId, MIG_RTPS_ENTITYID_PARTICIPANT};
}

// The message's class id for the populate function.
const char *populateClassId(DDS_Long kind) {
    // The listed kinds share one lookup in the channel; a kind not listed falls through to the
    // fixed string below.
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

// A channel message from this participant's entity `source` to the remote
// participant.
void addressMessage(DDS_ParticipantGenericMessage *message, PRESParticipant *participant, const MIGRtpsGuid &remote,
                    DDS_UnsignedLong source) {
    // The destination is the participant as a whole, while the source is one particular writer.
    // The local GUID is read from the core and its object id then overwritten, so the prefix stays
    // that of this participant and only the entity part changes with the channel used.
    guidToOctets(&message->destination_participant_key, remote);
    MIGRtpsGuid local{};
    PRESParticipant_getGuid(participant, &local);
    local.objectId = source;
    guidToOctets(&message->message_identity.source_guid, local);
}

// A holder counts as empty only if all three parts are: no class id (null or zero length), no
// properties and no binary properties. A single property or a class id alone is enough to make it
// non-empty.
bool holderIsEmpty(const DDS_DataHolder *h) {
    return (h->class_id == nullptr || h->class_id[0] == '\0') && DDS_PropertySeq_get_length(&h->properties) == 0 &&
           DDS_BinaryPropertySeq_get_length(&h->binary_properties) == 0;
}

}  // namespace

// Addresses the message from the stateless writer, makes room for exactly one token and sets the
// class id for the kind. Callers fetch that token with firstToken afterwards, so this has to
// succeed first. The worker is accepted but not used.
DDS_Boolean DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
    DDS_ParticipantGenericMessage *message, PRESParticipant *participant, const MIGRtpsGuid *remote, DDS_Long kind,
    REDAWorker *) {
    addressMessage(message, participant, *remote, MIG_RTPS_ENTITYID_STATELESS_WRITER);
    // Without an element in the sequence firstToken would have nothing to return, and the plug-in
    // would have no token to fill.
    if (!DDS_DataHolderSeq_set_length(&message->message_data, 1)) {
        logAt(kError, "DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample",
              OVX_LOG_FAILED_TO_SET_TEMPLATE, "%s", "DataHolder sequence maximum length to 1.\n");
        return DDS_BOOLEAN_FALSE;
    }
    // The pointer is stored without copying the text, so the string has to outlive the message.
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
    // The incoming token is checked before the outgoing message is touched, so a received message
    // without a token leaves messageOut unpopulated.
    if (*in == nullptr) {
        logAt(kError, method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", inText);
        return false;
    }
    const MIGRtpsGuid remoteGuid = participantGuid(*remote);
    // A null messageOut takes the same failure path as a message that could not be populated; the
    // null test comes first because the helper writes through the pointer.
    if (messageOut == nullptr || !DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
                                     asMessage(messageOut), participant, &remoteGuid, 1, worker)) {
        logAt(kError, method, OVX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s", "Handshake message.\n");
        return false;
    }
    *out = firstToken(messageOut);
    // The order matters here: the token exists only once the populate helper has set the sequence
    // length to 1.
    if (*out == nullptr) {
        logAt(kError, method, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", outText);
        return false;
    }
    return true;
}

}  // namespace

// Continues a handshake whose handle already exists: takes the token from messageIn, prepares one
// in messageOut and gives both to the plug-in. The plug-in's answer goes back as it is, without
// passing through settleValidation.
int DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(PRESParticipant *participant, void *messageOut,
                                                              void *messageIn, void *handshake,
                                                              const MIGRtpsGuidPrefix *remote, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_forwardProcessHandshake";
    Bound b;
    // A participant that cannot be bound gives the same kFailed as a refused handshake, so the
    // caller cannot tell the two apart by the result.
    if (!bind(participant, &b)) {
        return kFailed;
    }
    SecurityActivity activity(true, nullptr);
    DDS_DataHolder *in = nullptr;
    DDS_DataHolder *out = nullptr;
    if (!handshakeTokens(b, participant, messageOut, messageIn, remote, "handshakeMessageIn token.\n",
                         "handshakeMessageOut token.\n", METHOD_NAME, &in, &out, worker)) {
        return kFailed;
    }
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    DDS_SecurityException ex{};
    const int result = auth->process_handshake(auth, out, in, handshake, &ex);
    // Logged at the remote level, unlike the kError used when a handshake reply or request cannot
    // begin.
    if (result == kFailed) {
        logAt(kRemote, METHOD_NAME, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
              "process_handshake returned VALIDATION_FAILED.%s%s\n", suffixLabel(ex), suffixText(ex));
    }
    return result;
}

// Answers a handshake the remote participant began. The plug-in creates the handle in *handshake,
// and later messages of this handshake reach forwardProcessHandshake with such a handle. Unlike
// the request path, no earlier handle is released here before the plug-in is called.
int DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply(PRESParticipant *participant, void **handshake,
                                                                 void *messageOut, void *messageIn,
                                                                 void *initiatorIdentity, void *replierIdentity,
                                                                 const MIGRtpsGuidPrefix *remote, const void *localData,
                                                                 REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply";
    Bound b;
    if (!bind(participant, &b)) {
        return kFailed;
    }
    SecurityActivity activity(true, "BEGIN HANDSHAKE REPLY");
    DDS_DataHolder *in = nullptr;
    DDS_DataHolder *out = nullptr;
    if (!handshakeTokens(b, participant, messageOut, messageIn, remote, "HandshakeMessageIn token.\n",
                         "HandshakeMessageOut token.\n", METHOD_NAME, &in, &out, worker)) {
        return kFailed;
    }
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    DDS_SecurityException ex{};
    const int result =
        auth->begin_handshake_reply(auth, handshake, out, in, initiatorIdentity, replierIdentity, localData, &ex);
    if (result == kFailed) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
              "begin_handshake_reply returned VALIDATION_FAILED.%s%s.\n", suffixLabel(ex), suffixText(ex));
        return kFailed;
    }
    // An answer other than kFailed is not enough: without a handle the handshake could not be
    // continued, so a result of 0 with a null handle, for example, is turned into kFailed.
    if (*handshake == nullptr) {
        logAt(kError, METHOD_NAME, OVX_LOG_FAILURE_TEMPLATE,
              "begin_handshake_reply returned null handshake_handle.%s%s\n", suffixLabel(ex), suffixText(ex));
        return kFailed;
    }
    return result;
}

namespace {

// The helpers log under the name of the public forwarder they serve, so both names are kept here
// where every helper below can reach them.
constexpr const char *kPreAuthenticatedState =
    "DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState";
constexpr const char *kAuthenticatedState =
    "DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState";

// What validate_remote_identity and begin_handshake_request answer besides
// kFailed; PENDING_HANDSHAKE_MESSAGE and OK_FINAL_MESSAGE go to the core as
// they are.
constexpr int kValidationOk = 0;
// The core does not see this value from pre-authentication, because settleValidation logs it and
// turns it into kFailed.
constexpr int kPendingRetry = 2;
// Asks this participant to begin the handshake. It is consumed inside pre-authentication, which
// answers with the outcome of beginHandshakeRequest instead.
constexpr int kPendingHandshakeRequest = 3;
constexpr int kPendingHandshakeMessage = 4;
constexpr int kOkFinalMessage = 5;

// A validation answer the core can act on, or kFailed (logged). The
// identity's validation may ask this participant to begin the handshake;
// the request's may not.
int settleValidation(int result, bool requestMayFollow) {
    // Worked through the values: 0, 4 and 5 pass unchanged, 1 passes without a second log because
    // the caller has already reported it, and 2 becomes 1. A 3 passes only with requestMayFollow
    // set, otherwise it becomes 1, as does a value outside the list, such as 9.
    switch (result) {
        case kFailed:
            return kFailed;
        case kValidationOk:
        case kPendingHandshakeMessage:
        case kOkFinalMessage:
            return result;
        case kPendingRetry:
            logAt(kError, kPreAuthenticatedState, OVX_LOG_NOT_SUPPORTED_TEMPLATE, "%s",
                  "Received unsupported PENDING_RETRY.\n");
            return kFailed;
        case kPendingHandshakeRequest:
            if (requestMayFollow) {
                return result;
            }
            logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILURE_TEMPLATE, "%s",
                  "Received unexpected PENDING_HANDSHAKE_REQUEST.\n");
            return kFailed;
        default:
            logAt(kError, kPreAuthenticatedState, OVX_LOG_NOT_SUPPORTED_TEMPLATE,
                  "Received unknown validation result: %d.\n", result);
            return kFailed;
    }
}

// Gives back a handle the plug-in made on an earlier attempt; false (logged)
// when the plug-in refuses it.
template <typename Return>
bool releaseHandle(void **handle, Return giveBack, const char *what) {
    // Nothing was made earlier, so there is nothing to return; a first attempt succeeds here
    // without calling the plug-in.
    if (*handle == nullptr) {
        return true;
    }
    DDS_SecurityException ex{};
    // The slot is cleared only after the plug-in accepts the handle. On a refusal it keeps its
    // value, so the handle is not lost and a later attempt can try to return it again.
    if (!giveBack(*handle, &ex)) {
        logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILED_TO_RETURN_TEMPLATE, "%s handle.%s%s\n", what,
              suffixLabel(ex), suffixText(ex));
        return false;
    }
    *handle = nullptr;
    return true;
}

// The authentication request of one pre-authentication: the message this
// participant may send (replacing one left from an earlier attempt) and the
// token in it, with the remote participant's request when one came.
struct AuthenticationRequest {
    // Held by reference, so the Bound must outlive the request; both are locals of the
    // pre-authentication forwarder.
    const Bound &b;
    // Used for taking the message from the pool as well as for giving it back.
    DDS_Long kind;
    // The caller's slot, which survives between attempts. Null after settle means there is no
    // request to send.
    void **message;
    REDAWorker *worker;
    // Null until prepareRequest has found the token, which is how settle knows whether there is
    // anything to inspect.
    DDS_DataHolder *local = nullptr;
    // Stays null when no request was received, and goes to validate_remote_identity as null in
    // that case.
    DDS_DataHolder *remote = nullptr;

    // A plug-in that leaves the request token empty sends no request.
    int settle(int result) const {
        // Runs on success and failure alike, after the plug-in has had its chance to fill the
        // token. The legacy class id makes the token non-empty by itself, so a legacy request is
        // kept even when the plug-in adds no properties, as long as it leaves the class id in
        // place. If preparation stopped before local was set, the message stays in the slot and
        // the next attempt gives it back.
        if (local != nullptr && holderIsEmpty(local)) {
            giveMessage(b, kind, asMessage(*message), worker);
            *message = nullptr;
        }
        return result;
    }
};

// Leaves the request with a fresh addressed message, its local token and, if one came, the remote
// token. On failure the fields may be partly set, so the caller still has to pass its result
// through settle.
bool prepareRequest(AuthenticationRequest *request, PRESParticipant *participant, const MIGRtpsGuid &remoteGuid,
                    void *receivedRequest, bool legacy) {
    // The slot may hold the message of an earlier attempt. It goes back to the pool before the
    // slot is overwritten, otherwise the message would be lost to the pool.
    if (*request->message != nullptr) {
        giveMessage(request->b, request->kind, asMessage(*request->message), request->worker);
        *request->message = nullptr;
    }
    *request->message = takeMessage(request->b, request->kind, request->worker);
    // The null test guards the populate call, since takeMessage gives NULL when the channel has no
    // pool.
    if (*request->message == nullptr ||
        !DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
            asMessage(*request->message), participant, &remoteGuid, request->kind, request->worker)) {
        logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s", "Handshake message.\n");
        return false;
    }
    request->local = firstToken(*request->message);
    if (request->local == nullptr) {
        logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
              "Local authorization request token.\n");
        return false;
    }
    // Having no received request is normal and leaves remote null, but a received request without
    // a token is a failure.
    if (receivedRequest != nullptr) {
        request->remote = firstToken(receivedRequest);
        if (request->remote == nullptr) {
            logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                  "Remote authorization request token.\n");
            return false;
        }
    }
    const char *classId = legacy ? "com.ovx.sec.use_530_auth_request" : "";
    // The class id is set before the identity is validated, so the plug-in sees in the local token
    // which form of request is expected.
    if (DDS_String_replace(&request->local->class_id, classId) == nullptr) {
        logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
              legacy ? "Backward-compatible mode:  class-id = \"use_530_auth_request\".\n" : "Class-id %s.\n", classId);
        return false;
    }
    return true;
}

// The remote identity validated afresh (its old handle given back), with
// the remote vendor's information when the plug-in takes it.
int validateRemoteIdentity(const Bound &b, const AuthenticationRequest &request, void **remoteIdentity,
                           void *localIdentity, const void *remoteIdentityToken, const MIGRtpsGuidPrefix *remote,
                           const PRESSecurityRemoteVendor *vendor) {
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    // The old handle has to go back first, because the plug-in call below writes a new one into
    // the same slot. If the plug-in refuses to take it, validation stops rather than overwriting
    // it.
    if (!releaseHandle(
            remoteIdentity,
            [auth](void *h, DDS_SecurityException *ex) { return auth->return_identity_handle(auth, h, ex); },
            "Identity")) {
        return kFailed;
    }
    const MIGRtpsGuid remoteGuid = participantGuid(*remote);
    DDS_GUID_t octets{};
    guidToOctets(&octets, remoteGuid);
    DDS_SecurityException ex{};
    const int result =
        auth->validate_remote_identity(auth, remoteIdentity, request.local, request.remote, localIdentity,
                                       static_cast<const DDS_DataHolder *>(remoteIdentityToken), &octets, &ex);
    // Where unauthenticated participants are allowed this failure is an accepted outcome, so it is
    // logged at the local level instead of as an error; the result is kFailed either way.
    if (result == kFailed) {
        logAt(b.trust->allowUnauthenticatedParticipants ? kLocal : kError, kPreAuthenticatedState,
              OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE, "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) identity.%s%s\n", "DP",
              remote->hostId, remote->appId, remote->instanceId, suffixLabel(ex), suffixText(ex));
        return kFailed;
    }
    // The vendor call below and the handshake both need this handle, so an answer without one
    // counts as a failure whatever the result value says.
    if (*remoteIdentity == nullptr) {
        logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILED_TO_GET_TEMPLATE,
              "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) identity handle.\n", "DP", remote->hostId, remote->appId,
              remote->instanceId);
        return kFailed;
    }
    // An optional operation: a plug-in without it, or a peer without vendor information, skips
    // this step and validation still succeeds. It comes after validation because it needs the new
    // identity handle.
    if (auth->set_remote_vendor_info != nullptr && vendor != nullptr) {
        ex = {};
        // A refusal fails the whole validation, but the new identity handle stays in the slot,
        // where the next attempt returns it through releaseHandle.
        if (!auth->set_remote_vendor_info(auth, *remoteIdentity, vendor, &ex)) {
            logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILED_TO_SET_TEMPLATE,
                  "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) info.%s%s\n", "DP", remote->hostId, remote->appId,
                  remote->instanceId, suffixLabel(ex), suffixText(ex));
            return kFailed;
        }
    }
    return result;
}

// This participant begins the handshake: the first handshake message, made
// on a fresh handshake handle.
int beginHandshakeRequest(const Bound &b, PRESParticipant *participant, void **handshake, void *handshakeMessageOut,
                          void *localIdentity, void *remoteIdentity, const MIGRtpsGuidPrefix *remote,
                          const void *localData, REDAWorker *worker) {
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    const MIGRtpsGuid remoteGuid = participantGuid(*remote);
    // The outgoing message is made ready before the old handshake handle is touched, so a failure
    // here or at the token leaves that handle as it was.
    if (handshakeMessageOut == nullptr ||
        !DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
            asMessage(handshakeMessageOut), participant, &remoteGuid, 1, worker)) {
        logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILED_TO_POPULATE_TEMPLATE, "%s", "Handshake message.\n");
        return kFailed;
    }
    DDS_DataHolder *out = firstToken(handshakeMessageOut);
    if (out == nullptr) {
        logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Handshake token.\n");
        return kFailed;
    }
    // An earlier attempt may have left a handle in the slot. It is returned now because
    // begin_handshake_request writes the new one there.
    if (!releaseHandle(
            handshake,
            [auth](void *h, DDS_SecurityException *ex) { return auth->return_handshake_handle(auth, h, ex); },
            "Handshake")) {
        return kFailed;
    }
    DDS_SecurityException ex{};
    const int begun =
        auth->begin_handshake_request(auth, handshake, out, localIdentity, remoteIdentity, localData, &ex);
    if (begun == kFailed) {
        logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE,
              "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) validation failed.%s%s\n", "DP", remote->hostId, remote->appId,
              remote->instanceId, suffixLabel(ex), suffixText(ex));
        return kFailed;
    }
    // The caller needs the handle to process the peer's answer, so success without one is reported
    // as a failure.
    if (*handshake == nullptr) {
        logAt(kError, kPreAuthenticatedState, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Handshake handle.\n");
        return kFailed;
    }
    // The handshake has already begun, so an answer asking to begin it (3) is rejected here, while
    // 0, 4 and 5 reach the core.
    return settleValidation(begun, false);
}

}  // namespace

// Runs one attempt: prepare the request, validate the identity, and begin the handshake only if
// validation answers kPendingHandshakeRequest. From the preparation on, every return goes through
// request.settle, so that a request with an empty token is given back on each path; a new return
// added here must do the same.
int DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState(
    PRESParticipant *participant, void **remoteIdentity, void **handshake, void **requestMessage,
    void *handshakeMessageOut, void *receivedRequest, void *localIdentity, const void *remoteIdentityToken,
    const MIGRtpsGuidPrefix *remote, const void *localData, const void *remoteVendor, REDAWorker *worker) {
    Bound b;
    if (!bind(participant, &b)) {
        return kFailed;
    }
    SecurityActivity activity(true, nullptr);
    PRESSecurityRemoteVendor vendor{};
    // Works on a copy because the byte order is changed below and the caller's data is const.
    // Without vendor information the copy stays zeroed, legacy is false and the plug-in is handed
    // a null vendor.
    if (remoteVendor != nullptr) {
        vendor = *static_cast<const PRESSecurityRemoteVendor *>(remoteVendor);
    }
    // Evaluated before the conversion below, as the vendor id is compared in host order; after
    // htons the comparison would go wrong on a little-endian machine.
    const bool legacy = remoteVendor != nullptr && vendor.vendorId == PRES_SECURITY_PRODUCT_VENDOR_ID &&
                        vendor.version[0] == kLegacyRequestMajor && vendor.version[1] < kLegacyRequestMinorBelow;
    // The plug-in receives the vendor id and value16 in network byte order. For example, 0x0102 is
    // stored as the bytes 01 02 on any host.
    vendor.vendorId = htons(vendor.vendorId);
    vendor.value16 = htons(vendor.value16);
    AuthenticationRequest request{b, legacy ? DDS_TRUST_MESSAGE_LEGACY_AUTH_REQUEST : DDS_TRUST_MESSAGE_AUTH_REQUEST,
                                  requestMessage, worker};
    if (!prepareRequest(&request, participant, participantGuid(*remote), receivedRequest, legacy)) {
        return request.settle(kFailed);
    }
    // A kFailed from the validation passes through settleValidation unchanged and without a second
    // log. The true lets kPendingHandshakeRequest through to the test below.
    const int validated =
        settleValidation(validateRemoteIdentity(b, request, remoteIdentity, localIdentity, remoteIdentityToken, remote,
                                                remoteVendor != nullptr ? &vendor : nullptr),
                         true);
    // With any other answer, failure included, there is no handshake to begin; 4, for example,
    // goes straight back to the core.
    if (validated != kPendingHandshakeRequest) {
        return request.settle(validated);
    }
    // The handshake's own result replaces the 3 that led here. The arguments are evaluated before
    // settle runs, so the request token is inspected only after the plug-in calls are finished.
    return request.settle(beginHandshakeRequest(b, participant, handshake, handshakeMessageOut, localIdentity,
                                                *remoteIdentity, remote, localData, worker));
}

namespace {

// The remote participant's permissions, validated with the credential its
// handshake authenticated and checked against its announcement. Without
// join access control a failure is only reported and authorization goes on.
bool authorizeRemote(const Bound &b, const DDS_DataHolder *credential, bool haveCredential,
                     const DDS_SecurityException &credentialEx, void **permissions, void *localIdentity,
                     void *remoteIdentity, const void *remotePermissionsToken, const void *remoteData,
                     bool joinAccessControl, const MIGRtpsGuidPrefix *remote) {
    DDS_TrustAccessControlPlugin *access = &b.suite->access_control;
    // Validation needs the credential, so nothing can be checked without it. When authorization
    // goes on regardless, *permissions keeps the value it came in with, possibly null.
    if (!haveCredential) {
        if (joinAccessControl) {
            logAt(kError, kAuthenticatedState, OVX_LOG_FAILED_TO_GET_TEMPLATE,
                  "Authenticated peer credential token.%s%s\n", suffixLabel(credentialEx), suffixText(credentialEx));
            return false;
        }
        logAt(kRemote, kAuthenticatedState, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
              "Authenticated peer credential token. Authorization continues because the enable_join_access_control "
              "Governance Rule is set to FALSE.\n");
        return true;
    }
    DDS_SecurityException ex = credentialEx;
    // Permissions from an earlier call are kept and not validated again; the exception is cleared
    // so that a failure reports this call and not the credential's.
    if (*permissions == nullptr) {
        ex = {};
        *permissions = access->validate_remote_permissions(access, localIdentity, remoteIdentity,
                                                           static_cast<const DDS_DataHolder *>(remotePermissionsToken),
                                                           credential, &ex);
    }
    // Returning true here leaves *permissions null, and that null is what the later registration
    // with the interceptor plug-in receives.
    if (*permissions == nullptr) {
        if (joinAccessControl) {
            logAt(kError, kAuthenticatedState, OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE, "Remote permissions.%s%s\n",
                  suffixLabel(ex), suffixText(ex));
            return false;
        }
        logAt(kRemote, kAuthenticatedState, OVX_LOG_VALIDATE_TEMPLATE,
              "Remote %s (GUID: 0x%08X,0x%08X,0x%08X) Permissions Document. Authorization continues because the "
              "enable_join_access_control Governance Rule is set to FALSE.\n",
              "DP", remote->hostId, remote->appId, remote->instanceId);
        return true;
    }
    // The permissions are valid at this point, but the check against the participant's
    // announcement is skipped, and the handle stays available for registration.
    if (!joinAccessControl) {
        logAt(kRemote, kAuthenticatedState, OVX_LOG_VALIDATE_TEMPLATE, "%s",
              "Skipping validation of remote participant-level permissions because the enable_join_access_control "
              "Governance Rule is set to FALSE.\n");
        return true;
    }
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    const MIGRtpsGuid g = participantGuid(*remote);
    data.key.value[0] = g.hostId;
    data.key.value[1] = g.appId;
    data.key.value[2] = g.instanceId;
    data.key.value[3] = g.objectId;
    ex = {};
    const bool allowed =
        access->check_remote_participant(access, *permissions, static_cast<DDS_UnsignedLong>(b.head->domain_id),
                                         remoteData != nullptr ? remoteData : &data, &ex);
    // Finalized before the result is tested, so both the refusal and the success path release it.
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    if (!allowed) {
        logAt(kError, kAuthenticatedState, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
              "Invalid remote %s (GUID: 0x%08X,0x%08X,0x%08X) configuration.%s%s\n", "DP", remote->hostId,
              remote->appId, remote->instanceId, suffixLabel(ex), suffixText(ex));
        return false;
    }
    return true;
}

// The participant crypto tokens for the remote participant, from a fresh
// interceptor state; *tokens keeps a message the state left empty so that
// the caller gives it back.
bool participantCryptoTokens(const Bound &b, PRESParticipant *participant, DDS_ParticipantGenericMessage **tokens,
                             void **cryptoTokensOut, void *localCrypto, void *remoteCrypto,
                             const MIGRtpsGuidPrefix *remote, REDAWorker *worker) {
    // Takes a message, addresses it from the volatile secure writer and lets the plug-in put the
    // tokens in its sequence. Unlike a handshake message, the sequence is not given a length
    // beforehand.
    DDS_TrustInterceptorPlugin *crypto = &b.suite->interceptor;
    *tokens = takeMessage(b, DDS_TRUST_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, worker);
    if (*tokens == nullptr) {
        logAt(kError, kAuthenticatedState, OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Crypto tokens message.\n");
        return false;
    }
    addressMessage(*tokens, participant, participantGuid(*remote), MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER);
    PRESParticipantSecurity security{};
    DDS_UnsignedLong option = 0;
    // If the core has no security settings to give, option keeps its 0 and the tokens are still
    // created.
    if (PRESParticipant_getSecurity(participant, &security)) {
        option = security.cryptoTokenOption;
    }
    DDS_SecurityException ex{};
    // On a refusal *tokens still holds the message, which the caller's cleanup then gives back to
    // the pool.
    if (!crypto->create_local_participant_interceptor_state(crypto, &(*tokens)->message_data, localCrypto, remoteCrypto,
                                                            option, &ex)) {
        logAt(kError, kAuthenticatedState, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Local %s interceptor state.%s%s.\n",
              "DP", suffixLabel(ex), suffixText(ex));
        return false;
    }
    // Ownership moves to the caller's output only when there are tokens to send. Clearing *tokens
    // keeps the cleanup from giving back a message the core now holds. With zero tokens the result
    // is still true, and the output stays as the caller cleared it.
    if (DDS_DataHolderSeq_get_length(&(*tokens)->message_data) > 0) {
        *cryptoTokensOut = *tokens;
        *tokens = nullptr;
    }
    return true;
}

}  // namespace

// Builds the security state in order: credential, permissions, shared secret, remote crypto
// handle, crypto tokens. Each step uses results of earlier ones, and once the credential has been
// requested every return goes through done, which releases the credential and an unused token
// message.
bool DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
    PRESParticipant *participant, void **permissions, void **sharedSecret, void **remoteCrypto, void **cryptoTokensOut,
    void *handshake, void *remoteIdentity, void *localIdentity, const void *remoteData, void *, void *localCrypto,
    const PRESParticipantSecurityAttributes *local, const void *remotePermissionsToken, const MIGRtpsGuidPrefix *remote,
    REDAWorker *worker) {
    Bound b;
    if (!bind(participant, &b)) {
        return false;
    }
    SecurityActivity activity(true, "GET SECURITY STATE");
    DDS_TrustAuthenticationPlugin *auth = &b.suite->authentication;
    DDS_TrustInterceptorPlugin *crypto = &b.suite->interceptor;
    DDS_DataHolder credential;
    DDS_DataHolder_initialize(&credential);
    DDS_SecurityException ex{};
    // A failure is not final here: authorizeRemote decides with the join access control setting
    // whether to go on, and uses this exception for its log.
    const bool haveCredential = auth->get_authenticated_peer_credential_token(auth, &credential, handshake, &ex);
    DDS_ParticipantGenericMessage *tokens = nullptr;
    // Captures by reference, so it sees the value tokens has when it runs, not the null it has
    // here. It returns the credential only if one was obtained, but finalizes the holder in both
    // cases.
    auto done = [&](bool r) {
        if (haveCredential) {
            DDS_SecurityException rex{};
            // A plug-in that refuses to take the credential back turns an otherwise successful
            // result into false.
            if (!auth->return_authenticated_peer_credential_token(auth, &credential, &rex)) {
                logAt(kError, kAuthenticatedState, OVX_LOG_FAILED_TO_RETURN_TEMPLATE,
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
    // Runs before the shared secret is fetched and the peer is registered, so a peer that is
    // refused gets no crypto handle from this call.
    if (!authorizeRemote(b, &credential, haveCredential, ex, permissions, localIdentity, remoteIdentity,
                         remotePermissionsToken, remoteData, local->isAccessProtected != 0, remote)) {
        return done(false);
    }
    // A secret kept from an earlier call is used again and the plug-in is not asked for another.
    if (*sharedSecret == nullptr) {
        ex = {};
        *sharedSecret = auth->get_shared_secret(auth, handshake, &ex);
        if (*sharedSecret == nullptr) {
            // Having no shared secret is an error unless unauthenticated participants are allowed.
            if (!b.trust->allowUnauthenticatedParticipants) {
                logAt(kError, kAuthenticatedState, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Shared secret.%s%s\n",
                      suffixLabel(ex), suffixText(ex));
                return done(false);
            }
            // A peer allowed without a secret is not registered with the interceptor plug-in: the
            // call succeeds with a null crypto handle and no tokens. If a crypto handle already
            // exists, the code goes on to the token step.
            if (*remoteCrypto == nullptr) {
                *cryptoTokensOut = nullptr;
                return done(true);
            }
        }
    }
    // Registers the peer once; a handle from an earlier call skips this and goes to the tokens.
    // *permissions may be null here when join access control is off.
    if (*remoteCrypto == nullptr) {
        ex = {};
        *remoteCrypto = crypto->register_matched_remote_participant(crypto, localCrypto, remoteIdentity, *permissions,
                                                                    *sharedSecret, &ex);
        if (*remoteCrypto == nullptr) {
            logAt(kError, kAuthenticatedState, OVX_LOG_FAILED_TO_REGISTER_TEMPLATE,
                  "Matched remote %s (GUID: 0x%08X,0x%08X,0x%08X).%s%s\n", "DP", remote->hostId, remote->appId,
                  remote->instanceId, suffixLabel(ex), suffixText(ex));
            return done(false);
        }
    }
    *cryptoTokensOut = nullptr;
    // Participant crypto tokens are made only when the local attributes have the RTPS protection
    // bit set. Otherwise the output, cleared just above, stays null and the call succeeds.
    if ((local->mask & kMaskRtpsProtected) == 0) {
        return done(true);
    }
    // The inner call finishes before done runs, so done sees whether tokens was handed over (null)
    // or is still to be given back.
    return done(
        participantCryptoTokens(b, participant, &tokens, cryptoTokensOut, localCrypto, *remoteCrypto, remote, worker));
}
