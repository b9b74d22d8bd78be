// The core's side of participant security: the security record a secure
// participant hands its core participant, the secure channel that carries
// participant generic messages between participants, the authentication of
// the participants of this process with one another (the domain bus carries
// their handshake messages), and the access check that comes before a
// remote endpoint is matched.
//
// The core reaches the plug-ins only through the forwarder table that the
// record points to: 58 functions whose slots and signatures are below. It
// never includes src/.
//
// Locks: one process-wide mutex serialises the authentication of
// participants with one another and the changes of who is authenticated; it
// is taken after the endpoint bus's mutex (the match check runs inside the
// bus's pairing) and nothing is taken after it except the buffer pools'
// leaf mutexes and whatever the plug-ins take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/pres/Hooks.h"
#include "core/rtps/Message.h"
#include "dds_c/dds_c_types.h"

struct PRESParticipant;
struct REDAWorker;
struct REDAFastBufferPool;
struct PRESSecurityChannel;
struct DISCWireGenericMessage;
struct DISCWireToken;

// The participant's security attributes in the core's form (80 bytes).
struct PRESParticipantSecurityAttributes {
    std::uint32_t allowUnauthenticated;
    std::uint32_t isAccessProtected;
    std::uint32_t nonSecureDiscoveryMutable;
    std::uint32_t hasPreunregister;
    std::uint32_t mask;  // 0x1 RTPS, 0x2 discovery, 0x4 liveliness, 0x8, 0x10 pre-shared key, 0x80000000
    std::uint32_t pluginAttributes;
    std::uint32_t trustChain[2];
    std::uint32_t messageAuth[2];
    std::uint32_t keyEstablishment[2];
    std::uint32_t symmetricCipher[2];
    std::uint32_t fifth[2];
    std::uint64_t value64;
    std::uint32_t value72;
    std::uint32_t rosFlags;
};
static_assert(sizeof(PRESParticipantSecurityAttributes) == 80);

// The record the participant hands its core participant: the forwarder
// table, the local crypto, identity and permissions handles, the
// attributes, and the option word the crypto-token forwarder reads.
struct PRESParticipantSecurity {
    const void *const *forwarder;
    void *cryptoHandle;
    void *identityHandle;
    void *permissionsHandle;
    PRESParticipantSecurityAttributes attributes;
    std::uint32_t cryptoTokenOption;
    // Key revisions kept ("dds.participant.trust_plugins.
    // key_revision_max_history_depth"); 0: keys are never regenerated.
    std::uint32_t keyRevisionMaxHistoryDepth;
};

// The core's endpoint security attributes.
struct PRESEndpointSecurityAttributes {
    std::uint32_t mask;
    std::uint32_t pluginAttributes;
    void *properties;  // heap copy of a property sequence header, or NULL
    std::uint32_t algorithm;
    std::uint32_t algorithmMask;
    std::uint32_t rosFlags;
};

// A time as the status validations give it: seconds and a binary fraction.
struct PRESSecurityTime {
    std::int64_t sec;
    std::uint32_t fraction;
};

// An endpoint's properties as the core keeps them (name/value elements laid
// out as the library's property elements).
struct PRESSecurityPropertyList {
    DDS_Long maximum;
    DDS_Long length;
    void *elements;
};

// A remote participant's vendor and version.
struct PRESSecurityRemoteVendor {
    std::uint16_t vendorId;
    std::uint8_t version[4];  // major, minor, release, revision
    std::uint16_t value16;
    std::uint32_t value32;
    std::uint64_t value64;
};
// The vendor id the core announces for this library's participants (none
// is assigned yet).
inline constexpr std::uint16_t PRES_SECURITY_PRODUCT_VENDOR_ID = 0x0000;

// A discovered endpoint as the access checks see it.
struct PRESSecurityRemoteEndpoint {
    MIGRtpsGuid guid;
    const char *topicName;
    const char *typeName;
    const void *alternativeTopicNames;  // NULL: none
};

// The forwarder slots, in table order.
enum PRESSecurityForwarderSlot : int {
    PRES_SEC_RETURN_IDENTITY_HANDLE = 0,
    PRES_SEC_RETURN_IDENTITY_TOKEN = 1,
    PRES_SEC_RETURN_PERMISSIONS_HANDLE = 2,
    PRES_SEC_RETURN_PERMISSIONS_TOKEN = 3,
    PRES_SEC_UNREGISTER_PARTICIPANT = 4,
    PRES_SEC_LOG = 5,
    PRES_SEC_GET_PRE_AUTHENTICATED_STATE = 6,
    PRES_SEC_RETURN_HANDSHAKE_HANDLE = 7,
    PRES_SEC_GET_AUTHENTICATED_STATE = 8,
    PRES_SEC_CHECK_UPDATED_REMOTE_PARTICIPANT = 9,
    PRES_SEC_POPULATE_TRUSTED_TOKEN = 10,
    PRES_SEC_RETURN_SHARED_SECRET_HANDLE = 11,
    PRES_SEC_SET_LOCAL_TRUSTED_STATE = 12,
    PRES_SEC_VERIFY_REMOTE_TRUSTED_STATE = 13,
    PRES_SEC_VALIDATE_IDENTITY_STATUS = 14,
    PRES_SEC_VALIDATE_PERMISSIONS_STATUS = 15,
    PRES_SEC_GET_MAX_PRIVATE_SIGNATURE_SIZE = 16,
    PRES_SEC_PRIVATE_SIGN = 17,
    PRES_SEC_VERIFY_PRIVATE_SIGNATURE = 18,
    PRES_SEC_GET_SUBJECT_NAME_STRING = 19,
    PRES_SEC_GET_TOPIC_ATTRIBUTES = 20,
    PRES_SEC_GET_ENDPOINT_ATTRIBUTES = 21,
    PRES_SEC_RETURN_ENDPOINT_ATTRIBUTES = 22,
    PRES_SEC_PREUNREGISTER_DATAREADER = 23,
    PRES_SEC_PREUNREGISTER_DATAWRITER = 24,
    PRES_SEC_UNREGISTER_DATAREADER = 25,
    PRES_SEC_UNREGISTER_DATAWRITER = 26,
    PRES_SEC_CHECK_REMOTE_DATAREADER = 27,
    PRES_SEC_CHECK_REMOTE_DATAWRITER = 28,
    PRES_SEC_BEGIN_HANDSHAKE_REPLY = 29,
    PRES_SEC_PROCESS_HANDSHAKE = 30,
    PRES_SEC_REGISTER_LOCAL_DATAREADER = 31,
    PRES_SEC_REGISTER_LOCAL_DATAWRITER = 32,
    PRES_SEC_REGISTER_MATCHED_REMOTE_ENDPOINT = 33,
    PRES_SEC_CHECK_MATCH_PERMISSIONS = 34,
    PRES_SEC_SET_REMOTE_PARTICIPANT_INTERCEPTOR_STATE = 35,
    PRES_SEC_SET_REMOTE_DATAWRITER_INTERCEPTOR_STATE = 36,
    PRES_SEC_SET_REMOTE_DATAREADER_INTERCEPTOR_STATE = 37,
    PRES_SEC_ASSERT_LOCAL_ENTITY_INTERCEPTOR_STATE = 38,
    PRES_SEC_TRANSFORM_OUTGOING_DATAWRITER_SUBMESSAGE = 39,
    PRES_SEC_TRANSFORM_OUTGOING_DATAREADER_SUBMESSAGE = 40,
    PRES_SEC_TRANSFORM_OUTGOING_RTPS_MESSAGE = 41,
    PRES_SEC_TRANSFORM_INCOMING_RTPS_MESSAGE = 42,
    PRES_SEC_PREPROCESS_INTERCEPTOR_SUBMSG = 43,
    PRES_SEC_TRANSFORM_INCOMING_DATAWRITER_SUBMESSAGE = 44,
    PRES_SEC_TRANSFORM_INCOMING_DATAREADER_SUBMESSAGE = 45,
    PRES_SEC_GET_TRANSFORMED_OUTGOING_SERIALIZED_SAMPLE_SIZE = 46,
    PRES_SEC_TRANSFORM_OUTGOING_SERIALIZED_DATA = 47,
    PRES_SEC_TRANSFORM_INCOMING_SERIALIZED_DATA = 48,
    PRES_SEC_SET_LOCAL_DATAWRITER_INTERCEPTOR_STATE = 49,
    PRES_SEC_TRANSFORM_OUTGOING_LOCAL_DATAWRITER_INTERCEPTOR_STATE = 50,
    PRES_SEC_TRANSFORM_INCOMING_LOCAL_DATAWRITER_INTERCEPTOR_STATE = 51,
    PRES_SEC_CREATE_LOCAL_KEY_REVISION = 52,
    PRES_SEC_SET_REMOTE_KEY_REVISION_TOKENS = 53,
    PRES_SEC_ACTIVATE_LOCAL_KEY_REVISION = 54,
    PRES_SEC_RETRANSFORM_OUTGOING_SERIALIZED_DATA = 55,
    PRES_SEC_RETRANSFORM_OUTGOING_SERIALIZED_DATA_FROM_DURABLE_WRITER_HISTORY = 56,
    PRES_SEC_SET_REMOTE_TRUSTED_TOKEN = 57,
    PRES_SEC_FORWARDER_SLOT_COUNT = 58
};

// Signatures of the slots the core calls. Handles are pointer-sized; a
// message is a participant generic message of the secure channel.
using PRESSecReturnHandleFn = bool (*)(PRESParticipant *, void *handle, REDAWorker *);
using PRESSecGetPreAuthenticatedFn = int (*)(PRESParticipant *, void **remoteIdentity, void **handshake,
                                             void **requestMessage, void *handshakeMessageOut, void *receivedRequest,
                                             void *localIdentity, const void *remoteIdentityToken,
                                             const MIGRtpsGuidPrefix *remote, const void *localData,
                                             const void *remoteVendor, REDAWorker *);
using PRESSecBeginHandshakeReplyFn = int (*)(PRESParticipant *, void **handshake, void *messageOut, void *messageIn,
                                             void *initiatorIdentity, void *replierIdentity,
                                             const MIGRtpsGuidPrefix *remote, const void *localData, REDAWorker *);
using PRESSecProcessHandshakeFn = int (*)(PRESParticipant *, void *messageOut, void *messageIn, void *handshake,
                                          const MIGRtpsGuidPrefix *remote, REDAWorker *);
using PRESSecGetAuthenticatedFn = bool (*)(PRESParticipant *, void **permissions, void **sharedSecret,
                                           void **remoteCrypto, void **cryptoTokensOut, void *handshake,
                                           void *remoteIdentity, void *localIdentity, const void *remoteData, void *a9,
                                           void *localCrypto, const PRESParticipantSecurityAttributes *local,
                                           const void *remotePermissionsToken, const MIGRtpsGuidPrefix *remote,
                                           REDAWorker *);
using PRESSecCheckRemoteEndpointFn = bool (*)(PRESParticipant *, void *remotePermissions,
                                              const PRESSecurityRemoteEndpoint *remote, REDAWorker *);
using PRESSecSetRemoteInterceptorStateFn = bool (*)(PRESParticipant *, void *localCrypto, void *remoteCrypto,
                                                    void *message, REDAWorker *);
using PRESSecSetRemoteKeyRevisionFn = bool (*)(PRESParticipant *, void *remoteCrypto, void *message, REDAWorker *);

template <typename F>
F PRESSecurity_slot(const PRESParticipantSecurity &security, PRESSecurityForwarderSlot slot) {
    return reinterpret_cast<F>(const_cast<void *>(security.forwarder[slot]));
}

// The participant's security record (NULL removes it). The core keeps its
// own copy and the tokens pointer (the identity token, then the
// permissions token, each a data holder the library keeps alive for as long
// as the record is set). Setting a record registers this module's answers
// with the layers below (core/pres/Hooks.h) first, so that they are in place
// before any secure participant matches, sends or is asked about: the
// participant security questions, from the records below (a participant is
// authenticating while it has a record, its peers are authenticated once
// their handshake finished, and keys are regenerated, a new local revision
// whose tokens the authenticated peers of this process take before it
// becomes active, when its record keeps revisions), the match check and
// the payload transformations.
bool PRESParticipant_setSecurity(PRESParticipant *self, const PRESParticipantSecurity *security,
                                 const void *identityToken, const void *permissionsToken);
// A copy of the record; false when the participant has none.
bool PRESParticipant_getSecurity(const PRESParticipant *self, PRESParticipantSecurity *out);

// ---- The secure channel ------------------------------------------------------------------------

// How the channel asks the library for samples and gives them back: the
// sample-plug-in record is handed back with each call.
struct PRESSecurityChannelSamplePlugin {
    void *(*getSample)(int kind, void *record, void *sourceMessage, REDAWorker *worker);
    void (*returnSample)(int kind, void *record, void *message, bool returnTokens, REDAWorker *worker);
    // The wire forms. A message made from the wire owns its tokens: it is
    // returned without returning them to the plug-ins. A token made from the
    // wire is a data holder of the channel's pool, given back by
    // returnToken. NULL: the channel does not reach the wire.
    bool (*messageToWire)(const void *message, DISCWireGenericMessage *out);
    void *(*messageFromWire)(int kind, void *record, const DISCWireGenericMessage *in, REDAWorker *worker);
    bool (*tokenToWire)(const void *holder, DISCWireToken *out);
    void *(*tokenFromWire)(void *record, const DISCWireToken *in);
    void (*returnToken)(void *record, void *holder);
};

// Message kinds of the channel.
inline constexpr int PRES_SEC_MESSAGE_HANDSHAKE = 1;
inline constexpr int PRES_SEC_MESSAGE_PARTICIPANT_CRYPTO_TOKENS = 3;
inline constexpr int PRES_SEC_MESSAGE_DATAWRITER_CRYPTO_TOKENS = 4;
inline constexpr int PRES_SEC_MESSAGE_DATAREADER_CRYPTO_TOKENS = 5;
inline constexpr const char *PRES_SEC_DATAWRITER_TOKENS_CLASS_ID = "dds.sec.datawriter_crypto_tokens";
inline constexpr const char *PRES_SEC_DATAREADER_TOKENS_CLASS_ID = "dds.sec.datareader_crypto_tokens";
inline constexpr int PRES_SEC_MESSAGE_AUTH_REQUEST = 6;
inline constexpr int PRES_SEC_MESSAGE_KEY_REVISION_TOKENS = 7;

PRESSecurityChannel *PRESSecurityChannel_new(PRESParticipant *participant, const void *sampleRecord,
                                             const PRESSecurityChannelSamplePlugin *plugin, REDAWorker *worker,
                                             REDAFastBufferPool *dataHolderPool, REDAFastBufferPool *messagePool);
// Joins the participant to the secure participants of its domain and
// authenticates it with every one already there. True unless the channel
// cannot run.
bool PRESSecurityChannel_enable(PRESSecurityChannel *self, REDAWorker *worker);
// Leaves the domain: every peer forgets the participant and gives back
// what it held for it, and the participant gives back what it held for its
// peers.
void PRESSecurityChannel_delete(PRESSecurityChannel *self, REDAWorker *worker);
// Messages the channel has carried since it was created.
std::uint64_t PRESSecurityChannel_getMessageCount(const PRESSecurityChannel *self);
// A hook the tests use to see every message the channel carries (NULL
// removes it); it runs on the sending thread.
void PRESSecurityChannel_setMessageObserver(void (*observer)(void *data, const void *message, int kind), void *data);

bool PRESParticipant_postIdentityStatusValidationEvent(PRESParticipant *self, REDAWorker *worker);

// Whether the two participants of this process have authenticated each
// other.
bool PRESParticipant_isRemoteParticipantAuthenticatedByPrefix(const MIGRtpsGuidPrefix &local,
                                                              const MIGRtpsGuidPrefix &remote);

// The check before a writer and a reader of different participants are
// matched: true when neither is secure, or when their participants have
// authenticated each other and each one's access control allows the other
// side's endpoint. Runs inside the endpoint bus's pairing.
bool PRESSecurity_allowMatch(const MIGRtpsGuid &writer, const MIGRtpsGuid &reader, const char *topicName,
                             const char *typeName);

// A packed list of candidate names: a total length in bytes and the
// NUL-terminated names one after the other.
struct PRESSequenceString {
    std::uint32_t length;
    const char *buffer;
};
// The string after previous (the first for NULL), or NULL after the last.
const char *PRESSequenceString_getNextString(const PRESSequenceString *sequence, const char *previous);
// The next ROS form of a topic name into buffer (size bytes); *state
// counts the forms given, reaching 5 with the last. False when the form
// does not fit or no form is left.
bool PRESParticipant_getValidRosTopicName(char *buffer, int *state, int size, std::uint32_t rosFlags,
                                          const char *topicName, REDAWorker *worker);

// The crypto handle the local participant holds for a peer it
// authenticated (NULL: none).
void *PRESSecurity_getPeerCryptoHandle(const PRESParticipant *local, const MIGRtpsGuidPrefix &remote);

// ---- Serialized payloads between processes ----------------------------------------------------

// A local writer's serialized payload on its way to other processes: a
// secure participant's goes transformed with the writer's crypto handle.
PRESSecurityPayloadResult PRESSecurity_encodePayload(PRESParticipant *local, const MIGRtpsGuid &writer,
                                                     const std::uint8_t *payload, std::size_t length,
                                                     std::vector<std::uint8_t> *out);
// A payload of a remote writer, before the local reader takes it: restored
// with the handle the reader holds for the writer, once the writer's
// tokens for the pair have come (NOT_YET before); from a participant local
// has not authenticated, or for a pair it did not register, refused.
PRESSecurityPayloadResult PRESSecurity_decodePayload(PRESParticipant *local, const MIGRtpsGuid &writer,
                                                     const MIGRtpsGuid &reader, const std::uint8_t *payload,
                                                     std::size_t length, std::vector<std::uint8_t> *out);

// ---- Whole RTPS messages between processes ------------------------------------------------

// Whether the participant is secure (false once its security is gone).
bool PRESSecurity_isSecure(const PRESParticipant *local);
// Whether the participant's attributes protect its RTPS messages.
bool PRESSecurity_protectsMessages(const PRESParticipant *local);
// The submessages of a datagram of local (without its header) on their way
// out: transformed into *out when local protects its messages.
PRESSecurityPayloadResult PRESSecurity_encodeMessage(PRESParticipant *local, const std::uint8_t *submessages,
                                                     std::size_t length, std::vector<std::uint8_t> *out);
// What a protected datagram of the participant source carried, restored
// with what local holds for source; refused from a participant it has not
// authenticated.
PRESSecurityPayloadResult PRESSecurity_decodeMessage(PRESParticipant *local, const MIGRtpsGuidPrefix &source,
                                                     const std::uint8_t *body, std::size_t length,
                                                     std::vector<std::uint8_t> *out);

// ---- Single submessages between processes ------------------------------------------------

// Whether the local endpoint's submessages leave protected: its security
// attributes, asked of the plug-ins the first time (topicName NULL: only
// what was asked before) and kept with the participant.
bool PRESSecurity_protectsSubmessages(PRESParticipant *local, const MIGRtpsGuid &endpoint, const char *topicName);
// A remote endpoint of another process announced (protects: true) or no
// longer announces that it protects its submessages.
void PRESSecurity_setRemoteProtection(PRESParticipant *local, const MIGRtpsGuid &remote, bool protects);
// A submessage of the remote endpoint that did not come protected: true
// when the endpoint announced it protects its submessages (refused,
// counted, logged at the 1st, 2nd, 4th, ... time).
bool PRESSecurity_isDowngraded(PRESParticipant *local, const MIGRtpsGuid &remote);
// One submessage of a local endpoint (header included) on its way out,
// transformed with the endpoint's crypto handle: *out gets SEC_PREFIX (the
// category and the endpoint's entity id), SEC_BODY (the transformed
// submessage) and SEC_POSTFIX. A writer's submessage when the endpoint is
// a writer, else a reader's.
PRESSecurityPayloadResult PRESSecurity_encodeSubmessage(PRESParticipant *local, const MIGRtpsGuid &endpoint,
                                                        const std::uint8_t *submessage, std::size_t length,
                                                        std::vector<std::uint8_t> *out);
// What the SEC_PREFIX and SEC_BODY bodies of the participant source
// protected: one submessage of the endpoint the prefix names, header
// included, restored with the handle a local endpoint matched with it
// holds; refused when no local endpoint holds that endpoint's keys yet (a
// reliable sender repairs it later) or when it names another endpoint.
PRESSecurityPayloadResult PRESSecurity_decodeSubmessage(PRESParticipant *local, const MIGRtpsGuidPrefix &source,
                                                        const std::uint8_t *prefix, std::size_t prefixLength,
                                                        const std::uint8_t *body, std::size_t bodyLength,
                                                        std::vector<std::uint8_t> *out);
